/*
 * Checks MorvaneLookAndFeel against fixed numbers: the knob geometry worked out from an area, the
 * split of a rotary slider into knob and value box, a button's corner radius, glow step and ring
 * alphas, the vivid accent derived from a theme, the colour table a theme fills, and the typeface
 * chosen from the installed families. Most checks are parameterised: a case struct holds the
 * inputs and the expected results, and an INSTANTIATE list gives the cases. Drawing is checked by
 * rendering into offscreen ARGB images and comparing their pixels. Each test builds its own
 * look-and-feel, so no state passes between tests.
 */
#include "ui/MorvaneLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
//==============================================================================
struct KnobCase
{
    // The area handed to knobGeometry.
    float x, y, w, h;
    // The expected centre, outer radius, radius, ring thickness and dot radius for that area.
    float cx, cy, outer, radius, ring, dot;
};

class KnobGeometryTest : public testing::TestWithParam<KnobCase>
{
};

TEST_P (KnobGeometryTest, RadiiThicknessAndCentreFollowTheShorterSide)
{
    const auto c = GetParam();
    // Position 0.5 and the angles 1 and 3 only produce a pointer angle, which this test does not
    // check.
    const auto k = MorvaneLookAndFeel::knobGeometry (c.x, c.y, c.w, c.h, 0.5f, 1.0f, 3.0f);

    EXPECT_FLOAT_EQ (k.cx, c.cx);
    EXPECT_FLOAT_EQ (k.cy, c.cy);
    EXPECT_FLOAT_EQ (k.outerRadius, c.outer);
    EXPECT_FLOAT_EQ (k.radius, c.radius);
    EXPECT_FLOAT_EQ (k.ringThickness, c.ring);
    EXPECT_FLOAT_EQ (k.dotRadius, c.dot);
}

// Across the cases, the outer radius is half the shorter side and the radius is 3 less. The ring
// is 0.14 times the outer radius, kept between 2.5 and 4, and the dot is 0.12 times it, kept
// between 3 and 6. For 176 by 150 the outer radius is 75, so 10.5 and 9 fall to 4 and 6. The
// centre is the area's middle, so the area at 10, 5 moves it from 50, 30 to 60, 35.
INSTANTIATE_TEST_SUITE_P (Areas,
                          KnobGeometryTest,
                          testing::Values (
                              // 0.14 x 10 and 0.12 x 10 are raised to their minimums.
                              KnobCase { 0, 0, 20, 20, 10, 10, 10, 7, 2.5f, 3 },
                              // Not square: sized by the height, centred on the area; 4.2 is capped.
                              KnobCase { 0, 0, 100, 60, 50, 30, 30, 27, 4, 3.6f },
                              KnobCase { 10, 5, 100, 60, 60, 35, 30, 27, 4, 3.6f },
                              // The chaos knob's area in the window: both limits at their caps.
                              KnobCase { 0, 0, 176, 150, 88, 75, 75, 72, 4, 6 }));

// At position 0.5 the angle lies halfway between the two ends: 1.2π + 0.5 × (2.8π − 1.2π) is 2π.
TEST (KnobGeometry, PointerAngleRunsFromStartToEnd)
{
    const auto start = juce::MathConstants<float>::pi * 1.2f;
    const auto end = juce::MathConstants<float>::pi * 2.8f;

    EXPECT_FLOAT_EQ (MorvaneLookAndFeel::knobGeometry (0, 0, 50, 50, 0.0f, start, end).angle, start);
    EXPECT_FLOAT_EQ (MorvaneLookAndFeel::knobGeometry (0, 0, 50, 50, 1.0f, start, end).angle, end);
    EXPECT_FLOAT_EQ (MorvaneLookAndFeel::knobGeometry (0, 0, 50, 50, 0.5f, start, end).angle,
                     juce::MathConstants<float>::twoPi);
}

//==============================================================================
struct LayoutCase
{
    // The slider's size and the value box size it is given.
    int w, h, boxW, boxH;
    // The expected knob and value box bounds within the slider.
    juce::Rectangle<int> knob, box;
};

class SliderLayoutTest : public testing::TestWithParam<LayoutCase>
{
};

TEST_P (SliderLayoutTest, KnobAboveValueBoxAtTheBottom)
{
    const auto c = GetParam();
    MorvaneLookAndFeel lnf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, c.boxW, c.boxH);
    slider.setSize (c.w, c.h);

    const auto layout = lnf.getSliderLayout (slider);
    EXPECT_EQ (layout.sliderBounds, c.knob);
    EXPECT_EQ (layout.textBoxBounds, c.box);
}

// The knob spans the full width and is h − boxH − 4 high, and the box is centred across at the
// bottom. For 80 by 100 with a 64 by 22 box, that gives a 74-high knob and a box at 8, 78. For 89
// wide, the box's x is 25 / 2 rounded down to 12.
INSTANTIATE_TEST_SUITE_P (Sizes,
                          SliderLayoutTest,
                          testing::Values (LayoutCase { 80, 100, 64, 22, { 0, 0, 80, 74 }, { 8, 78, 64, 22 } },
                                           // An odd box height starts at h - 20 and pokes one pixel past the bottom.
                                           LayoutCase { 80, 100, 64, 21, { 0, 0, 80, 75 }, { 8, 80, 64, 21 } },
                                           // A delay-row knob of the window.
                                           LayoutCase { 89, 72, 64, 22, { 0, 0, 89, 46 }, { 12, 50, 64, 22 } }));

//==============================================================================
TEST (ButtonDrawing, CornerRadiusAndGlowStepOfA24PixelButton)
{
    // A 24-pixel button's radius is half its height, but a 10-pixel one gets 8 rather than 5.
    EXPECT_FLOAT_EQ (MorvaneLookAndFeel::buttonCornerRadius (24.0f), 12.0f);
    EXPECT_FLOAT_EQ (MorvaneLookAndFeel::buttonCornerRadius (10.0f), 8.0f);
    // 0.045 x 24 = 1.08 is raised to the minimum.
    EXPECT_FLOAT_EQ (MorvaneLookAndFeel::buttonGlowStep (24.0f), 1.8f);
    // 0.045 × 60 = 2.7 is above the minimum and is kept.
    EXPECT_FLOAT_EQ (MorvaneLookAndFeel::buttonGlowStep (60.0f), 2.7f);
}

TEST (ButtonDrawing, GlowRingAlphasFadeToNothing)
{
    // One expected alpha per ring, counted from 1. The size check ties the table to
    // buttonGlowRings, so a change in the ring count stops here before the loop can index past the
    // array.
    const int expected[] = { 19, 16, 13, 10, 8, 6, 4, 3, 1, 1, 0, 0 };
    ASSERT_EQ (std::size (expected), static_cast<size_t> (MorvaneLookAndFeel::buttonGlowRings));

    for (int ring = 1; ring <= MorvaneLookAndFeel::buttonGlowRings; ++ring)
        EXPECT_EQ (MorvaneLookAndFeel::buttonGlowAlpha (ring), expected[ring - 1]) << "ring " << ring;
}

// Renders only the button's background, with no text, into a clear image. Moving the origin to 30,
// 20 puts a 64 by 24 button at 30..94 across and 20..44 down, leaving at least 20 pixels on every
// side for the glow.
juce::Image renderButton (MorvaneLookAndFeel& lnf, juce::TextButton& button, bool highlighted, bool down)
{
    // Room around the button for its glow.
    juce::Image image (juce::Image::ARGB, 120, 64, true);
    juce::Graphics g (image);
    g.setOrigin (30, 20);
    lnf.drawButtonBackground (g, button, juce::Colours::orange, highlighted, down);
    return image;
}

// Counts the pixels that differ between two images. b must be at least as large as a, which
// renderButton's fixed size ensures.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return count;
}

TEST (ButtonDrawing, PressingAnOffButtonChangesNothingAndOnlyOnButtonsGlow)
{
    MorvaneLookAndFeel lnf;
    juce::TextButton button ("Sync");
    button.setSize (64, 24);

    const auto off = renderButton (lnf, button, false, false);
    // A pressed off button draws exactly what the unpressed one draws.
    EXPECT_EQ (differingPixels (off, renderButton (lnf, button, false, true)), 0);
    // Hovering an off button adds its faint halo.
    EXPECT_GT (differingPixels (off, renderButton (lnf, button, true, false)), 0);

    // Outside the button's bounds, well clear of the 2 px border, only an
    // on button draws (its glow).
    EXPECT_EQ (off.getPixelAt (30 + 32, 20 - 6).getAlpha(), 0);
    // Turning the button on makes that same point, centred across the button and 6 pixels above
    // its top edge, no longer transparent.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (renderButton (lnf, button, false, false).getPixelAt (30 + 32, 20 - 6).getAlpha(), 0);
}

//==============================================================================
struct AccentCase
{
    // The accent given to the theme, as ARGB.
    juce::uint32 accent;
    // The saturation and brightness that vividAccent is expected to return.
    float saturation, brightness;
};

class VividAccentTest : public testing::TestWithParam<AccentCase>
{
};

TEST_P (VividAccentTest, SaturationAndBrightnessAreRaisedAndLimited)
{
    const auto c = GetParam();
    MorvaneLookAndFeel lnf;
    // Theme 2 with its accent swapped, so only the accent differs between cases.
    auto theme = Colors::themeForIndex (2);
    theme.accent = juce::Colour (c.accent);
    lnf.applyTheme (theme);

    const auto vivid = lnf.vividAccent();
    // Tolerances cover the 8-bit rounding of the result's channels.
    EXPECT_NEAR (vivid.getSaturation(), c.saturation, 0.01f);
    EXPECT_NEAR (vivid.getBrightness(), c.brightness, 0.004f);
    EXPECT_EQ (vivid.getAlpha(), juce::Colour (c.accent).getAlpha());

    // Hue runs from 0 to 1 and wraps, so subtracting the nearest whole number maps the difference
    // into −0.5..0.5. A shift from 0.02 to 0.98 therefore reads as −0.04 rather than 0.96.
    auto hueShift = vivid.getHue() - juce::Colour (c.accent).getHue();
    hueShift -= std::round (hueShift);
    EXPECT_NEAR (hueShift, -0.045f, 0.006f);
}

// Saturation rises by 0.22 and brightness by 0.06, each limited to 1. For 0xff1010f0, saturation
// 224 / 240 and brightness 240 / 255 both pass 1 once raised.
INSTANTIATE_TEST_SUITE_P (Accents,
                          VividAccentTest,
                          testing::Values (
                              // Theme 2's pink: saturation 191/255 + 0.22, brightness limited to 1.
                              AccentCase { 0xffff4090, 191.0f / 255.0f + 0.22f, 1.0f },
                              // Saturation above 0.78 and brightness above 0.94: both limited.
                              AccentCase { 0xff1010f0, 1.0f, 1.0f },
                              // A muted mid colour: both raised, neither limited.
                              AccentCase { 0xff806060, 32.0f / 128.0f + 0.22f, 128.0f / 255.0f + 0.06f }));

TEST (VividAccent, ABlackAccentBecomesADarkGrey)
{
    MorvaneLookAndFeel lnf;
    auto theme = Colors::themeForIndex (2);
    theme.accent = juce::Colours::black;
    lnf.applyTheme (theme);

    // Saturation 0.22 is asked for, but a colour's saturation goes through
    // its RGB form and black has none to keep, so only the brightness of
    // 0.06 (15 of 255) survives.
    EXPECT_EQ (lnf.vividAccent().getARGB(), 0xff0f0f0fu);
}

//==============================================================================
TEST (ThemePalette, ApplyThemeFillsTheColourTableAndTheLatestThemeWins)
{
    // A default Theme first, then theme 2 twice: the table must show theme 2 alone, and applying
    // it a second time must change nothing.
    MorvaneLookAndFeel lnf;
    lnf.applyTheme (Colors::Theme {});
    lnf.applyTheme (Colors::themeForIndex (2));
    lnf.applyTheme (Colors::themeForIndex (2));

    // Each colour id with the ARGB expected after theme 2. The highlight is the accent at alpha
    // 0x4c.
    const std::pair<int, juce::uint32> expected[] = {
        { juce::PopupMenu::textColourId, 0xfffcf2f6 },
        { juce::PopupMenu::backgroundColourId, 0xff541626 },
        { juce::Slider::textBoxTextColourId, 0xfffcf2f6 },
        { juce::TextEditor::textColourId, 0xfffcf2f6 },
        { juce::TextEditor::backgroundColourId, 0xeb260c16 },
        { juce::TextEditor::outlineColourId, 0x8cff78aa },
        { juce::TextEditor::highlightedTextColourId, 0xfffcf2f6 },
        { juce::TextEditor::highlightColourId, 0x4cff4090 },
        { juce::CaretComponent::caretColourId, 0xfffcf2f6 },
    };

    for (const auto& [id, argb] : expected)
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb) << "colour id 0x" << std::hex << id;

    // The theme's own fields are kept as well as the colour table entries.
    EXPECT_EQ (lnf.theme.background.getARGB(), 0xff461220u);
    EXPECT_EQ (lnf.theme.shadow.getARGB(), 0x3d000000u);
}

TEST (ThemePalette, ANewLookAndFeelAlreadyShowsTheme2)
{
    // The constructor applies theme 2 itself; no applyTheme call is made here.
    MorvaneLookAndFeel lnf;
    EXPECT_EQ (lnf.theme.accent.getARGB(), 0xffff4090u);
    EXPECT_EQ (lnf.findColour (juce::TextEditor::highlightColourId).getARGB(), 0x4cff4090u);
}

//==============================================================================
struct FontCase
{
    // The installed family names, separated by semicolons.
    const char* installed;
    const char* chosen; // nullptr: the toolkit's default sans-serif
};

class FontChoiceTest : public testing::TestWithParam<FontCase>
{
};

TEST_P (FontChoiceTest, DesignedFacesFirstThenCommonSansSerifs)
{
    const auto c = GetParam();
    // An empty string gives an empty list, which must fall back to the default.
    const auto installed = juce::StringArray::fromTokens (c.installed, ";", {});
    const auto expected = c.chosen != nullptr ? juce::String (c.chosen) : juce::Font::getDefaultSansSerifFontName();

    EXPECT_EQ (MorvaneLookAndFeel::chooseTypefaceFamily (installed), expected);
}

// The cases give the order SF Pro Text, then Hiragino Sans, then Noto Sans ahead of DejaVu Sans
// and Liberation Sans. A family matched regardless of case comes back as installed, and with none
// of them present the toolkit's default sans-serif name is returned.
INSTANTIATE_TEST_SUITE_P (Systems,
                          FontChoiceTest,
                          testing::Values (FontCase { "DejaVu Sans;Hiragino Sans;SF Pro Text", "SF Pro Text" },
                                           FontCase { "DejaVu Sans;Hiragino Sans", "Hiragino Sans" },
                                           FontCase { "DejaVu Sans;Liberation Sans;Noto Sans", "Noto Sans" },
                                           FontCase { "Nimbus Roman;DejaVu Sans", "DejaVu Sans" },
                                           // fontconfig spellings vary in case; the installed one is used.
                                           FontCase { "dejavu sans", "dejavu sans" },
                                           FontCase { "Nimbus Roman;Z003", nullptr },
                                           FontCase { "", nullptr }));

TEST (Fonts, UiFontUsesTheChosenFamilyOnThisSystem)
{
    // The expected family is whatever this machine has installed, so the test holds on any system
    // as long as uiFont uses the same choice.
    const auto family = MorvaneLookAndFeel::chooseTypefaceFamily (juce::Font::findAllTypefaceNames());

    const auto plain = MorvaneLookAndFeel::uiFont (13.0f, false);
    EXPECT_EQ (plain.getTypefaceName(), family);
    EXPECT_FLOAT_EQ (plain.getHeight(), 13.0f);
    EXPECT_FALSE (plain.isBold());

    const auto bold = MorvaneLookAndFeel::uiFont (16.0f, true);
    EXPECT_EQ (bold.getTypefaceName(), family);
    EXPECT_TRUE (bold.isBold());

    // Button text: 0.55 x height, kept between 12 and 20.
    MorvaneLookAndFeel lnf;
    juce::TextButton button;
    // 0.55 × 10 = 5.5 is raised to 12, 0.55 × 30 = 16.5 is kept, and 0.55 × 50 = 27.5 is cut to
    // 20.
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, 10).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, 30).getHeight(), 16.5f);
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, 50).getHeight(), 20.0f);
    EXPECT_TRUE (lnf.getTextButtonFont (button, 22).isBold());
}
} // namespace
