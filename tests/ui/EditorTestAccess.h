#pragma once

#include "PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <memory>
#include <vector>

/** What the editor tests may see of the editor's private state. Declared a
    friend by the editor; nothing outside tests/ui uses it. */
struct MorvaneEditorTestAccess
{
    using Editor = MorvaneEchoAudioProcessorEditor;

    struct Child
    {
        const char* name;
        juce::Component* component;
    };

    /** Every child the editor adds, in the order it must add them. */
    static std::vector<Child> childrenInAddOrder (Editor& e)
    {
        return { { "delayTimeSlider", &e.delayTimeSlider },
                 { "syncEnabledButton", &e.syncEnabledButton },
                 { "feedbackSlider", &e.feedbackSlider },
                 { "delayToneSlider", &e.delayToneSlider },
                 { "mixSlider", &e.mixSlider },
                 { "widthSlider", &e.widthSlider },
                 { "crossfeedSlider", &e.crossfeedSlider },
                 { "chaosAmountSlider", &e.chaosAmountSlider },
                 { "chaosAmountLabel", &e.chaosAmountLabel },
                 { "outputTrimSlider", &e.outputTrimSlider },
                 { "outputTrimLabel", &e.outputTrimLabel },
                 { "chaosModeButton", &e.chaosModeButton },
                 { "delayTimeLabel", &e.delayTimeLabel },
                 { "feedbackLabel", &e.feedbackLabel },
                 { "delayToneLabel", &e.delayToneLabel },
                 { "mixLabel", &e.mixLabel },
                 { "widthLabel", &e.widthLabel },
                 { "crossfeedLabel", &e.crossfeedLabel },
                 { "delaySectionLabel", &e.delaySectionLabel },
                 { "reverbOnDryButton", &e.reverbOnDryButton },
                 { "reverbMixSlider", &e.reverbMixSlider },
                 { "reverbDecaySlider", &e.reverbDecaySlider },
                 { "reverbToneSlider", &e.reverbToneSlider },
                 { "reverbWidthSlider", &e.reverbWidthSlider },
                 { "plateSectionLabel", &e.plateSectionLabel },
                 { "reverbMixLabel", &e.reverbMixLabel },
                 { "reverbDecayLabel", &e.reverbDecayLabel },
                 { "reverbToneLabel", &e.reverbToneLabel },
                 { "reverbWidthLabel", &e.reverbWidthLabel },
                 { "presetLabel", &e.presetLabel },
                 { "presetCombo", &e.presetCombo },
                 { "savePresetButton", &e.savePresetButton },
                 { "deletePresetButton", &e.deletePresetButton } };
    }

    static juce::Component* child (Editor& e, const juce::String& name)
    {
        for (const auto& c : childrenInAddOrder (e))
            if (name == c.name)
                return c.component;

        return nullptr;
    }

    static juce::Slider& slider (Editor& e, const juce::String& name)
    {
        return *dynamic_cast<juce::Slider*> (child (e, name));
    }

    static juce::TextButton& button (Editor& e, const juce::String& name)
    {
        return *dynamic_cast<juce::TextButton*> (child (e, name));
    }

    static bool timeKnobBoundToDivision (Editor& e) { return e.noteDivisionAttachment != nullptr; }
    static bool timeKnobBoundToMilliseconds (Editor& e) { return e.delayTimeAttachment != nullptr; }
    static int timerInterval (Editor& e) { return e.getTimerInterval(); }
    static int themeIndex (Editor& e) { return e.uiThemeIndex; }
    static MorvaneLookAndFeel& lookAndFeel (Editor& e) { return e.lookAndFeel; }

    static juce::Rectangle<int> headerBounds (Editor& e) { return e.headerBounds; }
    static const juce::Image& logoImage (Editor& e) { return e.logoImage; }
    static const juce::Image& titleImage (Editor& e) { return e.titleImage; }
    static const juce::Image& backgroundImage (Editor& e) { return e.backgroundImage; }
    static const juce::Image& glitterImage (Editor& e) { return e.glitterImage; }
    static juce::Point<int> glitterSize (Editor& e) { return { e.glitterSize.width, e.glitterSize.height }; }
    static void regenerateGlitter (Editor& e, juce::Rectangle<int> area) { e.regenerateGlitter (area); }

    static juce::Rectangle<int> touchGlowBounds (Editor& e) { return e.touchGlowBounds; }
    static float touchGlowLevel (Editor& e) { return e.touchGlowLevel; }
    static void tick (Editor& e) { e.timerCallback(); }
};

namespace EditorTesting
{
/** An editor as the host gets it, from the processor's createEditor. */
inline std::unique_ptr<MorvaneEchoAudioProcessorEditor> openEditor (MorvaneEchoAudioProcessor& p)
{
    return std::unique_ptr<MorvaneEchoAudioProcessorEditor> (
        dynamic_cast<MorvaneEchoAudioProcessorEditor*> (p.createEditor()));
}
} // namespace EditorTesting
