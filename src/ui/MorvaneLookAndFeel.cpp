/*
 * Draws the plug-in's rotary knobs, pill toggle buttons, labels, slider value boxes and
 * text-editor outlines. Most of its fonts come from one system family that is picked once per
 * process. applyTheme stores the theme record and writes toolkit colour IDs for what the base
 * class draws. The draw methods read `theme` and the accents made from it on every paint, so a new
 * theme shows on the next repaint. Sizes and glow values come from static helpers that need no
 * Graphics context. Anonymous-namespace helpers compute HSB from the 8-bit channels and turn
 * centre-and-radius shapes into box calls.
 */
#include "MorvaneLookAndFeel.h"

#include <cmath>

namespace
{
using Colors::withAlphaByte;

// The Font constructor differs by JUCE major version: 8 and later take a FontOptions, older
// versions take the height and style flags directly.
juce::Font makePlainFont (float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, juce::Font::plain));
#else
    return juce::Font (height, juce::Font::plain);
#endif
}

// The largest and smallest of a colour's red, green and blue bytes, which give the HSB saturation
// and brightness.
struct ChannelRange
{
    int max = 0, min = 0;
};

ChannelRange channelRange (juce::Colour c) noexcept
{
    const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    return { juce::jmax (r, g, b), juce::jmin (r, g, b) };
}

/** HSB saturation from the 8-bit channels, 0 for black. */
float saturationOf (juce::Colour c) noexcept
{
    const auto range = channelRange (c);
    // For example (200, 100, 50) has max 200 and min 50, so (200 - 50) / 200 = 0.75. A max of 0
    // returns early so the division never runs on zero.
    return range.max == 0 ? 0.0f : static_cast<float> (range.max - range.min) / static_cast<float> (range.max);
}

/** HSB brightness from the 8-bit channels. */
float brightnessOf (juce::Colour c) noexcept { return static_cast<float> (channelRange (c).max) / 255.0f; }

/** The toolkit's conversion of a 0..1 alpha to a byte. */
juce::uint8 alphaByte (float alpha) noexcept
{
    // Out-of-range alphas are clamped before scaling; for example 0.09 becomes 0.09 * 255 = 22.95,
    // which rounds to 23.
    if (alpha <= 0.0f)
        return 0;

    if (alpha >= 1.0f)
        return 255;

    return static_cast<juce::uint8> (juce::roundToInt (alpha * 255.0f));
}

void strokeRoundedBox (juce::Graphics& g, float x, float y, float w, float h, float corner, float thickness)
{
    // Width and height are clamped to zero, so a component narrower than its inset is never handed
    // a negative size.
    g.drawRoundedRectangle (x, y, juce::jmax (w, 0.0f), juce::jmax (h, 0.0f), corner, thickness);
}

void fillCircle (juce::Graphics& g, float cx, float cy, float radius)
{
    // Turns a centre and radius into the bounding box that fillEllipse expects; strokeCircle below
    // does the same for an outline.
    g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}

void strokeCircle (juce::Graphics& g, float cx, float cy, float radius, float thickness)
{
    g.drawEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, thickness);
}
} // namespace

//==============================================================================
MorvaneLookAndFeel::MorvaneLookAndFeel() : textBoxFont (makePlainFont (14.0f).withTypefaceStyle ("Medium"))
{
    // Fills the colour table before any component is drawn with this look-and-feel.
    applyTheme (Colors::themeForIndex (Colors::defaultThemeIndex));
}

MorvaneLookAndFeel::~MorvaneLookAndFeel() = default;

void MorvaneLookAndFeel::applyTheme (const Colors::Theme& newTheme)
{
    // Stored by value; the draw methods read this copy each time they paint.
    theme = newTheme;

    setColour (juce::PopupMenu::textColourId, theme.text);
    setColour (juce::PopupMenu::backgroundColourId, theme.panel);
    setColour (juce::Slider::textBoxTextColourId, theme.textBoxText);
    setColour (juce::TextEditor::textColourId, theme.textBoxText);
    setColour (juce::TextEditor::backgroundColourId, theme.textBoxBackground);
    setColour (juce::TextEditor::outlineColourId, theme.textBoxOutline);
    setColour (juce::TextEditor::highlightedTextColourId, theme.text);
    // The text selection colour is the theme accent at alpha 0x4c, so the selected text stays
    // readable through it.
    setColour (juce::TextEditor::highlightColourId, withAlphaByte (theme.accent, 0x4c));
    setColour (juce::CaretComponent::caretColourId, theme.textBoxText);
}

// Rotates the hue by -0.045 of a full turn, then adds 0.22 to saturation and 0.06 to brightness.
// drawButtonBackground boosts by its own smaller amounts instead.
juce::Colour MorvaneLookAndFeel::vividAccent() const { return boostAccent (theme.accent, -0.045f, 0.22f, 0.06f); }

juce::Colour MorvaneLookAndFeel::boostAccent (juce::Colour accent,
                                              float hueRotation,
                                              float saturationBoost,
                                              float brightnessBoost) noexcept
{
    // Saturation and brightness come from the 8-bit channels, then each is raised and capped at 1.
    // For example s 0.75 and v 0.6 become 0.97 and 0.66 under vividAccent's boosts.
    const auto s = saturationOf (accent);
    const auto v = brightnessOf (accent);

    return accent.withRotatedHue (hueRotation)
        .withSaturation (juce::jmin (1.0f, s + saturationBoost))
        .withBrightness (juce::jmin (1.0f, v + brightnessBoost));
}

//==============================================================================
juce::String MorvaneLookAndFeel::chooseTypefaceFamily (const juce::StringArray& installed)
{
    // The designed faces first. On Linux they are almost never present, so
    // the list goes on with faces that share their clean, even look and are
    // shipped by common desktops, before the heavier and wider DejaVu Sans
    // that nearly every Debian system has.
    static const char* const families[] = { "SF Pro Text", "Hiragino Sans", "Segoe UI",        "Inter",
                                            "Noto Sans",   "Cantarell",     "Ubuntu",          "Roboto",
                                            "Open Sans",   "Source Sans 3", "Liberation Sans", "DejaVu Sans",
                                            "Arial",       "Helvetica" };

    // The families are tried in list order, and the first one installed wins. The match ignores
    // case, and the system's own spelling of the name is returned.
    for (const auto* family : families)
    {
        const auto index = installed.indexOf (family, true);

        if (index >= 0)
            return installed[index];
    }

    // Reached only when no listed family is installed.
    return juce::Font::getDefaultSansSerifFontName();
}

juce::Font MorvaneLookAndFeel::uiFont (float height, bool bold)
{
    // Asking the system for its families scans the font folders, so it is
    // done once per process; every later call only copies the answer.
    static const juce::String family = chooseTypefaceFamily (juce::Font::findAllTypefaceNames());

    auto font = makePlainFont (height);
    // Every font shares the family chosen once above; only the height and the bold flag vary
    // between calls.
    font.setTypefaceName (family);

    // OR-ing keeps any style flags already set, adding bold rather than replacing them.
    if (bold)
        font.setStyleFlags (font.getStyleFlags() | juce::Font::bold);

    return font;
}

int MorvaneLookAndFeel::measureTextWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 measures through GlyphArrangement; older versions ask the font for a float width.
    const auto width = juce::GlyphArrangement::getStringWidth (font, text);
#else
    const auto width = font.getStringWidthFloat (text);
#endif
    // Rounds up, so 35.2 px reports 36 and a box sized from this is never narrower than its text.
    return static_cast<int> (std::ceil (width));
}

//==============================================================================
MorvaneLookAndFeel::KnobGeometry MorvaneLookAndFeel::knobGeometry (float x,
                                                                   float y,
                                                                   float width,
                                                                   float height,
                                                                   float sliderPos,
                                                                   float rotaryStartAngle,
                                                                   float rotaryEndAngle) noexcept
{
    KnobGeometry k;
    k.cx = x + width / 2.0f;
    k.cy = y + height / 2.0f;
    // With width 89 and height 72: outerRadius 36, radius 33, ringThickness = clamp(0.14 * 36 =
    // 5.04) = 4, dotRadius = clamp(0.12 * 36 = 4.32) = 4.32.
    k.outerRadius = juce::jmin (width, height) / 2.0f;
    // The 3 px inset leaves room outside the track for the halo rings, which reach at most r + 2.5
    // = R - 0.5.
    k.radius = k.outerRadius - 3.0f;
    // Linear in sliderPos: 0 gives the start angle, 1 gives the end angle, and 0.5 gives the
    // midpoint.
    k.angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    k.ringThickness = juce::jlimit (2.5f, 4.0f, 0.14f * k.outerRadius);
    k.dotRadius = juce::jlimit (3.0f, 6.0f, 0.12f * k.outerRadius);
    return k;
}

float MorvaneLookAndFeel::buttonCornerRadius (float buttonHeight) noexcept
{
    // Half the height makes a pill shape, with a floor of 8. For example h 22 gives 11, and h 12
    // gives 8.
    return juce::jmax (0.5f * buttonHeight, 8.0f);
}

float MorvaneLookAndFeel::buttonGlowStep (float buttonHeight) noexcept
{
    // For example h 22 gives 0.99, so the 1.8 floor applies; rings only spread wider on buttons
    // taller than 40 px.
    return juce::jmax (0.045f * buttonHeight, 1.8f);
}

juce::uint8 MorvaneLookAndFeel::buttonGlowAlpha (int ring) noexcept
{
    // The fade is squared, so the rings thin out quadratically. Ring 1: 0.3 * (1 - 1/12) = 0.275,
    // squared 0.0756, byte 19; ring 12 reaches 0.
    const auto fade = 0.3f * (1.0f - static_cast<float> (ring) / static_cast<float> (buttonGlowRings));
    return alphaByte (fade * fade);
}

//==============================================================================
void MorvaneLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                           int x,
                                           int y,
                                           int width,
                                           int height,
                                           float sliderPos,
                                           float rotaryStartAngle,
                                           float rotaryEndAngle,
                                           juce::Slider&)
{
    const auto k = knobGeometry (static_cast<float> (x),
                                 static_cast<float> (y),
                                 static_cast<float> (width),
                                 static_cast<float> (height),
                                 sliderPos,
                                 rotaryStartAngle,
                                 rotaryEndAngle);
    const auto cx = k.cx, cy = k.cy, R = k.outerRadius, r = k.radius, t = k.ringThickness;

    const auto accent = vividAccent();
    const auto knobTop = theme.background.brighter (0.2f);
    const auto knobBottom = theme.background.darker (0.25f);

    // A dark disc shifted 1 px down gives the knob a drop shadow.
    g.setColour (withAlphaByte (juce::Colours::black, 0x66));
    fillCircle (g, cx, cy + 1.0f, R - 1.0f);

    // The body is lighter above the centre and darker below, which reads as light from the top.
    g.setGradientFill (juce::ColourGradient (knobTop, cx, cy - 0.4f * r, knobBottom, cx, cy + 0.7f * r, false));
    fillCircle (g, cx, cy, r - 1.0f);

    g.setColour (accent.withMultipliedAlpha (0.2f));
    // The full track ring is drawn faintly, so the range still shows where the value arc does not
    // reach.
    strokeCircle (g, cx, cy, r, t);

    juce::Path valueArc;
    // The arc runs from the start angle to the current value, so its length follows sliderPos.
    valueArc.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, k.angle, true);

    if (! valueArc.isEmpty())
    {
        g.setColour (accent);
        g.strokePath (valueArc, juce::PathStrokeType (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Three 1 px rings at r, r + 1 and r + 2 with falling alpha soften the ring's outer edge.
    const int haloAlphas[] = { 0x40, 0x30, 0x21 };

    for (int i = 0; i < 3; ++i)
    {
        g.setColour (withAlphaByte (accent, haloAlphas[i]));
        strokeCircle (g, cx, cy, r + static_cast<float> (i), 1.0f);
    }

    // The dot sits 0.7 t inside the track radius. Angles run clockwise from twelve o'clock, so x
    // uses sin and y subtracts cos; angle 0 puts the dot straight above the centre.
    const auto pointerDistance = r - 0.7f * t;
    const auto dotX = cx + pointerDistance * std::sin (k.angle);
    const auto dotY = cy - pointerDistance * std::cos (k.angle);

    g.setColour (withAlphaByte (accent, 0xe6));
    fillCircle (g, dotX, dotY, k.dotRadius);
    g.setColour (withAlphaByte (juce::Colours::white, 0x40));
    strokeCircle (g, dotX, dotY, k.dotRadius + 1.0f, 1.0f);

    // A faint white gloss fades out by the centre and covers the upper half-ellipse of the knob
    // face.
    g.setGradientFill (juce::ColourGradient (
        withAlphaByte (juce::Colours::white, 0x1a), cx, cy - 0.9f * r, juce::Colours::transparentBlack, cx, cy, false));
    g.fillEllipse (cx - r + 2.0f, cy - r + 2.0f, 2.0f * r - 4.0f, r);
}

//==============================================================================
void MorvaneLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                               juce::Button& button,
                                               const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    const auto on = button.getToggleState();
    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());
    const auto corner = buttonCornerRadius (h);

    // Uses slightly milder boosts than vividAccent, so button glows sit a little apart from the
    // knobs.
    const auto accent = boostAccent (theme.accent, -0.035f, 0.18f, 0.06f);

    // An off button is the accent at 40 % brightness with saturation reduced by 0.15 but kept at
    // least 0.65. For example s 0.9 gives 0.75, and s 0.5 gives 0.65.
    const auto dimmed = accent.withMultipliedBrightness (0.4f);
    const auto accentSaturation = channelRange (accent).max == 0 ? -0.15f : saturationOf (accent) - 0.15f;
    const auto offColour = dimmed.withSaturation (juce::jmax (accentSaturation, 0.65f));

    const auto base = on ? accent : offColour;

    juce::Colour fill;

    // An on button brightens slightly at rest (1.02), more when hovered (1.08), and dims when
    // pressed (0.95).
    if (on)
        fill = base.withMultipliedBrightness (shouldDrawButtonAsDown          ? 0.95f
                                              : shouldDrawButtonAsHighlighted ? 1.08f
                                                                              : 1.02f);
    else
        fill = shouldDrawButtonAsHighlighted ? base.brighter (0.06f) : base;

    // The fill is forced opaque, so whatever lies behind the button never shows through.
    g.setColour (fill.withAlpha (static_cast<juce::uint8> (0xff)));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    // The border is fully opaque when on and alpha 0x8c when off; the half-pixel inset keeps the 2
    // px stroke inside the rounded shape.
    g.setColour (withAlphaByte (base, on ? 0xff : 0x8c));
    strokeRoundedBox (g, 0.5f, 0.5f, w - 1.0f, h - 1.0f, corner - 0.5f, 2.0f);

    if (on)
    {
        const auto step = buttonGlowStep (h);

        // Each ring sits one step further out, with corners grown to match, and buttonGlowAlpha
        // makes it fainter as i rises.
        for (int i = 1; i <= buttonGlowRings; ++i)
        {
            const auto grow = static_cast<float> (i) * step;
            g.setColour (accent.withAlpha (buttonGlowAlpha (i)));
            strokeRoundedBox (g, -grow, -grow, w + 2.0f * grow, h + 2.0f * grow, corner + grow, 2.0f);
        }

        g.setColour (withAlphaByte (accent, 0x59));
        strokeRoundedBox (g, 0.75f, 0.75f, w - 1.5f, h - 1.5f, corner - 0.75f, 2.0f);
    }
    else if (shouldDrawButtonAsHighlighted)
    {
        // An off button that is hovered gets two very faint rings 1.2 px and 2.4 px outside it
        // instead of the full glow.
        g.setColour (withAlphaByte (accent, 0x11));
        strokeRoundedBox (g, -1.2f, -1.2f, w + 2.4f, h + 2.4f, corner + 1.2f, 1.5f);
        g.setColour (withAlphaByte (accent, 0x08));
        strokeRoundedBox (g, -2.4f, -2.4f, w + 4.8f, h + 4.8f, corner + 2.4f, 1.5f);
    }
}

juce::Font MorvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The height is 0.55 of the button, limited to 12..20. For example h 22 gives 12.1 and h 28
    // gives 15.4.
    return uiFont (juce::jlimit (12.0f, 20.0f, 0.55f * static_cast<float> (buttonHeight)), true);
}

void MorvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The text is full white when on and alpha 0xbf when off; drawFittedText keeps it on one line.
    g.setColour (button.getToggleState() ? juce::Colours::white : withAlphaByte (juce::Colours::white, 0xbf));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawFittedText (
        button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred, 1);
}

juce::Font MorvaneLookAndFeel::getAlertWindowTitleFont() { return uiFont (16.0f, true); }
juce::Font MorvaneLookAndFeel::getAlertWindowMessageFont() { return uiFont (13.0f, false); }

//==============================================================================
void MorvaneLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A focused editor gets a 2 px accent outline. Otherwise the outline is 1 px black, at half
    // alpha when the editor is disabled.
    float thickness = 1.0f;

    if (editor.hasKeyboardFocus (true))
    {
        g.setColour (withAlphaByte (theme.accent, 0xf2));
        thickness = 2.0f;
    }
    else
    {
        g.setColour (withAlphaByte (juce::Colours::black, editor.isEnabled() ? 0xff : 0x80));
    }

    strokeRoundedBox (
        g, 0.5f, 0.5f, static_cast<float> (width) - 1.0f, static_cast<float> (height) - 1.0f, 4.0f, thickness);
}

juce::Font MorvaneLookAndFeel::getPopupMenuFont() { return uiFont (13.0f, false); }
juce::Font MorvaneLookAndFeel::getComboBoxFont (juce::ComboBox&) { return uiFont (13.0f, false); }

//==============================================================================
void MorvaneLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Uses a fixed 13.5 px font, always centred on one line, whatever the label's own font and
    // justification are set to.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    g.setFont (uiFont (13.5f, false));
    g.setColour (label.findColour (juce::Label::textColourId));
    g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), juce::Justification::centred, 1);
}

juce::Font MorvaneLookAndFeel::getLabelFont (juce::Label&) { return uiFont (13.0f, false); }

// The order is top, left, bottom, right: 2 px vertical and 8 px horizontal padding.
juce::BorderSize<int> MorvaneLookAndFeel::getLabelBorderSize (juce::Label&) { return { 2, 8, 2, 8 }; }

//==============================================================================
juce::Label* MorvaneLookAndFeel::createSliderTextBox (juce::Slider&)
{
    // Returned as a raw pointer for the slider to keep.
    auto* box = new juce::Label();
    box->setJustificationType (juce::Justification::centred);
    // Editing starts on a single or double click, and losing focus keeps the typed text instead of
    // discarding it.
    box->setEditable (true, true, false);

    const auto text = withAlphaByte (juce::Colours::white, 0xf0);
    // These colours are fixed and not taken from the theme, so applyTheme leaves value boxes
    // unchanged.
    const juce::Colour background (0xe6201419);
    const juce::Colour outline (0xff4d2c39);

    box->setColour (juce::Label::textColourId, text);
    box->setColour (juce::Label::textWhenEditingColourId, text);
    box->setColour (juce::Label::backgroundColourId, background);
    box->setColour (juce::Label::backgroundWhenEditingColourId, background);
    box->setColour (juce::Label::outlineColourId, outline);
    box->setColour (juce::Label::outlineWhenEditingColourId, outline);

    // textBoxFont is the Medium-style font made once in the constructor, here set to 13 px.
    box->setFont (textBoxFont.withHeight (13.0f));
    return box;
}

juce::Font MorvaneLookAndFeel::getSliderPopupFont (juce::Slider&) { return uiFont (13.0f, true); }

juce::Slider::SliderLayout MorvaneLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto w = slider.getWidth();
    const auto h = slider.getHeight();
    const auto boxWidth = slider.getTextBoxWidth();
    const auto boxHeight = slider.getTextBoxHeight();

    juce::Slider::SliderLayout layout;
    // The knob takes the height left after the text box plus 4 px, floored at zero by jmin. For
    // example w 89, h 72 and a 64 x 22 box give sliderBounds 0, 0, 89, 46.
    layout.sliderBounds = { 0, 0, w, h - juce::jmin (h, boxHeight + 4) };
    // The box is centred horizontally and sits at the bottom. In that example x = 44 - 32 = 12 and
    // y = 72 - 2 * 11 = 50.
    layout.textBoxBounds = { w / 2 - boxWidth / 2, h - 2 * (boxHeight / 2), boxWidth, boxHeight };
    return layout;
}
