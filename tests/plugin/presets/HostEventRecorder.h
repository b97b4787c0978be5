#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** Records what a host sees of a processor's parameters: gesture starts
    and ends and value changes, by parameter ID, in order ("mix begin",
    "mix value", "mix end"). */
class HostEventRecorder final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostEventRecorder (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~HostEventRecorder() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    std::vector<juce::String> events;

    /** The IDs whose gestures began, in order. */
    std::vector<juce::String> gesturesBegun() const
    {
        std::vector<juce::String> ids;
        for (const auto& e : events)
            if (e.endsWith (" begin"))
                ids.push_back (e.dropLastCharacters (6));
        return ids;
    }

    int gesturesEnded() const
    {
        int count = 0;
        for (const auto& e : events)
            count += e.endsWith (" end") ? 1 : 0;
        return count;
    }

private:
    juce::String idOf (int index) const
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        return withId != nullptr ? withId->paramID : juce::String ("?");
    }

    void parameterValueChanged (int index, float) override { events.push_back (idOf (index) + " value"); }

    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back (idOf (index) + (starting ? " begin" : " end"));
    }

    juce::AudioProcessor& processor;
};
