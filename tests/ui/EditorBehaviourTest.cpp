/*
 * Drives the editor's controls as a user would and checks them against the processor's parameter
 * state. Value boxes must render each parameter in its own unit and precision. Typed text must be
 * parsed loosely and clamped into range before it reaches the parameter. The chaos mode button
 * must both follow automation and write its parameter when clicked. Parameters are written with
 * setPlain and read back with getPlain, and the editor's timer is advanced by hand with
 * Access::tick.
 */
#include "EditorTestAccess.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using Access = MorvaneEditorTestAccess;
using namespace EditorTesting;
using TestHelpers::getPlain;
using TestHelpers::setPlain;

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

    // Mix, feedback and the reverb amounts hold 0 to 1 and show as percent, so 0.07 reads "7.00
    // %". Width and crossfeed already hold percent, so 100 stays "100.00 %". Each row sets the
    // parameter from outside and reads what the box shows on its own.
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
    // This is written before openEditor, so the editor is built with sync already off.
    setPlain (p.apvts, ParamIDs::syncEnabled, 0.0f);
    auto editor = openEditor (p);

    for (const auto& c : cases)
    {
        setPlain (p.apvts, c.param, c.value);
        EXPECT_EQ (valueBox (Access::slider (*editor, c.slider))->getText(), c.shown) << c.slider << " " << c.value;
    }

    // Trims too small for the knob's 0.01 steps, as the box would format them.
    auto& trim = Access::slider (*editor, "outputTrimSlider");
    // Values under half a step round to zero and show with no sign at all, never as "+0.00 dB" or
    // "-0.00 dB".
    EXPECT_EQ (trim.getTextFromValue (0.004), "0.00 dB");
    EXPECT_EQ (trim.getTextFromValue (-0.004), "0.00 dB");

    setPlain (p.apvts, ParamIDs::syncEnabled, 1.0f);
    setPlain (p.apvts, ParamIDs::noteDivision, 15.0f);
    // Division index 15 shows as "1/32.", and the same open editor switches its time box to
    // division names.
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

    // Entries out of range are clamped rather than rejected: 150 gives mix 1, -5 gives 0, 20 gives
    // trim 12 dB, and 99 % stops feedback at 95 %. With no number, "lots" leaves mix at 0. Units,
    // outer spaces and no space before % are all accepted.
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
        // Each case gets a fresh processor and editor, so a value committed by one row is never
        // the starting value of the next.
        MorvaneEchoAudioProcessor p;
        setPlain (p.apvts, ParamIDs::syncEnabled, 0.0f);
        auto editor = openEditor (p);
        auto& knob = Access::slider (*editor, c.slider);

        // Both commit paths, the return key and closing the text editor, must store the value.
        // Afterwards the box shows the reformatted text and is out of edit mode.
        typeInto (knob, c.typed, c.commit);

        EXPECT_NEAR (getPlain (p.apvts, c.param), c.expected, 1.0e-4f) << c.slider << " <- " << c.typed;
        EXPECT_EQ (valueBox (knob)->getText(), c.shownAfter) << c.slider << " <- " << c.typed;
        EXPECT_FALSE (valueBox (knob)->isBeingEdited());
    }

    EXPECT_FALSE (dismissAllDialogs());
}

//==============================================================================
TEST (EditorChaosMode, FollowsAutomationAndWritesTheParameterWhenClicked)
{
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);
    auto& mode = Access::button (*editor, "chaosModeButton");
    // The box starts on "Charm", the text that goes with chaos mode 0.
    ASSERT_EQ (mode.getButtonText(), "Charm");

    // The change arrives as automation from the audio thread, so one timer tick is run before the
    // button is checked.
    automateFromAudioThread (p.apvts, ParamIDs::chaosMode, 1.0f);
    Access::tick (*editor);
    EXPECT_TRUE (mode.getToggleState());
    EXPECT_EQ (mode.getButtonText(), "Insane");

    const std::pair<float, const char*> clicks[] = { { 0.0f, "Charm" }, { 1.0f, "Insane" } };

    // Starting from "Insane", the first click writes 0 and the second writes 1. After each click
    // the touch glow moves to the button with a 13-pixel margin, smaller than the knobs' 23.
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
