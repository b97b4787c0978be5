#include "BareXServer.h"
#include "EditorTestAccess.h"
#include "NoiseAudioThread.h"
#include "TestHelpers.h"
#include "support/GestureCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>

namespace
{
using Access = MorvaneEditorTestAccess;
using namespace EditorTesting;
using TestHelpers::getPlain;
using TestHelpers::setPlain;

/** A left-button mouse event on the slider from Desktop's main mouse
    source, as the peer would deliver it. */
juce::MouseEvent mouseOn (juce::Slider& slider,
                          juce::Point<float> position,
                          juce::Point<float> downPosition,
                          juce::Time downTime,
                          bool dragged)
{
    using Source = juce::MouseInputSource;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             Source::defaultPressure,
                             Source::defaultOrientation,
                             Source::defaultRotation,
                             Source::defaultTiltX,
                             Source::defaultTiltY,
                             &slider,
                             &slider,
                             juce::Time::getCurrentTime(),
                             downPosition,
                             downTime,
                             1,
                             dragged);
}

/** The parameter a knob writes: the time knob writes the note division
    while tempo sync is on and the delay time while it is off. */
const char* boundParameter (MorvaneEchoAudioProcessorEditor& editor, const char* sliderName, const char* param)
{
    if (juce::String (sliderName) != "delayTimeSlider")
        return param;

    return Access::timeKnobBoundToDivision (editor) ? ParamIDs::noteDivision : ParamIDs::delayTime;
}

/** Checks that the knob and its parameter agree and that the parameter is
    inside its range. */
void expectParameterFollows (MorvaneEchoAudioProcessor& p, const char* param, juce::Slider& knob, const char* what)
{
    const auto range = p.apvts.getParameterRange (param);
    const auto value = getPlain (p.apvts, param);
    const auto tolerance = 1.0e-4f * (range.end - range.start);
    EXPECT_NEAR (value, static_cast<float> (knob.getValue()), tolerance) << param << " " << what;
    EXPECT_GE (value, range.start) << param << " " << what;
    EXPECT_LE (value, range.end) << param << " " << what;
}

/** Drags the knob from its centre straight up (or down) far enough to cover
    its whole travel, letting the message loop run between moves so the
    window's timer and repaints interleave with the drag. Each step must move
    the parameter in the drag's direction or leave it; the drag must end at
    the range's end. */
void dragThroughRange (MorvaneEchoAudioProcessor& p,
                       MorvaneEchoAudioProcessorEditor& editor,
                       juce::Slider& knob,
                       const char* param,
                       bool upwards)
{
    SCOPED_TRACE (juce::String (param) + (upwards ? " dragged up" : " dragged down"));

    const auto centre = Access::lookAndFeel (editor).getSliderLayout (knob).sliderBounds.getCentre().toFloat();
    const auto downTime = juce::Time::getCurrentTime();
    const float direction = upwards ? -1.0f : 1.0f;
    constexpr int steps = 40;
    constexpr float stepPixels = 8.0f; // 320 px, more than the 250 px a full turn takes

    knob.mouseDown (mouseOn (knob, centre, centre, downTime, false));
    auto previous = getPlain (p.apvts, param);

    for (int step = 1; step <= steps; ++step)
    {
        const auto at = centre + juce::Point<float> (0.0f, direction * stepPixels * static_cast<float> (step));
        knob.mouseDrag (mouseOn (knob, at, centre, downTime, true));
        expectParameterFollows (p, param, knob, "while dragging");

        const auto now = getPlain (p.apvts, param);
        if (upwards)
            EXPECT_GE (now, previous) << "step " << step;
        else
            EXPECT_LE (now, previous) << "step " << step;
        previous = now;

        if (step % 4 == 0)
            pumpMessages (8);
    }

    knob.mouseUp (
        mouseOn (knob, centre + juce::Point<float> (0.0f, direction * stepPixels * steps), centre, downTime, true));

    const auto range = p.apvts.getParameterRange (param);
    EXPECT_FLOAT_EQ (getPlain (p.apvts, param), upwards ? range.end : range.start);
}

//==============================================================================
TEST (EditorStress, KnobsDraggedThroughTheirRangeWhileAudioRunsAndTheWindowIsBusy)
{
    struct Knob
    {
        const char* slider;
        const char* param;
    };

    const Knob knobs[] = {
        { "delayTimeSlider", ParamIDs::delayTime },
        { "feedbackSlider", ParamIDs::feedback },
        { "delayToneSlider", ParamIDs::delayTone },
        { "mixSlider", ParamIDs::mix },
        { "widthSlider", ParamIDs::width },
        { "crossfeedSlider", ParamIDs::crossfeed },
        { "chaosAmountSlider", ParamIDs::chaosAmount },
        { "outputTrimSlider", ParamIDs::outputTrim },
        { "reverbMixSlider", ParamIDs::reverbMix },
        { "reverbDecaySlider", ParamIDs::reverbDecay },
        { "reverbToneSlider", ParamIDs::reverbTone },
        { "reverbWidthSlider", ParamIDs::reverbWidth },
    };

    MorvaneEchoAudioProcessor p;
    // Loud, unstable settings: wide chaos, both plates, feedback near its
    // top and the output pushed up, so the limiter and the soft clip work.
    setPlain (p.apvts, ParamIDs::chaosAmount, 1.0f);
    setPlain (p.apvts, ParamIDs::chaosMode, 1.0f);
    setPlain (p.apvts, ParamIDs::reverbOn, 1.0f);
    setPlain (p.apvts, ParamIDs::reverbOnDry, 1.0f);
    setPlain (p.apvts, ParamIDs::reverbMix, 1.0f);
    setPlain (p.apvts, ParamIDs::feedback, 0.95f);
    setPlain (p.apvts, ParamIDs::outputTrim, 12.0f);

    // On screen, so that repaints really paint while the knobs move.
    tolerateBareXServer();
    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // Every knob in the window is in the table, so a new one cannot be
    // left out of the storm.
    int slidersInWindow = 0;
    for (auto* child : editor->getChildren())
    {
        if (dynamic_cast<juce::Slider*> (child) == nullptr)
            continue;
        ++slidersInWindow;
        const auto listed = std::any_of (std::begin (knobs),
                                         std::end (knobs),
                                         [&] (const Knob& k) { return Access::child (*editor, k.slider) == child; });
        EXPECT_TRUE (listed) << child->getTitle();
    }
    EXPECT_EQ (slidersInWindow, static_cast<int> (std::size (knobs)));

    // What the user and the host do between drags.
    int presetId = 1;
    const std::function<void()> interruptions[] = {
        [&] { click (Access::button (*editor, "syncEnabledButton")); },
        [&] { click (Access::button (*editor, "chaosModeButton")); },
        [&] { click (Access::button (*editor, "reverbOnDryButton")); },
        [&]
        {
            auto& combo = *dynamic_cast<juce::ComboBox*> (Access::child (*editor, "presetCombo"));
            presetId = presetId % 12 + 1;
            combo.setSelectedId (presetId, juce::sendNotificationSync);
        },
        [&] { editor->applyThemeByIndex(); },
        [&]
        {
            automateFromAudioThread (
                p.apvts, ParamIDs::syncEnabled, getPlain (p.apvts, ParamIDs::syncEnabled) < 0.5f ? 1.0f : 0.0f);
        },
        [&]
        {
            automateFromAudioThread (
                p.apvts, ParamIDs::chaosMode, getPlain (p.apvts, ParamIDs::chaosMode) < 0.5f ? 1.0f : 0.0f);
        },
        [&] { automateFromAudioThread (p.apvts, ParamIDs::noteDivision, static_cast<float> (presetId)); },
    };

    NoiseAudioThread audio (p);
    juce::Random random (11);
    size_t nextInterruption = 0;

    for (int round = 0; round < 2; ++round)
    {
        for (const auto& k : knobs)
        {
            auto& knob = Access::slider (*editor, k.slider);
            // Automation from another thread reaches the window only through
            // queued messages and the timer; let both settle first.
            pumpMessages (40);
            const auto* param = boundParameter (*editor, k.slider, k.param);

            dragThroughRange (p, *editor, knob, param, true);
            dragThroughRange (p, *editor, knob, param, false);

            for (int i = 0; i < 12; ++i)
            {
                const auto target = knob.getMinimum() + random.nextDouble() * (knob.getMaximum() - knob.getMinimum());
                knob.setValue (target, juce::sendNotificationSync);
                expectParameterFollows (p, param, knob, "after setValue");
                pumpMessages (2);
            }

            interruptions[nextInterruption]();
            nextInterruption = (nextInterruption + 1) % std::size (interruptions);
        }
    }

    pumpMessages (40);
    std::cout << "[ stress   ] " << audio.blocks() << " audio blocks, loudest " << audio.loudest() << "\n";
    EXPECT_GT (audio.blocks(), 200) << "the audio thread hardly ran";
    EXPECT_EQ (audio.nonFiniteSamples(), 0);
    EXPECT_LE (audio.loudest(), 1.2f);
    EXPECT_FALSE (dismissAllDialogs());

    editor->removeFromDesktop();
}

//==============================================================================
TEST (EditorStress, EveryGestureStaysPairedWhenTheWindowChangesUnderAHeldKnob)
{
    enum class Meanwhile
    {
        syncFlipsByAutomation,
        windowCloses
    };

    struct Case
    {
        const char* knob;
        float sync;
        Meanwhile meanwhile;
        const char* grabbed;
        const char* untouched;
    };

    const Case cases[] = {
        { "delayTimeSlider", 0.0f, Meanwhile::syncFlipsByAutomation, ParamIDs::delayTime, ParamIDs::noteDivision },
        { "delayTimeSlider", 1.0f, Meanwhile::syncFlipsByAutomation, ParamIDs::noteDivision, ParamIDs::delayTime },
        { "delayTimeSlider", 1.0f, Meanwhile::windowCloses, ParamIDs::noteDivision, ParamIDs::delayTime },
        { "feedbackSlider", 0.0f, Meanwhile::windowCloses, ParamIDs::feedback, ParamIDs::mix },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.knob) + " holding " + c.grabbed
                      + (c.meanwhile == Meanwhile::windowCloses ? ", window closes" : ", sync flips"));
        MorvaneEchoAudioProcessor p;
        setPlain (p.apvts, ParamIDs::syncEnabled, c.sync);
        setPlain (p.apvts, ParamIDs::noteDivision, 4.0f);
        auto editor = openEditor (p);
        GestureCounter gestures;
        p.addListener (&gestures);

        auto& knob = Access::slider (*editor, c.knob);
        const auto centre = Access::lookAndFeel (*editor).getSliderLayout (knob).sliderBounds.getCentre().toFloat();
        const auto downTime = juce::Time::getCurrentTime();
        const auto grabbedBefore = getPlain (p.apvts, c.grabbed);
        const auto untouchedBefore = getPlain (p.apvts, c.untouched);
        auto dragUpBy = [&] (int pixels)
        {
            const auto at = centre - juce::Point<float> (0.0f, static_cast<float> (pixels));
            knob.mouseDrag (mouseOn (knob, at, centre, downTime, true));
        };

        knob.mouseDown (mouseOn (knob, centre, centre, downTime, false));
        for (int pixels = 6; pixels <= 30; pixels += 6)
            dragUpBy (pixels);

        if (c.meanwhile == Meanwhile::windowCloses)
        {
            editor.reset();
        }
        else
        {
            // From another thread, as the host's automation arrives: the
            // window's timer sees it while the knob is still held.
            automateFromAudioThread (p.apvts, ParamIDs::syncEnabled, 1.0f - c.sync);
            pumpMessages (100);
            for (int pixels = 36; pixels <= 60; pixels += 6)
                dragUpBy (pixels);
            knob.mouseUp (mouseOn (knob, centre - juce::Point<float> (0.0f, 60.0f), centre, downTime, true));
        }
        pumpMessages (100);
        p.removeListener (&gestures);

        // One gesture, on the parameter the user took hold of, and closed.
        EXPECT_EQ (gestures.begun, (std::map<int, int> { { ParamIDs::hostIndexOf (c.grabbed), 1 } }));
        EXPECT_EQ (gestures.ended, gestures.begun);
        EXPECT_GT (getPlain (p.apvts, c.grabbed), grabbedBefore);
        EXPECT_EQ (getPlain (p.apvts, c.untouched), untouchedBefore) << "written without being held";

        // Once let go, the time knob follows the new sync state.
        if (editor != nullptr)
        {
            EXPECT_EQ (Access::timeKnobBoundToDivision (*editor), c.sync < 0.5f);
            EXPECT_EQ (Access::timeKnobBoundToMilliseconds (*editor), c.sync > 0.5f);
        }
    }
}
} // namespace
