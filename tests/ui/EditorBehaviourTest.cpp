#include "EditorTestAccess.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using Access = MorvaneEditorTestAccess;
using namespace EditorTesting;
using TestHelpers::getPlain;
using TestHelpers::setPlain;

/** Which parameter turning the time knob moves: "delayTime", "noteDivision"
    or "" (none, or both). Leaves the knob at the other end of its travel. */
juce::String parameterMovedByTimeKnob (MorvaneEchoAudioProcessor& p, juce::Slider& knob)
{
    const auto timeBefore = getPlain (p.apvts, ParamIDs::delayTime);
    const auto divisionBefore = getPlain (p.apvts, ParamIDs::noteDivision);

    const auto target =
        juce::approximatelyEqual (knob.getValue(), knob.getMaximum()) ? knob.getMinimum() : knob.getMaximum();
    knob.setValue (target, juce::sendNotificationSync);

    const auto timeMoved = getPlain (p.apvts, ParamIDs::delayTime) != timeBefore;
    const auto divisionMoved = getPlain (p.apvts, ParamIDs::noteDivision) != divisionBefore;

    if (timeMoved == divisionMoved)
        return {};

    return timeMoved ? ParamIDs::delayTime : ParamIDs::noteDivision;
}

//==============================================================================
TEST (EditorValueBoxes, ShowEachParameterInItsOwnFormat)
{
    struct Case
    {
        const char* slider;
        const char* param;
        float value;
        const char* shown;
    };

    const Case cases[] = {
        { "widthSlider", ParamIDs::width, 100.0f, "100.00 %" },
        { "feedbackSlider", ParamIDs::feedback, 0.35f, "35.00 %" },
        { "reverbDecaySlider", ParamIDs::reverbDecay, 0.5f, "0.50 s" },
        { "outputTrimSlider", ParamIDs::outputTrim, 3.5f, "+3.50 dB" },
        { "outputTrimSlider", ParamIDs::outputTrim, -6.0f, "-6.00 dB" },
        { "outputTrimSlider", ParamIDs::outputTrim, 0.0f, "0.00 dB" },
        { "mixSlider", ParamIDs::mix, 0.07f, "7.00 %" },
        { "delayToneSlider", ParamIDs::delayTone, 0.7f, "0.70" },
        { "crossfeedSlider", ParamIDs::crossfeed, 12.5f, "12.50 %" },
        { "chaosAmountSlider", ParamIDs::chaosAmount, 0.25f, "0.25" },
        { "reverbMixSlider", ParamIDs::reverbMix, 0.2f, "20.00 %" },
        { "reverbToneSlider", ParamIDs::reverbTone, 0.42f, "0.42" },
        { "reverbWidthSlider", ParamIDs::reverbWidth, 0.85f, "85.00 %" },
        // The time box shows its bound parameter's own text: milliseconds
        // while sync is off, as when this window opens; a division name
        // once sync is on (after the table).
        { "delayTimeSlider", ParamIDs::delayTime, 450.0f, "450.00 ms" },
    };

    MorvaneEchoAudioProcessor p;
    setPlain (p.apvts, ParamIDs::syncEnabled, 0.0f);
    auto editor = openEditor (p);

    for (const auto& c : cases)
    {
        setPlain (p.apvts, c.param, c.value);
        EXPECT_EQ (valueBox (Access::slider (*editor, c.slider))->getText(), c.shown) << c.slider << " " << c.value;
    }

    // Trims too small for the knob's 0.01 steps, as the box would format them.
    auto& trim = Access::slider (*editor, "outputTrimSlider");
    EXPECT_EQ (trim.getTextFromValue (0.004), "0.00 dB");
    EXPECT_EQ (trim.getTextFromValue (-0.004), "0.00 dB");

    setPlain (p.apvts, ParamIDs::syncEnabled, 1.0f);
    setPlain (p.apvts, ParamIDs::noteDivision, 15.0f);
    EXPECT_EQ (valueBox (Access::slider (*editor, "delayTimeSlider"))->getText(), "1/32.");
}

TEST (EditorValueBoxes, TypedTextIsReadLenientlyAndLimited)
{
    struct Case
    {
        const char* slider;
        const char* param;
        const char* typed;
        Commit commit;
        float expected;
        const char* shownAfter;
    };

    const Case cases[] = {
        { "mixSlider", ParamIDs::mix, "35 %", Commit::returnKey, 0.35f, "35.00 %" },
        { "mixSlider", ParamIDs::mix, "150", Commit::closeEditor, 1.0f, "100.00 %" },
        { "mixSlider", ParamIDs::mix, "-5", Commit::returnKey, 0.0f, "0.00 %" },
        { "mixSlider", ParamIDs::mix, "lots", Commit::closeEditor, 0.0f, "0.00 %" },
        { "reverbWidthSlider", ParamIDs::reverbWidth, "120", Commit::returnKey, 1.0f, "100.00 %" },
        { "outputTrimSlider", ParamIDs::outputTrim, "+3 dB", Commit::closeEditor, 3.0f, "+3.00 dB" },
        { "outputTrimSlider", ParamIDs::outputTrim, "20", Commit::returnKey, 12.0f, "+12.00 dB" },
        { "feedbackSlider", ParamIDs::feedback, "99 %", Commit::closeEditor, 0.95f, "95.00 %" },
        { "widthSlider", ParamIDs::width, " 55.5 % ", Commit::returnKey, 55.5f, "55.50 %" },
        { "reverbMixSlider", ParamIDs::reverbMix, "12.5%", Commit::closeEditor, 0.125f, "12.50 %" },
        // With sync off the time box takes milliseconds, its unit optional.
        { "delayTimeSlider", ParamIDs::delayTime, "300 ms", Commit::returnKey, 300.0f, "300.00 ms" },
        { "delayTimeSlider", ParamIDs::delayTime, "1250", Commit::closeEditor, 1250.0f, "1250.00 ms" },
    };

    for (const auto& c : cases)
    {
        MorvaneEchoAudioProcessor p;
        setPlain (p.apvts, ParamIDs::syncEnabled, 0.0f);
        auto editor = openEditor (p);
        auto& knob = Access::slider (*editor, c.slider);

        typeInto (knob, c.typed, c.commit);

        EXPECT_NEAR (getPlain (p.apvts, c.param), c.expected, 1.0e-4f) << c.slider << " <- " << c.typed;
        EXPECT_EQ (valueBox (knob)->getText(), c.shownAfter) << c.slider << " <- " << c.typed;
        EXPECT_FALSE (valueBox (knob)->isBeingEdited());
    }

    EXPECT_FALSE (dismissAllDialogs());
}

//==============================================================================
TEST (EditorSync, AutomationFromTheAudioThreadIsFollowedWithinOneTick)
{
    MorvaneEchoAudioProcessor p;
    setPlain (p.apvts, ParamIDs::syncEnabled, 0.0f);
    setPlain (p.apvts, ParamIDs::noteDivision, 7.0f);
    auto editor = openEditor (p);
    Access::tick (*editor);

    auto& knob = Access::slider (*editor, "delayTimeSlider");
    auto* box = valueBox (knob);
    ASSERT_TRUE (box->isEditable());

    // The user is typing a time when the host switches sync on.
    box->showEditor();
    box->getCurrentTextEditor()->setText ("300", false);
    automateFromAudioThread (p.apvts, ParamIDs::syncEnabled, 1.0f);
    Access::tick (*editor);

    EXPECT_TRUE (Access::button (*editor, "syncEnabledButton").getToggleState());
    EXPECT_FALSE (box->isBeingEdited());
    EXPECT_FLOAT_EQ (getPlain (p.apvts, ParamIDs::delayTime), 300.0f) << "the edit in progress was kept";
    EXPECT_EQ (box->getText(), "1/8");
    EXPECT_FALSE (box->isEditable());
    EXPECT_EQ (parameterMovedByTimeKnob (p, knob), ParamIDs::noteDivision);

    // Another source picks a division; the box follows within a timer period.
    automateFromAudioThread (p.apvts, ParamIDs::noteDivision, 9.0f);
    pumpMessages (40);
    EXPECT_EQ (box->getText(), "1/8.");

    automateFromAudioThread (p.apvts, ParamIDs::syncEnabled, 0.0f);
    Access::tick (*editor);

    EXPECT_FALSE (Access::button (*editor, "syncEnabledButton").getToggleState());
    EXPECT_EQ (box->getText(), "300.00 ms");
    EXPECT_TRUE (box->isEditable());
    EXPECT_EQ (parameterMovedByTimeKnob (p, knob), ParamIDs::delayTime);

    EXPECT_FALSE (dismissAllDialogs());
}

TEST (EditorSync, ClickingTheSyncButtonSwapsWhatTheTimeKnobMoves)
{
    MorvaneEchoAudioProcessor p; // sync is on by default
    auto editor = openEditor (p);
    auto& sync = Access::button (*editor, "syncEnabledButton");
    auto& knob = Access::slider (*editor, "delayTimeSlider");

    struct Step
    {
        bool syncAfter;
        const char* moved;
        bool editable;
        const char* boxEnding;
    };

    const Step steps[] = {
        { false, ParamIDs::delayTime, true, " ms" },
        { true, ParamIDs::noteDivision, false, "1/4" },
        { false, ParamIDs::delayTime, true, " ms" },
    };

    for (const auto& step : steps)
    {
        setPlain (p.apvts, ParamIDs::noteDivision, 4.0f);
        click (sync);

        EXPECT_EQ (sync.getToggleState(), step.syncAfter);
        EXPECT_EQ (getPlain (p.apvts, ParamIDs::syncEnabled), step.syncAfter ? 1.0f : 0.0f);
        EXPECT_TRUE (valueBox (knob)->getText().endsWith (step.boxEnding)) << valueBox (knob)->getText();
        EXPECT_EQ (valueBox (knob)->isEditable(), step.editable);
        EXPECT_EQ (Access::touchGlowBounds (*editor), EditorDecoration::touchGlowSquare (sync.getBounds(), 13));
        EXPECT_EQ (parameterMovedByTimeKnob (p, knob), step.moved);
    }
}

//==============================================================================
TEST (EditorSync, TwoOpenWindowsEachKeepTheirOwnTimeKnobBinding)
{
    MorvaneEchoAudioProcessor synced, unsynced;
    setPlain (synced.apvts, ParamIDs::syncEnabled, 1.0f);
    setPlain (unsynced.apvts, ParamIDs::syncEnabled, 0.0f);

    auto syncedEditor = openEditor (synced);
    auto unsyncedEditor = openEditor (unsynced);

    struct Window
    {
        MorvaneEchoAudioProcessor& processor;
        MorvaneEchoAudioProcessorEditor& editor;
    };

    const Window windows[] = { { synced, *syncedEditor }, { unsynced, *unsyncedEditor } };

    // An attachment installs its parameter's text conversion on the knob, so
    // a marker put there survives only as long as the knob is not bound anew.
    const auto markKnobs = [&windows]
    {
        for (const auto& w : windows)
            Access::slider (w.editor, "delayTimeSlider").textFromValueFunction = [] (double) { return "marker"; };
    };

    const auto knobsWereRebound = [&windows]
    {
        int rebound = 0;

        for (const auto& w : windows)
            rebound += Access::slider (w.editor, "delayTimeSlider").textFromValueFunction (0.0) != "marker" ? 1 : 0;

        return rebound;
    };

    const auto tickBoth = [&windows] (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            for (const auto& w : windows)
                Access::tick (w.editor);
    };

    // A window's first tick may bind its knob again: it has seen no state yet.
    tickBoth (1);
    markKnobs();
    tickBoth (60);

    EXPECT_EQ (knobsWereRebound(), 0);
    EXPECT_EQ (parameterMovedByTimeKnob (synced, Access::slider (*syncedEditor, "delayTimeSlider")),
               ParamIDs::noteDivision);
    EXPECT_EQ (parameterMovedByTimeKnob (unsynced, Access::slider (*unsyncedEditor, "delayTimeSlider")),
               ParamIDs::delayTime);

    // Both change at once, from the host's audio thread: only the timers see it.
    automateFromAudioThread (synced.apvts, ParamIDs::syncEnabled, 0.0f);
    automateFromAudioThread (unsynced.apvts, ParamIDs::syncEnabled, 1.0f);
    tickBoth (1);

    EXPECT_EQ (parameterMovedByTimeKnob (synced, Access::slider (*syncedEditor, "delayTimeSlider")),
               ParamIDs::delayTime);
    EXPECT_EQ (parameterMovedByTimeKnob (unsynced, Access::slider (*unsyncedEditor, "delayTimeSlider")),
               ParamIDs::noteDivision);
    EXPECT_TRUE (valueBox (Access::slider (*syncedEditor, "delayTimeSlider"))->isEditable());
    EXPECT_FALSE (valueBox (Access::slider (*unsyncedEditor, "delayTimeSlider"))->isEditable());

    markKnobs();
    tickBoth (60);
    EXPECT_EQ (knobsWereRebound(), 0);
}

//==============================================================================
TEST (EditorChaosMode, FollowsAutomationAndWritesTheParameterWhenClicked)
{
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);
    auto& mode = Access::button (*editor, "chaosModeButton");
    ASSERT_EQ (mode.getButtonText(), "Charm");

    automateFromAudioThread (p.apvts, ParamIDs::chaosMode, 1.0f);
    Access::tick (*editor);
    EXPECT_TRUE (mode.getToggleState());
    EXPECT_EQ (mode.getButtonText(), "Insane");

    const std::pair<float, const char*> clicks[] = { { 0.0f, "Charm" }, { 1.0f, "Insane" } };

    for (const auto& [index, text] : clicks)
    {
        click (mode);
        EXPECT_EQ (getPlain (p.apvts, ParamIDs::chaosMode), index);
        EXPECT_EQ (mode.getToggleState(), index > 0.5f);
        EXPECT_EQ (mode.getButtonText(), text);
        EXPECT_EQ (Access::touchGlowBounds (*editor), EditorDecoration::touchGlowSquare (mode.getBounds(), 13));

        // The timer agrees with the click rather than undoing it.
        Access::tick (*editor);
        EXPECT_EQ (mode.getButtonText(), text);
    }
}
} // namespace
