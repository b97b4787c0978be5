/*
 * Tests TimeKnobBinding, which switches the time knob between driving delayTime and driving
 * noteDivision as syncEnabled changes. Some tests drive the binding directly over a bare knob and
 * toggle. Others go through a whole editor, where sync changes made on the audio thread reach the
 * window only on a timer tick. The binding's calls come in a set order: bindToToggle once after
 * the toggle is attached, followParameters on each tick, syncToggled after a click has written
 * sync, and knobTaken and knobLetGo around a drag. A rebind is detected by putting a marker text
 * conversion on the knob, which an attachment replaces with its own.
 */
#include "ui/TimeKnobBinding.h"
#include "EditorTestAccess.h"
#include "TestHelpers.h"
#include "support/GestureCounter.h"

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
    // Both values are read before the turn, so any change seen afterwards comes from whatever
    // attachment currently owns the knob.
    const auto timeBefore = getPlain (p.apvts, ParamIDs::delayTime);
    const auto divisionBefore = getPlain (p.apvts, ParamIDs::noteDivision);

    // Goes to the far end of the knob's range. A knob at its maximum, say 2000 in a 1 to 2000
    // range, is sent to 1; from anywhere else it is sent to the maximum. The value therefore
    // changes unless the range is empty.
    const auto target =
        juce::approximatelyEqual (knob.getValue(), knob.getMaximum()) ? knob.getMinimum() : knob.getMaximum();
    // A synchronous notification makes the attachment write its parameter before setValue returns,
    // so the reads below already see the new value.
    knob.setValue (target, juce::sendNotificationSync);

    const auto timeMoved = getPlain (p.apvts, ParamIDs::delayTime) != timeBefore;
    const auto divisionMoved = getPlain (p.apvts, ParamIDs::noteDivision) != divisionBefore;

    // Returns an empty string when neither parameter moved or both did, so a test that expects one
    // name fails in either case.
    if (timeMoved == divisionMoved)
        return {};

    return timeMoved ? ParamIDs::delayTime : ParamIDs::noteDivision;
}

//==============================================================================
/** A binding over a bare knob and toggle, as the window sets them up: the
    toggle attached to sync, the knob bound through the binding, and a
    second knob to take hold of instead. */
struct BindingRig
{
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // Every member, the binding included, is built before this body runs. Sync is written first,
    // then the toggle is attached, and only then is bindToToggle called, so the toggle already
    // shows the starting sync state when the binding is bound to it.
    explicit BindingRig (bool syncOn)
    {
        setPlain (p.apvts, ParamIDs::syncEnabled, syncOn ? 1.0f : 0.0f);

        // Both knobs get the same style and size, so the held knob and the other knob react alike
        // to the same mouse events in the gesture test.
        for (auto* slider : { &knob, &otherKnob })
        {
            slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 22);
            slider->setBounds (0, 0, 89, 72);
        }

        // With this set, a click flips the toggle's state, and the ButtonAttachment writes that
        // state into syncEnabled.
        toggle.setClickingTogglesState (true);
        toggleAttachment = std::make_unique<ButtonAttachment> (p.apvts, ParamIDs::syncEnabled, toggle);
        binding.bindToToggle();
    }

    /** What the knob moves, as parameterMovedByTimeKnob tells. */
    juce::String moved() { return parameterMovedByTimeKnob (p, knob); }

    /** A mark on the knob that survives only as long as it is not bound
        anew: an attachment installs its own text conversion. */
    void markKnob()
    {
        // The marker lives only until the binding, or an attachment it creates, installs a
        // different conversion.
        knob.textFromValueFunction = [] (double) { return juce::String ("marker"); };
    }

    // Returns true once anything has replaced the marker, for example after the knob was bound
    // anew.
    bool reboundSinceMarked() { return knob.textFromValueFunction (0.0) != "marker"; }

    MorvaneEchoAudioProcessor p;
    juce::Slider knob, otherKnob;
    juce::TextButton toggle;
    std::unique_ptr<ButtonAttachment> toggleAttachment;
    // Declared last, so it is built after the processor, knob and toggle it refers to, and
    // destroyed before them.
    TimeKnobBinding binding { p.apvts, knob, toggle };
};

TEST (TimeKnobBinding, OnlyTheHeldTimeKnobWaitsForTheLetGoBeforeSyncRebindsIt)
{
    enum class Held
    {
        nothing,
        timeKnob,
        otherKnob
    };

    struct Case
    {
        Held held;
        bool startsSynced;
        const char* movedWhileHeld;
        const char* movedAfterLetGo;
    };

    // Each row reads: what is held, the starting sync, and what the knob moves while held and
    // after the let-go. In row two the time knob is held while sync switches off, so it keeps
    // moving noteDivision until released and moves delayTime afterwards.
    const Case cases[] = {
        { Held::nothing, true, ParamIDs::delayTime, ParamIDs::delayTime },
        { Held::timeKnob, true, ParamIDs::noteDivision, ParamIDs::delayTime },
        { Held::timeKnob, false, ParamIDs::delayTime, ParamIDs::noteDivision },
        { Held::otherKnob, true, ParamIDs::delayTime, ParamIDs::delayTime },
    };

    for (const auto& c : cases)
    {
        // The trace prints the enum as its number, so 0, 1 and 2 stand for nothing, the time knob
        // and the other knob.
        SCOPED_TRACE (juce::String ("held ") + juce::String (static_cast<int> (c.held)) + ", synced "
                      + juce::String (c.startsSynced ? "on" : "off"));
        BindingRig rig (c.startsSynced);
        // Straight after construction the binding already matches the starting sync state.
        EXPECT_EQ (rig.binding.boundToDivision(), c.startsSynced);

        if (c.held == Held::timeKnob)
            rig.binding.knobTaken (rig.knob);
        else if (c.held == Held::otherKnob)
            rig.binding.knobTaken (rig.otherKnob);

        // Sync changes elsewhere, as automation does; the timer ticks.
        automateFromAudioThread (rig.p.apvts, ParamIDs::syncEnabled, c.startsSynced ? 0.0f : 1.0f);
        rig.binding.followParameters();
        // The toggle follows the automated change at once, even while the binding holds back the
        // knob.
        EXPECT_EQ (rig.toggle.getToggleState(), ! c.startsSynced) << "the toggle follows at once";
        EXPECT_EQ (rig.moved(), c.movedWhileHeld);

        // knobLetGo is called in every case, including when nothing was taken, and the table
        // expects the same result there as a plain tick gives.
        rig.binding.knobLetGo();
        rig.binding.followParameters();
        EXPECT_EQ (rig.moved(), c.movedAfterLetGo);
        EXPECT_EQ (rig.binding.boundToDivision(), ! c.startsSynced);
        // Exactly one of the two bindings is in force at any time.
        EXPECT_NE (rig.binding.boundToDivision(), rig.binding.boundToMilliseconds());
    }
}

TEST (TimeKnobBinding, AClickOnSyncWhileTheKnobIsHeldIsCaughtUpOnceLetGo)
{
    BindingRig rig (true);
    rig.binding.knobTaken (rig.knob);

    // The attachment writes sync as the toggle flips; then its click handler runs.
    rig.toggle.setToggleState (false, juce::sendNotificationSync);
    rig.binding.syncToggled();
    ASSERT_EQ (getPlain (rig.p.apvts, ParamIDs::syncEnabled), 0.0f);
    // The knob is held, so the click does not rebind it yet.
    EXPECT_TRUE (rig.binding.boundToDivision());

    rig.binding.followParameters();
    // A tick also leaves the held knob alone, even though sync is already off.
    EXPECT_TRUE (rig.binding.boundToDivision()) << "still held";

    rig.binding.knobLetGo();
    rig.binding.followParameters();
    EXPECT_TRUE (rig.binding.boundToMilliseconds());
    // In milliseconds mode the value box accepts typing.
    EXPECT_TRUE (rig.knob.isTextBoxEditable());
    EXPECT_EQ (rig.moved(), ParamIDs::delayTime);
}

TEST (TimeKnobBinding, BindsOncePerChangeOfSyncWhoeverMadeIt)
{
    BindingRig rig (false);

    // Ticks with nothing new leave the binding alone.
    rig.markKnob();
    // Ten ticks with no change to sync must not replace the marker.
    for (int tick = 0; tick < 10; ++tick)
        rig.binding.followParameters();
    EXPECT_FALSE (rig.reboundSinceMarked());

    // A click binds at once; the ticks after it have nothing left to do.
    rig.toggle.setToggleState (true, juce::sendNotificationSync);
    // A click binds at once, so the ticks that follow find nothing to do.
    rig.binding.syncToggled();
    EXPECT_TRUE (rig.binding.boundToDivision());
    rig.markKnob();
    for (int tick = 0; tick < 10; ++tick)
        rig.binding.followParameters();
    EXPECT_FALSE (rig.reboundSinceMarked());

    // A change made elsewhere is bound by the next tick, once.
    automateFromAudioThread (rig.p.apvts, ParamIDs::syncEnabled, 0.0f);
    // A change made on the audio thread is seen by the very next tick.
    rig.binding.followParameters();
    EXPECT_TRUE (rig.binding.boundToMilliseconds());
    rig.markKnob();
    // The ticks after that one must not bind the knob again.
    for (int tick = 0; tick < 10; ++tick)
        rig.binding.followParameters();
    EXPECT_FALSE (rig.reboundSinceMarked());
}

TEST (TimeKnobBinding, LettingGoOfAHeldKnobEndsItsGesture)
{
    for (const bool timeKnob : { true, false })
    {
        SCOPED_TRACE (timeKnob ? "time knob" : "another knob");
        BindingRig rig (false);
        using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;
        // The other knob is attached to feedback so that dragging it starts a gesture. With sync
        // off, the binding ties the time knob to delayTime.
        const Attachment otherAttachment (rig.p.apvts, ParamIDs::feedback, rig.otherKnob);
        auto& held = timeKnob ? rig.knob : rig.otherKnob;

        GestureCounter gestures;
        rig.p.addListener (&gestures);

        // A press and a drag, as the window delivers them; the window tells
        // the binding on the drag's start.
        using Source = juce::MouseInputSource;
        // A point inside the knob's bounds, above its text box, used both as the press position
        // and as the mouse-down origin of each event.
        const auto centre = juce::Point<float> (44.0f, 25.0f);
        const auto now = juce::Time::getCurrentTime();
        // Builds events that share one source, one time and the left button held down; only the
        // position and the dragged flag change between the press and the drag.
        const auto event = [&] (juce::Point<float> at, bool dragged)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                     at,
                                     juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                     Source::defaultPressure,
                                     Source::defaultOrientation,
                                     Source::defaultRotation,
                                     Source::defaultTiltX,
                                     Source::defaultTiltY,
                                     &held,
                                     &held,
                                     now,
                                     centre,
                                     now,
                                     1,
                                     dragged);
        };
        held.mouseDown (event (centre, false));
        rig.binding.knobTaken (held);
        // A drag of 20 pixels upward turns a rotary-drag knob, which begins a parameter gesture.
        held.mouseDrag (event (centre - juce::Point<float> (0.0f, 20.0f), true));
        ASSERT_EQ (gestures.begun.size(), 1u);
        EXPECT_TRUE (gestures.ended.empty());

        // Ends the gesture without any mouse-up being sent.
        rig.binding.letGoOfHeldKnob();
        rig.p.removeListener (&gestures);
        // Each gesture begun must also have been ended, on the same parameter.
        EXPECT_EQ (gestures.ended, gestures.begun);
    }
}

//==============================================================================
struct SyncCase
{
    bool sync;
    // The range the knob should show in this sync state.
    double minimum, maximum;
};

class TimeKnobBindingTest : public testing::TestWithParam<SyncCase>
{
};

TEST_P (TimeKnobBindingTest, FollowsTheSyncStateAtOpening)
{
    const auto c = GetParam();
    MorvaneEchoAudioProcessor p;
    setPlain (p.apvts, ParamIDs::syncEnabled, c.sync ? 1.0f : 0.0f);

    // The editor is opened only after sync is set, so it sees that state as it builds.
    auto editor = openEditor (p);
    auto& knob = Access::slider (*editor, "delayTimeSlider");

    EXPECT_EQ (Access::button (*editor, "syncEnabledButton").getToggleState(), c.sync);
    EXPECT_EQ (Access::timeKnobBoundToDivision (*editor), c.sync);
    EXPECT_EQ (Access::timeKnobBoundToMilliseconds (*editor), ! c.sync);
    EXPECT_DOUBLE_EQ (knob.getMinimum(), c.minimum);
    EXPECT_DOUBLE_EQ (knob.getMaximum(), c.maximum);

    // Turning the knob moves the bound parameter only.
    const auto divisionBefore = getPlain (p.apvts, ParamIDs::noteDivision);
    const auto timeBefore = getPlain (p.apvts, ParamIDs::delayTime);
    knob.setValue (knob.getMaximum(), juce::sendNotificationSync);

    EXPECT_EQ (getPlain (p.apvts, ParamIDs::noteDivision) != divisionBefore, c.sync);
    EXPECT_EQ (getPlain (p.apvts, ParamIDs::delayTime) != timeBefore, ! c.sync);
}

INSTANTIATE_TEST_SUITE_P (SyncStates,
                          TimeKnobBindingTest,
                          testing::Values (SyncCase { true, 0.0, 15.0 }, SyncCase { false, 1.0, 2000.0 }));

//==============================================================================
TEST (EditorSync, AutomationFromTheAudioThreadIsFollowedWithinOneTick)
{
    MorvaneEchoAudioProcessor p;
    setPlain (p.apvts, ParamIDs::syncEnabled, 0.0f);
    // The test later expects the box to show "1/8" for this division.
    setPlain (p.apvts, ParamIDs::noteDivision, 7.0f);
    auto editor = openEditor (p);
    // This first tick lets the editor take in the starting state before anything changes.
    Access::tick (*editor);

    auto& knob = Access::slider (*editor, "delayTimeSlider");
    auto* box = valueBox (knob);
    ASSERT_TRUE (box->isEditable());

    // The user is typing a time when the host switches sync on.
    box->showEditor();
    // The edit is left open, as if the user were still typing, when the host switches sync on.
    box->getCurrentTextEditor()->setText ("300", false);
    automateFromAudioThread (p.apvts, ParamIDs::syncEnabled, 1.0f);
    Access::tick (*editor);

    EXPECT_TRUE (Access::button (*editor, "syncEnabledButton").getToggleState());
    EXPECT_FALSE (box->isBeingEdited());
    // The typed 300 is committed to delayTime before the box is switched over to divisions.
    EXPECT_FLOAT_EQ (getPlain (p.apvts, ParamIDs::delayTime), 300.0f) << "the edit in progress was kept";
    EXPECT_EQ (box->getText(), "1/8");
    EXPECT_FALSE (box->isEditable());
    EXPECT_EQ (parameterMovedByTimeKnob (p, knob), ParamIDs::noteDivision);

    // Another source picks a division; the box follows within a timer period.
    automateFromAudioThread (p.apvts, ParamIDs::noteDivision, 9.0f);
    // Here the editor's own timer, driven by pumped messages, picks up the change instead of a
    // manual tick.
    pumpMessages (40);
    EXPECT_EQ (box->getText(), "1/8.");

    automateFromAudioThread (p.apvts, ParamIDs::syncEnabled, 0.0f);
    Access::tick (*editor);

    EXPECT_FALSE (Access::button (*editor, "syncEnabledButton").getToggleState());
    // Turning sync off again shows the committed 300 ms.
    EXPECT_EQ (box->getText(), "300.00 ms");
    EXPECT_TRUE (box->isEditable());
    EXPECT_EQ (parameterMovedByTimeKnob (p, knob), ParamIDs::delayTime);

    // None of the steps above may have opened a dialog.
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
        // The division is reset to 4 before every click so that the "1/4" box text expected in the
        // synced step holds.
        setPlain (p.apvts, ParamIDs::noteDivision, 4.0f);
        click (sync);

        EXPECT_EQ (sync.getToggleState(), step.syncAfter);
        EXPECT_EQ (getPlain (p.apvts, ParamIDs::syncEnabled), step.syncAfter ? 1.0f : 0.0f);
        EXPECT_TRUE (valueBox (knob)->getText().endsWith (step.boxEnding)) << valueBox (knob)->getText();
        EXPECT_EQ (valueBox (knob)->isEditable(), step.editable);
        // Each click draws the touch glow around the sync button.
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

    // Each entry keeps references to a processor and its editor, so the lambdas below work on both
    // windows at once.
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

    // Sixty further ticks on each window rebind neither knob.
    EXPECT_EQ (knobsWereRebound(), 0);
    EXPECT_EQ (parameterMovedByTimeKnob (synced, Access::slider (*syncedEditor, "delayTimeSlider")),
               ParamIDs::noteDivision);
    EXPECT_EQ (parameterMovedByTimeKnob (unsynced, Access::slider (*unsyncedEditor, "delayTimeSlider")),
               ParamIDs::delayTime);

    // Both change at once, from the host's audio thread: only the timers see it.
    automateFromAudioThread (synced.apvts, ParamIDs::syncEnabled, 0.0f);
    automateFromAudioThread (unsynced.apvts, ParamIDs::syncEnabled, 1.0f);
    // A single tick on each window is enough for both to swap bindings in opposite directions.
    tickBoth (1);

    EXPECT_EQ (parameterMovedByTimeKnob (synced, Access::slider (*syncedEditor, "delayTimeSlider")),
               ParamIDs::delayTime);
    EXPECT_EQ (parameterMovedByTimeKnob (unsynced, Access::slider (*unsyncedEditor, "delayTimeSlider")),
               ParamIDs::noteDivision);
    EXPECT_TRUE (valueBox (Access::slider (*syncedEditor, "delayTimeSlider"))->isEditable());
    EXPECT_FALSE (valueBox (Access::slider (*unsyncedEditor, "delayTimeSlider"))->isEditable());

    markKnobs();
    tickBoth (60);
    // Once the swap is done, later ticks leave both knobs alone.
    EXPECT_EQ (knobsWereRebound(), 0);
}

} // namespace
