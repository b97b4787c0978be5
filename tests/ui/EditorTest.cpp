/*
 * Tests for the echo processor's editor window: its fixed size, how its children stack and where
 * each one sits, caption and toggle texts, value boxes, colours, default resets and what it writes
 * back into the processor's state. Each test builds its own processor and opens a window on it
 * through openEditor, reaching private children by name through MorvaneEditorTestAccess. The
 * parameterControls table links every parameter to its control, its caption and the area it must
 * sit in. controlFor looks up a row of that table, and areaBounds turns an Area into a rectangle.
 * The layout tests run once for each of two opening states, because the time box and the chaos
 * toggle show different texts in each.
 */
#include "EditorTestAccess.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using Access = MorvaneEditorTestAccess;
using EditorTesting::openEditor;
using TestHelpers::getPlain;
using TestHelpers::setPlain;

//==============================================================================
TEST (EditorFrame, FixedSizeWithoutResizeCorner)
{
    // Every test owns a fresh processor, so parameter values written here never leak into another
    // test.
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 570);
    EXPECT_FALSE (editor->isResizable());

    // Both limits of each side equal the window's size, so the constrainer admits exactly 700 by
    // 570 and nothing else.
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 700);
    EXPECT_EQ (limits->getMaximumWidth(), 700);
    EXPECT_EQ (limits->getMinimumHeight(), 570);
    EXPECT_EQ (limits->getMaximumHeight(), 570);

    // A resize corner among the children would give the user a drag handle even though isResizable
    // is false.
    for (auto* child : editor->getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr);

    // The window's timer runs every 33 ms, about thirty times a second.
    EXPECT_EQ (Access::timerInterval (*editor), 33);
}

//==============================================================================
TEST (EditorFrame, ChildrenAreAddedInStackingOrder)
{
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);

    // JUCE keeps children in z-order with index 0 at the back, so matching each child's index to
    // its place in the add-order list proves the stacking order.
    const auto children = Access::childrenInAddOrder (*editor);
    // Checking the count first means the loop below covers every child, and no child can be
    // missing from the list.
    ASSERT_EQ (editor->getNumChildComponents(), static_cast<int> (children.size()));

    for (size_t i = 0; i < children.size(); ++i)
    {
        const auto& child = children[i];
        EXPECT_EQ (editor->getChildComponent (static_cast<int> (i)), child.component) << child.name;
        EXPECT_TRUE (child.component->isVisible()) << child.name;
    }
}

//==============================================================================
/** Where a parameter's control sits in the window, and its caption. */
enum class Area
{
    header, // the band across the top, beside the artwork
    upperPanel, // the delay group's frame
    chaosCorner, // below the delay group, left of the plate group
    lowerRightPanel // the plate group's frame
};

// Where a knob's caption label sits, which decides which edge its 8 px gap is measured from.
enum class Caption
{
    none,
    above, // above the knob
    below // below the knob's value box
};

// One row of the control table. The caption is nullptr exactly when captionAt is none, and area
// names the rectangle from areaBounds that must hold both the control and its caption.
struct ParameterControl
{
    const char* id;
    // The control's child name as Access::child looks it up. The time knob appears in two rows,
    // for delayTime and for noteDivision.
    const char* control;
    const char* caption;
    Caption captionAt;
    Area area;
};

/** The window's control for every parameter of the table, but the plate
    switch, which the window does not show. */
const ParameterControl parameterControls[] = {
    { ParamIDs::delayTime, "delayTimeSlider", "delayTimeLabel", Caption::above, Area::upperPanel },
    { ParamIDs::feedback, "feedbackSlider", "feedbackLabel", Caption::above, Area::upperPanel },
    { ParamIDs::delayTone, "delayToneSlider", "delayToneLabel", Caption::above, Area::upperPanel },
    { ParamIDs::mix, "mixSlider", "mixLabel", Caption::above, Area::upperPanel },
    { ParamIDs::width, "widthSlider", "widthLabel", Caption::above, Area::upperPanel },
    { ParamIDs::crossfeed, "crossfeedSlider", "crossfeedLabel", Caption::above, Area::upperPanel },
    { ParamIDs::chaosAmount, "chaosAmountSlider", "chaosAmountLabel", Caption::above, Area::chaosCorner },
    { ParamIDs::chaosMode, "chaosModeButton", nullptr, Caption::none, Area::chaosCorner },
    { ParamIDs::syncEnabled, "syncEnabledButton", nullptr, Caption::none, Area::upperPanel },
    // The time knob shows the division while sync is on.
    { ParamIDs::noteDivision, "delayTimeSlider", "delayTimeLabel", Caption::above, Area::upperPanel },
    { ParamIDs::reverbMix, "reverbMixSlider", "reverbMixLabel", Caption::below, Area::lowerRightPanel },
    { ParamIDs::reverbDecay, "reverbDecaySlider", "reverbDecayLabel", Caption::below, Area::lowerRightPanel },
    { ParamIDs::reverbTone, "reverbToneSlider", "reverbToneLabel", Caption::below, Area::lowerRightPanel },
    { ParamIDs::reverbWidth, "reverbWidthSlider", "reverbWidthLabel", Caption::below, Area::lowerRightPanel },
    { ParamIDs::reverbOnDry, "reverbOnDryButton", nullptr, Caption::none, Area::lowerRightPanel },
    { ParamIDs::outputTrim, "outputTrimSlider", "outputTrimLabel", Caption::above, Area::header },
};

// Linear search that compares each row's id as a juce::String and returns the first match. It
// returns nullptr for a parameter without a row, and the layout test accepts that only for
// reverbOn.
const ParameterControl* controlFor (const char* id)
{
    for (const auto& c : parameterControls)
        if (juce::String (c.id) == id)
            return &c;

    return nullptr;
}

// Rebuilds the layout's rectangles the same way the window does: header bounds from the editor,
// then EditorDecoration::panels from the window size and header height, then the frame areas of
// the two panels. The chaos corner has no rectangle of its own and is derived from the other two.
// For example, if the upper frame starts at x 20 and ends at y 300, and the lower-right frame
// starts at x 360, the corner runs over x 20 to 360 and y 300 to the window's bottom.
juce::Rectangle<int> areaBounds (MorvaneEchoAudioProcessorEditor& editor, Area area)
{
    const auto header = Access::headerBounds (editor);
    const auto panels = EditorDecoration::panels (editor.getWidth(), editor.getHeight(), header.getHeight());
    const auto upper = EditorDecoration::frameArea (panels.upper);
    const auto lowerRight = EditorDecoration::frameArea (panels.lowerRight);

    switch (area)
    {
        case Area::header: return header;
        case Area::upperPanel: return upper;
        case Area::lowerRightPanel: return lowerRight;
        // The chaos corner leaves the switch so it can be computed below. The switch names every
        // enumerator, so it needs no default.
        case Area::chaosCorner: break;
    }

    return juce::Rectangle<int>::leftTopRightBottom (
        upper.getX(), upper.getBottom(), lowerRight.getX(), editor.getHeight());
}

/** The window as a fresh instance opens it, and as it opens with sync off
    and the chaos mode on, where the time box and the mode toggle show
    other texts. */
struct WindowState
{
    // Plain values written before the window opens; 1 means on and 0 means off for both.
    float sync, chaosMode;
};

class EditorLayoutTest : public testing::TestWithParam<WindowState>
{
protected:
    // The parameters are set before openEditor so the window is built in that state rather than
    // updated to it later. A fatal failure here makes gtest skip the test body.
    void SetUp() override
    {
        setPlain (p.apvts, ParamIDs::syncEnabled, GetParam().sync);
        setPlain (p.apvts, ParamIDs::chaosMode, GetParam().chaosMode);
        editor = openEditor (p);
        ASSERT_NE (editor, nullptr);
    }

    // Declared before the editor, so the editor is destroyed first and never outlives the
    // processor it refers to.
    MorvaneEchoAudioProcessor p;
    std::unique_ptr<MorvaneEchoAudioProcessorEditor> editor;
};

TEST_P (EditorLayoutTest, EveryParameterHasItsControlInsideItsArea)
{
    const auto window = editor->getLocalBounds();

    // Walks the processor's parameter table rather than parameterControls, so a parameter added
    // without a row in the control table fails here.
    for (const auto& entry : ParameterTable::entries)
    {
        SCOPED_TRACE (entry.id);
        const auto* row = controlFor (entry.id);

        if (row == nullptr)
        {
            // The plate switch, reverbOn, is the only parameter allowed to have no control in the
            // window.
            EXPECT_EQ (juce::String (entry.id), ParamIDs::reverbOn) << "has no control in the window";
            continue;
        }

        auto* control = Access::child (*editor, row->control);
        ASSERT_NE (control, nullptr);

        // A two-way choice is a toggle, as a switch is; a longer one a knob.
        const auto isToggle = entry.kind == ParameterTable::Kind::toggle
                              || (entry.kind == ParameterTable::Kind::choice && entry.numChoices == 2);
        // A toggle parameter, or a choice with exactly two entries, must be a TextButton; anything
        // else must be a Slider. Since noteDivision's row points at a Slider, that choice must
        // have more than two entries.
        EXPECT_EQ (dynamic_cast<juce::TextButton*> (control) != nullptr, isToggle);
        EXPECT_EQ (dynamic_cast<juce::Slider*> (control) != nullptr, ! isToggle);

        // Containment in the window and in the area are checked separately, so the failure message
        // shows which one broke.
        EXPECT_TRUE (window.contains (control->getBounds())) << control->getBounds().toString();
        EXPECT_TRUE (areaBounds (*editor, row->area).contains (control->getBounds()))
            << control->getBounds().toString() << " outside " << areaBounds (*editor, row->area).toString();

        // A caption must sit in the same area as its control.
        if (row->caption != nullptr)
        {
            EXPECT_TRUE (areaBounds (*editor, row->area).contains (Access::child (*editor, row->caption)->getBounds()))
                << row->caption;
        }
    }
}

// Rows without a caption are skipped. The time knob's two rows check the same pair twice, which
// does no harm.
TEST_P (EditorLayoutTest, CaptionsSitCentredAboveTheirKnobsOrBelowTheirValueBoxes)
{
    for (const auto& row : parameterControls)
    {
        if (row.caption == nullptr)
            continue;

        SCOPED_TRACE (row.control);
        auto& knob = Access::slider (*editor, row.control);
        const auto knobBounds = knob.getBounds();
        const auto caption = Access::child (*editor, row.caption)->getBounds();

        // One pixel of slack allows for integer rounding when the caption and the knob differ in
        // width by an odd number.
        EXPECT_NEAR (caption.getCentreX(), knobBounds.getCentreX(), 1);
        EXPECT_FALSE (caption.intersects (knobBounds));

        // Close enough to read as the knob's name: at most 8 px away.
        if (row.captionAt == Caption::above)
        {
            // For a caption above, the gap runs from the caption's bottom to the knob's top. A
            // caption ending at y 100 passes over a knob starting at 106 and fails over one
            // starting at 109.
            EXPECT_TRUE (caption.getBottom() <= knobBounds.getY() && knobBounds.getY() - caption.getBottom() <= 8)
                << caption.toString() << " over " << knobBounds.toString();
        }
        else
        {
            // For a caption below, the gap is measured from the knob's full bounds, which already
            // include its value box below the dial.
            EXPECT_TRUE (caption.getY() >= knobBounds.getBottom() && caption.getY() - knobBounds.getBottom() <= 8)
                << caption.toString() << " under " << knobBounds.toString();
        }
    }
}

TEST_P (EditorLayoutTest, ValueBoxesSitBelowTheDialsAndShowTheirWholeText)
{
    auto& lnf = Access::lookAndFeel (*editor);

    for (const auto& row : parameterControls)
    {
        auto* knob = dynamic_cast<juce::Slider*> (Access::child (*editor, row.control));
        if (knob == nullptr)
            continue;

        SCOPED_TRACE (row.control);
        // The slider's text box child; without one the rest of this row's checks cannot run.
        auto* box = EditorTesting::valueBox (*knob);
        ASSERT_NE (box, nullptr);

        // sliderBounds is the dial's area in the knob's own coordinates, the same space as the
        // box's bounds, so the two can be compared directly.
        const auto dial = lnf.getSliderLayout (*knob).sliderBounds;
        EXPECT_FALSE (dial.isEmpty());
        EXPECT_TRUE (knob->getLocalBounds().contains (box->getBounds())) << box->getBounds().toString();
        EXPECT_GE (box->getY(), dial.getBottom()) << box->getBounds().toString() << " under " << dial.toString();
        EXPECT_TRUE (box->isVisible());
        // Checked in both opening states, so the time box must show text whether it displays a
        // division or milliseconds.
        EXPECT_FALSE (box->getText().isEmpty());
    }
}

TEST_P (EditorLayoutTest, NoTwoControlsOverlap)
{
    // Each unordered pair is compared once because j starts after i. Rectangles that only share an
    // edge do not count as intersecting, so controls may touch.
    const auto children = Access::childrenInAddOrder (*editor);

    for (size_t i = 0; i < children.size(); ++i)
        for (size_t j = i + 1; j < children.size(); ++j)
            EXPECT_FALSE (children[i].component->getBounds().intersects (children[j].component->getBounds()))
                << children[i].name << " " << children[i].component->getBounds().toString() << " and "
                << children[j].name << " " << children[j].component->getBounds().toString();

    // Besides not overlapping each other, every child must lie fully inside the window.
    for (const auto& child : children)
        EXPECT_TRUE (editor->getLocalBounds().contains (child.component->getBounds())) << child.name;
}

TEST_P (EditorLayoutTest, ToggleTextsFitWithRoomToSpare)
{
    auto& lnf = Access::lookAndFeel (*editor);

    // The chaos-mode toggle keeps the width it was laid out with whichever
    // of its two texts it shows.
    const std::pair<const char*, std::vector<juce::String>> toggles[] = {
        { "syncEnabledButton", { "Sync" } },
        { "chaosModeButton", { "Charm", "Insane" } },
        { "reverbOnDryButton", { "Rev Dry" } },
    };

    for (const auto& [name, texts] : toggles)
    {
        auto& button = Access::button (*editor, name);
        // The toggle must currently show one of the texts listed for it.
        EXPECT_TRUE (texts.end() != std::find (texts.begin(), texts.end(), button.getButtonText())) << name;

        for (const auto& text : texts)
        {
            // Every listed text is measured, including the one not on show, using the font the
            // look-and-feel picks for this button's height.
            const auto textWidth =
                MorvaneLookAndFeel::measureTextWidth (lnf.getTextButtonFont (button, button.getHeight()), text);
            // Needs at least 14 px free on each side; a 90 px button therefore fits text up to 62
            // px wide.
            EXPECT_LE (textWidth + 2 * 14, button.getWidth()) << name << " showing " << text;
        }
    }
}

// The two opening states are sync on with the chaos mode off, and sync off with the chaos mode on.
// The name generator turns them into the suffixes SyncOnCharm and SyncOffInsane.
INSTANTIATE_TEST_SUITE_P (OpeningStates,
                          EditorLayoutTest,
                          testing::Values (WindowState { 1.0f, 0.0f }, WindowState { 0.0f, 1.0f }),
                          [] (const testing::TestParamInfo<WindowState>& paramInfo)
                          {
                              return std::string (paramInfo.param.sync > 0.5f ? "SyncOn" : "SyncOff")
                                     + (paramInfo.param.chaosMode > 0.5f ? "Insane" : "Charm");
                          });

// The chaos and output knobs have empty titles, while every other knob's title matches its
// caption's text.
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

    // Every knob shares one style: rotary with both drag directions, and a 64 by 22 value box
    // below the dial.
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
TEST (EditorFrame, ChaosModeButtonStartsFromTheParameter)
{
    // Each case gives the chaos-mode value written before opening, the toggle state it must
    // produce and the text it must show.
    const std::tuple<float, bool, const char*> cases[] = { { 0.0f, false, "Charm" }, { 1.0f, true, "Insane" } };

    for (const auto& [mode, on, text] : cases)
    {
        MorvaneEchoAudioProcessor p;
        setPlain (p.apvts, ParamIDs::chaosMode, mode);
        auto editor = openEditor (p);
        auto& button = Access::button (*editor, "chaosModeButton");

        // Both the toggle state and the text must already match the parameter when the window
        // opens, without waiting for the timer.
        EXPECT_EQ (button.getToggleState(), on) << text;
        EXPECT_EQ (button.getButtonText(), text);
        EXPECT_TRUE (button.getClickingTogglesState());
    }
}

//==============================================================================
TEST (EditorFrame, DoubleClickReturnsEveryKnobToItsDefault)
{
    // Each knob's default value. The time knob's row names noteDivision because a fresh instance
    // opens with sync on.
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
        // The knob moves to its maximum, or to its minimum when the default sits at the maximum,
        // so the value always differs from the default before the double-click.
        const auto away = juce::approximatelyEqual (knob.getMaximum(), static_cast<double> (defaultValue))
                              ? knob.getMinimum()
                              : knob.getMaximum();
        knob.setValue (away, juce::sendNotificationSync);
        // Fatal, because a knob already at its default would prove nothing about the double-click.
        ASSERT_NE (getPlain (p.apvts, id), defaultValue) << name;

        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        // A two-click event at the knob's centre, built by hand and delivered straight to the
        // knob.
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
        // The slider returns to its double-click value when that is enabled, and the attached
        // parameter must follow it.
        knob.mouseDoubleClick (doubleClick);

        EXPECT_NEAR (getPlain (p.apvts, id), defaultValue, 1.0e-4f) << name;
    }

    // Checked again after the loop, so moving later knobs must not have disturbed these two
    // defaults.
    EXPECT_FLOAT_EQ (getPlain (p.apvts, ParamIDs::mix), 0.35f);
    EXPECT_FLOAT_EQ (getPlain (p.apvts, ParamIDs::width), 100.0f);
}

TEST (EditorFrame, NoControlChangesTheReverbSwitch)
{
    // The plate switch starts off, so any write to it would show as a change.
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

    // Read after the window has closed, so a write made during teardown would also be caught.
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
        // Indices both below and above 2 are stored before the window opens, so the window's
        // choice cannot simply echo the stored value.
        p.apvts.state.setProperty (MorvaneEchoAudioProcessor::themePropertyId, before, nullptr);

        {
            auto editor = openEditor (p);
            // The opened window reports theme 2 whatever index the state held.
            EXPECT_EQ (Access::themeIndex (*editor), 2);
        }

        // The state is saved after the window has closed, which shows the recorded index outlives
        // the window.
        juce::MemoryBlock block;
        p.getStateInformation (block);
        const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());

        ASSERT_TRUE (tree.isValid());
        EXPECT_EQ (tree.getType().toString(), "PARAMS");
        // The property must be stored as an int, not merely as something that converts to 2.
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

    // The background is a fixed colour, while the outline is the accent colour at alpha 0x73.
    EXPECT_EQ (combo.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xff3a0f1au);
    EXPECT_EQ (combo.findColour (juce::ComboBox::outlineColourId), accent.withAlpha (static_cast<juce::uint8> (0x73)));
    // Theme application sets its own popup colours first; the preset list's win.
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff300c15u);
    // The highlighted item uses the accent colour at alpha 0x59.
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::highlightedBackgroundColourId),
               accent.withAlpha (static_cast<juce::uint8> (0x59)));
}

//==============================================================================
TEST (EditorFrame, OpensAndClosesRepeatedlyKeepingParameterValues)
{
    // The value is set before any window exists, so each window must read it when it opens.
    MorvaneEchoAudioProcessor p;
    setPlain (p.apvts, ParamIDs::mix, 0.6f);

    for (int i = 0; i < 5; ++i)
    {
        auto editor = openEditor (p);
        // The slider holds a double, so the float 0.6 is compared with a tolerance rather than
        // exactly.
        EXPECT_NEAR (Access::slider (*editor, "mixSlider").getValue(), 0.6, 1.0e-6);
    }

    // After five windows have opened and closed, the parameter must be untouched, so neither
    // opening nor closing writes it back.
    EXPECT_FLOAT_EQ (getPlain (p.apvts, ParamIDs::mix), 0.6f);
}
} // namespace
