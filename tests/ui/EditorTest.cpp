#include "EditorTestAccess.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

namespace
{
using Access = MorvaneEditorTestAccess;
using EditorTesting::openEditor;
using TestHelpers::getPlain;
using TestHelpers::setPlain;

//==============================================================================
TEST (EditorFrame, FixedSizeWithoutResizeCorner)
{
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 570);
    EXPECT_FALSE (editor->isResizable());

    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 700);
    EXPECT_EQ (limits->getMaximumWidth(), 700);
    EXPECT_EQ (limits->getMinimumHeight(), 570);
    EXPECT_EQ (limits->getMaximumHeight(), 570);

    for (auto* child : editor->getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr);

    EXPECT_EQ (Access::timerInterval (*editor), 33);
}

//==============================================================================
/** Width a toggle gets for its text: a common 64 px for short words, else
    the text plus 14 px each side, up to the toggle's limit. */
int expectedToggleWidth (MorvaneLookAndFeel& lnf, juce::TextButton& button, int limit)
{
    const auto font = lnf.getTextButtonFont (button, 22);
#if JUCE_MAJOR_VERSION >= 8
    const auto measured = juce::GlyphArrangement::getStringWidth (font, button.getButtonText());
#else
    const auto measured = font.getStringWidthFloat (button.getButtonText());
#endif
    const auto textWidth = static_cast<int> (std::ceil (measured));
    return textWidth < 36 ? 64 : juce::jmin (textWidth + 28, limit);
}

TEST (EditorFrame, ChildrenAreAddedInStackingOrderAtTheirBounds)
{
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);
    auto& lnf = Access::lookAndFeel (*editor);

    const auto syncW = expectedToggleWidth (lnf, Access::button (*editor, "syncEnabledButton"), 101);
    const auto modeW = expectedToggleWidth (lnf, Access::button (*editor, "chaosModeButton"), 344);
    const auto dryW = expectedToggleWidth (lnf, Access::button (*editor, "reverbOnDryButton"), 140);

    const std::map<juce::String, juce::Rectangle<int>> expected {
        { "delaySectionLabel", { 26, 120, 648, 16 } },
        { "delayTimeLabel", { 32, 148, 89, 16 } },
        { "delayTimeSlider", { 32, 170, 89, 72 } },
        { "feedbackLabel", { 141, 148, 89, 16 } },
        { "feedbackSlider", { 141, 170, 89, 72 } },
        { "delayToneLabel", { 250, 148, 89, 16 } },
        { "delayToneSlider", { 250, 170, 89, 72 } },
        { "widthLabel", { 359, 148, 89, 16 } },
        { "widthSlider", { 359, 170, 89, 72 } },
        { "crossfeedLabel", { 468, 148, 89, 16 } },
        { "crossfeedSlider", { 468, 170, 89, 72 } },
        { "mixLabel", { 577, 148, 89, 16 } },
        { "mixSlider", { 577, 170, 89, 72 } },
        { "syncEnabledButton", { 26 + (101 - syncW) / 2, 256, syncW, 22 } },
        { "chaosAmountLabel", { 148, 294, 100, 16 } },
        { "chaosAmountSlider", { 110, 316, 176, 176 } },
        { "chaosModeButton", { 26 + (344 - modeW) / 2, 495, modeW, 22 } },
        { "plateSectionLabel", { 396, 296, 276, 16 } },
        { "reverbDecaySlider", { 397, 318, 64, 64 } },
        { "reverbToneSlider", { 467, 318, 64, 64 } },
        { "reverbWidthSlider", { 537, 318, 64, 64 } },
        { "reverbMixSlider", { 607, 318, 64, 64 } },
        { "reverbDecayLabel", { 397, 382, 64, 16 } },
        { "reverbToneLabel", { 467, 382, 64, 16 } },
        { "reverbWidthLabel", { 537, 382, 64, 16 } },
        { "reverbMixLabel", { 607, 382, 64, 16 } },
        { "reverbOnDryButton", { 671 - dryW, 478, dryW, 22 } },
        { "outputTrimLabel", { 572, 20, 108, 16 } },
        { "outputTrimSlider", { 572, 42, 108, 72 } },
        { "presetLabel", { 171, 522, 70, 28 } },
        { "presetCombo", { 249, 524, 148, 25 } },
        { "savePresetButton", { 405, 522, 56, 28 } },
        { "deletePresetButton", { 469, 522, 60, 28 } },
    };

    const auto children = Access::childrenInAddOrder (*editor);
    ASSERT_EQ (editor->getNumChildComponents(), static_cast<int> (children.size()));
    ASSERT_EQ (expected.size(), children.size());

    for (size_t i = 0; i < children.size(); ++i)
    {
        const auto& child = children[i];
        EXPECT_EQ (editor->getChildComponent (static_cast<int> (i)), child.component) << child.name;
        EXPECT_TRUE (child.component->isVisible()) << child.name;
        EXPECT_EQ (child.component->getBounds(), expected.at (child.name)) << child.name;
    }
}

TEST (EditorFrame, CaptionsTitlesAndToggleTexts)
{
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);

    const std::pair<const char*, const char*> captions[] = {
        { "delaySectionLabel", "Delay" },
        { "delayTimeLabel", "Time" },
        { "feedbackLabel", "Feedback" },
        { "delayToneLabel", "Tone" },
        { "widthLabel", "Width" },
        { "crossfeedLabel", "Crossfeed" },
        { "mixLabel", "Mix" },
        { "chaosAmountLabel", "Chaos" },
        { "plateSectionLabel", "Plate" },
        { "reverbDecayLabel", "Decay" },
        { "reverbToneLabel", "Tone" },
        { "reverbWidthLabel", "Width" },
        { "reverbMixLabel", "Rev Mix" },
        { "outputTrimLabel", "Output" },
        { "presetLabel", "Preset" },
    };

    for (const auto& [name, text] : captions)
        EXPECT_EQ (dynamic_cast<juce::Label*> (Access::child (*editor, name))->getText(), text) << name;

    const std::pair<const char*, const char*> knobTitles[] = {
        { "delayTimeSlider", "Time" },    { "feedbackSlider", "Feedback" },   { "delayToneSlider", "Tone" },
        { "widthSlider", "Width" },       { "crossfeedSlider", "Crossfeed" }, { "mixSlider", "Mix" },
        { "reverbDecaySlider", "Decay" }, { "reverbToneSlider", "Tone" },     { "reverbWidthSlider", "Width" },
        { "reverbMixSlider", "Rev Mix" }, { "chaosAmountSlider", "" },        { "outputTrimSlider", "" },
    };

    for (const auto& [name, title] : knobTitles)
    {
        auto& knob = Access::slider (*editor, name);
        EXPECT_EQ (knob.getTitle(), title) << name;
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << name;
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow) << name;
        EXPECT_EQ (knob.getTextBoxWidth(), 64) << name;
        EXPECT_EQ (knob.getTextBoxHeight(), 22) << name;
    }

    EXPECT_EQ (Access::button (*editor, "syncEnabledButton").getButtonText(), "Sync");
    EXPECT_EQ (Access::button (*editor, "reverbOnDryButton").getButtonText(), "Rev Dry");
    EXPECT_EQ (Access::button (*editor, "savePresetButton").getButtonText(), "Save");
    EXPECT_EQ (Access::button (*editor, "deletePresetButton").getButtonText(), "Delete");
}

//==============================================================================
struct SyncCase
{
    bool sync;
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
TEST (EditorFrame, ChaosModeButtonStartsFromTheParameter)
{
    const std::tuple<float, bool, const char*> cases[] = { { 0.0f, false, "Charm" }, { 1.0f, true, "Insane" } };

    for (const auto& [mode, on, text] : cases)
    {
        MorvaneEchoAudioProcessor p;
        setPlain (p.apvts, ParamIDs::chaosMode, mode);
        auto editor = openEditor (p);
        auto& button = Access::button (*editor, "chaosModeButton");

        EXPECT_EQ (button.getToggleState(), on) << text;
        EXPECT_EQ (button.getButtonText(), text);
        EXPECT_TRUE (button.getClickingTogglesState());
    }
}

//==============================================================================
TEST (EditorFrame, DoubleClickReturnsEveryKnobToItsDefault)
{
    const std::tuple<const char*, const char*, float> knobs[] = {
        // Sync is on by default, so the time knob is the division knob.
        { "delayTimeSlider", ParamIDs::noteDivision, 4.0f },  { "feedbackSlider", ParamIDs::feedback, 0.35f },
        { "delayToneSlider", ParamIDs::delayTone, 0.7f },     { "mixSlider", ParamIDs::mix, 0.35f },
        { "widthSlider", ParamIDs::width, 100.0f },           { "crossfeedSlider", ParamIDs::crossfeed, 0.0f },
        { "chaosAmountSlider", ParamIDs::chaosAmount, 0.0f }, { "reverbMixSlider", ParamIDs::reverbMix, 0.0f },
        { "reverbDecaySlider", ParamIDs::reverbDecay, 0.5f }, { "reverbToneSlider", ParamIDs::reverbTone, 0.0f },
        { "reverbWidthSlider", ParamIDs::reverbWidth, 1.0f }, { "outputTrimSlider", ParamIDs::outputTrim, 0.0f },
    };

    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);
    auto source = juce::Desktop::getInstance().getMainMouseSource();

    for (const auto& [name, id, defaultValue] : knobs)
    {
        auto& knob = Access::slider (*editor, name);
        const auto away = juce::approximatelyEqual (knob.getMaximum(), static_cast<double> (defaultValue))
                              ? knob.getMinimum()
                              : knob.getMaximum();
        knob.setValue (away, juce::sendNotificationSync);
        ASSERT_NE (getPlain (p.apvts, id), defaultValue) << name;

        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent doubleClick (source,
                                            centre,
                                            {},
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation,
                                            juce::MouseInputSource::defaultRotation,
                                            juce::MouseInputSource::defaultTiltX,
                                            juce::MouseInputSource::defaultTiltY,
                                            &knob,
                                            &knob,
                                            now,
                                            centre,
                                            now,
                                            2,
                                            false);
        knob.mouseDoubleClick (doubleClick);

        EXPECT_NEAR (getPlain (p.apvts, id), defaultValue, 1.0e-4f) << name;
    }

    EXPECT_FLOAT_EQ (getPlain (p.apvts, ParamIDs::mix), 0.35f);
    EXPECT_FLOAT_EQ (getPlain (p.apvts, ParamIDs::width), 100.0f);
}

TEST (EditorFrame, NoControlChangesTheReverbSwitch)
{
    MorvaneEchoAudioProcessor p;
    setPlain (p.apvts, ParamIDs::reverbOn, 0.0f);

    {
        auto editor = openEditor (p);
        // Flip every toggle the way a click does, with its click callbacks.
        for (const auto& child : Access::childrenInAddOrder (*editor))
            if (auto* button = dynamic_cast<juce::TextButton*> (child.component))
                if (button->getClickingTogglesState())
                    button->setToggleState (! button->getToggleState(), juce::sendNotificationSync);
    }

    EXPECT_EQ (getPlain (p.apvts, ParamIDs::reverbOn), 0.0f);
    // The rev-dry toggle, clicked above, is the one bound to reverbOnDry.
    EXPECT_EQ (getPlain (p.apvts, ParamIDs::reverbOnDry), 1.0f);
}

//==============================================================================
TEST (EditorFrame, SavedStateCarriesTheThemeIndexOnceAnEditorWasOpened)
{
    // Whatever index a state carried, opening the window records theme 2.
    for (const int before : { 0, 7 })
    {
        MorvaneEchoAudioProcessor p;
        p.apvts.state.setProperty (MorvaneEchoAudioProcessor::themePropertyId, before, nullptr);

        {
            auto editor = openEditor (p);
            EXPECT_EQ (Access::themeIndex (*editor), 2);
        }

        juce::MemoryBlock block;
        p.getStateInformation (block);
        const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());

        ASSERT_TRUE (tree.isValid());
        EXPECT_EQ (tree.getType().toString(), "PARAMS");
        EXPECT_TRUE (tree.getProperty (MorvaneEchoAudioProcessor::themePropertyId).isInt()) << before;
        EXPECT_EQ (static_cast<int> (tree.getProperty (MorvaneEchoAudioProcessor::themePropertyId)), 2) << before;
    }
}

TEST (EditorFrame, PresetListUsesTheWindowsColours)
{
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);
    auto& lnf = Access::lookAndFeel (*editor);
    auto& combo = *dynamic_cast<juce::ComboBox*> (Access::child (*editor, "presetCombo"));
    const auto accent = lnf.vividAccent();

    EXPECT_EQ (combo.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xff3a0f1au);
    EXPECT_EQ (combo.findColour (juce::ComboBox::outlineColourId), accent.withAlpha (static_cast<juce::uint8> (0x73)));
    // Theme application sets its own popup colours first; the preset list's win.
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff300c15u);
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::highlightedBackgroundColourId),
               accent.withAlpha (static_cast<juce::uint8> (0x59)));
}

//==============================================================================
TEST (EditorPainting, HeaderArtworkAndPanelGeometry)
{
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);

    EXPECT_EQ (Access::logoImage (*editor).getBounds(), juce::Rectangle<int> (5000, 1231));
    EXPECT_EQ (Access::titleImage (*editor).getBounds(), juce::Rectangle<int> (954, 178));
    EXPECT_EQ (Access::backgroundImage (*editor).getBounds(), juce::Rectangle<int> (839, 536));

    const auto header = Access::headerBounds (*editor);
    EXPECT_EQ (header, juce::Rectangle<int> (20, 20, 660, 94));

    const auto boxes =
        EditorDecoration::headerBoxes (header, Access::logoImage (*editor), Access::titleImage (*editor));
    EXPECT_EQ (boxes.logo, juce::Rectangle<int> (26, 49, 151, 37));
    EXPECT_EQ (boxes.title, juce::Rectangle<int> (219, 38, 305, 57));

    // Without a logo no room is kept for it: the title centres in the whole width.
    const auto titleOnly = EditorDecoration::headerBoxes (header, {}, Access::titleImage (*editor));
    EXPECT_TRUE (titleOnly.logo.isEmpty());
    EXPECT_EQ (titleOnly.title.getX(), 26 + (540 - titleOnly.title.getWidth()) / 2);

    const auto panels = EditorDecoration::panels (editor->getWidth(), editor->getHeight(), header.getHeight());
    EXPECT_EQ (panels.upper, juce::Rectangle<int> (20, 114, 660, 170));
    EXPECT_EQ (panels.lowerRight, juce::Rectangle<int> (388, 288, 292, 220));
    EXPECT_EQ (EditorDecoration::frameArea (panels.upper), juce::Rectangle<int> (22, 116, 656, 166));
    EXPECT_EQ (EditorDecoration::frameArea (panels.lowerRight), juce::Rectangle<int> (390, 290, 288, 216));
}

TEST (EditorPainting, GlitterRecipeForTheWindowAndForAnEmptyArea)
{
    struct Case
    {
        juce::Rectangle<int> area;
        int windowW, windowH;
        int width, height, dust, dots, stars, tints;
        juce::uint32 seed;
    };

    const Case cases[] = {
        { { 10, 10, 680, 550 }, 700, 570, 680, 550, 5342, 748, 31, 374, 2961 },
        { {}, 0, 0, 1, 1, 3000, 600, 20, 200, 0xb17 },
        // The counts stop growing at their caps.
        { { 0, 0, 4000, 4000 }, 4020, 4020, 4000, 4000, 50000, 8000, 300, 4000, 0xb17 },
    };

    for (const auto& c : cases)
    {
        const auto r = EditorDecoration::glitterRecipe (c.area, c.windowW, c.windowH);
        EXPECT_EQ (r.width, c.width);
        EXPECT_EQ (r.height, c.height);
        EXPECT_EQ (r.dust, c.dust);
        EXPECT_EQ (r.dots, c.dots);
        EXPECT_EQ (r.stars, c.stars);
        EXPECT_EQ (r.tints, c.tints);
        EXPECT_EQ (r.seed, c.seed);
    }
}

TEST (EditorPainting, GlitterIsBuiltForTheWindowAndRepeatsForTheSameSize)
{
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);

    // Laying out marks the layer stale; the first paint builds it.
    EXPECT_EQ (Access::glitterSize (*editor), juce::Point<int> (-1, -1));
    editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (Access::glitterSize (*editor), juce::Point<int> (680, 550));
    EXPECT_EQ (Access::glitterImage (*editor).getBounds(), juce::Rectangle<int> (680, 550));

    const auto first = Access::glitterImage (*editor).createCopy();
    Access::regenerateGlitter (*editor, { 10, 10, 680, 550 });
    const auto& again = Access::glitterImage (*editor);

    int lit = 0, differing = 0;
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
        {
            lit += first.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
            differing += first.getPixelAt (x, y) != again.getPixelAt (x, y) ? 1 : 0;
        }

    EXPECT_EQ (differing, 0);
    // Thousands of sparkles, yet a sparse layer.
    EXPECT_GT (lit, 5000);
    EXPECT_LT (lit, first.getWidth() * first.getHeight() / 20);

    // An empty area still gives a valid 1 x 1 layer.
    Access::regenerateGlitter (*editor, {});
    EXPECT_EQ (Access::glitterImage (*editor).getBounds(), juce::Rectangle<int> (1, 1));
    EXPECT_EQ (Access::glitterSize (*editor), juce::Point<int> (1, 1));
}

//==============================================================================
TEST (EditorPainting, TouchGlowSquareIsCentredOnTheArea)
{
    const std::tuple<juce::Rectangle<int>, int, juce::Rectangle<int>> cases[] = {
        { { 100, 200, 86, 86 }, 23, { 77, 177, 132, 132 } },
        // Not square: the side is the shorter grown side, centred on the longer.
        { { 0, 0, 100, 60 }, 13, { 7, -13, 86, 86 } },
    };

    for (const auto& [area, margin, square] : cases)
        EXPECT_EQ (EditorDecoration::touchGlowSquare (area, margin), square);
}

TEST (EditorPainting, TouchingAKnobLightsItsAreaAndTheGlowFadesIn24Ticks)
{
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);
    auto& chaos = Access::slider (*editor, "chaosAmountSlider");

    ASSERT_TRUE (chaos.onDragStart != nullptr);
    chaos.onDragStart();

    // The knob area is the chaos slider's 176 x 150 above its value box.
    EXPECT_EQ (Access::touchGlowBounds (*editor), EditorDecoration::touchGlowSquare ({ 110, 316, 176, 150 }, 23));
    EXPECT_FLOAT_EQ (Access::touchGlowLevel (*editor), 1.0f);

    Access::tick (*editor);
    EXPECT_FLOAT_EQ (Access::touchGlowLevel (*editor), 0.88f);

    for (int tick = 2; tick <= 23; ++tick)
        Access::tick (*editor);

    EXPECT_GT (Access::touchGlowLevel (*editor), 0.0f);
    EXPECT_FALSE (Access::touchGlowBounds (*editor).isEmpty());

    Access::tick (*editor);
    EXPECT_EQ (Access::touchGlowLevel (*editor), 0.0f);
    EXPECT_TRUE (Access::touchGlowBounds (*editor).isEmpty());

    // Touching another control restarts the glow there at full level.
    auto& mix = Access::slider (*editor, "mixSlider");
    mix.onDragStart();
    EXPECT_EQ (Access::touchGlowBounds (*editor), EditorDecoration::touchGlowSquare ({ 577, 170, 89, 46 }, 23));
    EXPECT_FLOAT_EQ (Access::touchGlowLevel (*editor), 1.0f);
}

//==============================================================================
TEST (EditorFrame, OpensAndClosesRepeatedlyKeepingParameterValues)
{
    MorvaneEchoAudioProcessor p;
    setPlain (p.apvts, ParamIDs::mix, 0.6f);

    for (int i = 0; i < 5; ++i)
    {
        auto editor = openEditor (p);
        EXPECT_NEAR (Access::slider (*editor, "mixSlider").getValue(), 0.6, 1.0e-6);
    }

    EXPECT_FLOAT_EQ (getPlain (p.apvts, ParamIDs::mix), 0.6f);
}
} // namespace
