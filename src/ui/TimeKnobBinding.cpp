#include "TimeKnobBinding.h"

#include "core/dsp/NoteDivision.h"
#include "plugin/ParameterPresentation.h"

TimeKnobBinding::TimeKnobBinding (juce::AudioProcessorValueTreeState& state,
                                  juce::Slider& timeKnob,
                                  juce::Button& toggle)
    : apvts (state)
    , knob (timeKnob)
    , syncToggle (toggle)
    , syncValue (state.getRawParameterValue (ParamIDs::syncEnabled))
    , divisionValue (state.getRawParameterValue (ParamIDs::noteDivision))
{
}

void TimeKnobBinding::bindToToggle()
{
    // The timer rebinds the knob when sync differs from what it is bound to,
    // and may have to wait for the user to let go of the knob to do so:
    // lastSync must say what the knob is bound to from the start.
    const auto sync = syncToggle.getToggleState();
    bind (sync);
    showValueBoxFor (sync);
}

void TimeKnobBinding::syncToggled()
{
    // A second finger can press the toggle while the first holds the time
    // knob; the timer then rebinds the knob once it is let go.
    if (timeKnobHeld())
        return;

    // The toggle's attachment has written syncEnabled by the time this runs.
    const auto sync = syncToggle.getToggleState();
    bind (sync);
    showValueBoxFor (sync);
}

void TimeKnobBinding::followParameters()
{
    const auto sync = syncValue != nullptr && syncValue->load() > 0.5f;
    const auto div =
        divisionValue != nullptr ? static_cast<int> (divisionValue->load()) : NoteDivision::quarterNoteIndex;

    if (syncToggle.getToggleState() != sync)
        syncToggle.setToggleState (sync, juce::dontSendNotification);

    if (sync != lastSync && ! timeKnobHeld())
    {
        bind (sync);
        showValueBoxFor (sync);
    }

    // While sync is on, the box is redrawn once for each division seen.
    if (sync && div != lastDiv)
    {
        knob.updateText();
        lastDiv = div;
    }
}

void TimeKnobBinding::knobTaken (juce::Slider& slider) noexcept { heldKnob = &slider; }

void TimeKnobBinding::knobLetGo() noexcept { heldKnob = nullptr; }

void TimeKnobBinding::letGoOfHeldKnob()
{
    if (heldKnob == nullptr)
        return;

    // A slider ends its drag on mouse-up whatever the event holds.
    auto& held = *heldKnob;
    using Source = juce::MouseInputSource;
    const auto now = juce::Time::getCurrentTime();
    held.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                    {},
                                    {},
                                    Source::defaultPressure,
                                    Source::defaultOrientation,
                                    Source::defaultRotation,
                                    Source::defaultTiltX,
                                    Source::defaultTiltY,
                                    &held,
                                    &held,
                                    now,
                                    {},
                                    now,
                                    1,
                                    true));
}

void TimeKnobBinding::bind (bool sync)
{
    // Whatever is being typed into the box belongs to the parameter the knob
    // is bound to now. Committing it first keeps it: the new attachment moves
    // the knob to its own parameter's value, which throws an open edit away.
    knob.hideTextBox (false);

    if (sync)
    {
        delayTimeAttachment.reset();
        noteDivisionAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::noteDivision, knob);
    }
    else
    {
        noteDivisionAttachment.reset();
        delayTimeAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::delayTime, knob);
    }

    lastSync = sync;
}

void TimeKnobBinding::showValueBoxFor (bool sync)
{
    if (sync)
    {
        // A division is picked with the knob; its name cannot be typed.
        knob.setTextValueSuffix ({});
        knob.setTextBoxIsEditable (false);
        knob.hideTextBox (false);
    }
    else
    {
        knob.setTextValueSuffix (ParameterPresentation::rowFor (ParamIDs::delayTime).unit);
        knob.setTextBoxIsEditable (true);
    }

    knob.updateText();
}
