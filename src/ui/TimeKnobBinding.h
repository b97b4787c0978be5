#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The window's time knob, which shows a note division while tempo sync is
    on and milliseconds while it is off: it is bound to one of the two
    parameters at a time, and rebound whenever sync changes, by the sync
    toggle or from elsewhere, but never while the user holds it.

    Rebinding a knob mid-drag would end the host's gesture on the other
    parameter, leave the first one open, and carry the drag's offset from
    one range over to the other, throwing that parameter to an end. So the
    binding also keeps which knob of the window the user holds, and lets go
    of it when the window closes. */
class TimeKnobBinding
{
public:
    /** Binds nothing yet: see bindToToggle. */
    TimeKnobBinding (juce::AudioProcessorValueTreeState&, juce::Slider& timeKnob, juce::Button& syncToggle);

    /** Binds the knob to what the sync toggle shows. Called once, after the
        toggle's own attachment has given it the parameter's state. */
    void bindToToggle();

    /** What a click on the sync toggle does: the knob follows it at once,
        unless the user holds it; then followParameters rebinds it once it
        is let go. */
    void syncToggled();

    /** Brings the toggle and the knob in step with sync and the division,
        which may have changed elsewhere (automation, presets, other
        threads). Called on every timer tick. */
    void followParameters();

    /** The user took hold of a knob of the window, or let go of it. */
    void knobTaken (juce::Slider&) noexcept;
    void knobLetGo() noexcept;

    /** Ends the drag of a knob still held, so the host hears its gesture
        end. Called by the window before its attachments are destroyed: an
        attachment that goes first leaves the gesture open. */
    void letGoOfHeldKnob();

    bool boundToDivision() const noexcept { return noteDivisionAttachment != nullptr; }
    bool boundToMilliseconds() const noexcept { return delayTimeAttachment != nullptr; }
    bool timeKnobHeld() const noexcept { return heldKnob == &knob; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    void bind (bool sync);
    void showValueBoxFor (bool sync);

    juce::AudioProcessorValueTreeState& apvts;
    juce::Slider& knob;
    juce::Button& syncToggle;
    const std::atomic<float>* syncValue = nullptr;
    const std::atomic<float>* divisionValue = nullptr;

    std::unique_ptr<SliderAttachment> delayTimeAttachment, noteDivisionAttachment;

    // What the knob is bound to: sync on (the division) or off (the time).
    // Each window keeps its own, since several instances can be open at
    // once, each with its own sync state.
    bool lastSync = false;
    // The division the box last showed, -1 before the first tick.
    int lastDiv = -1;
    // The knob between its drag's start and end, if any.
    juce::Slider* heldKnob = nullptr;

    JUCE_DECLARE_NON_COPYABLE (TimeKnobBinding)
};
