#pragma once

#include "Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in's look-and-feel: owns the colour theme, makes every font and
    draws knobs, buttons, labels, value boxes and text-editor outlines. What
    it does not override is drawn by LookAndFeel_V4 with the colours that
    applyTheme puts into the colour table. */
class MorvaneLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    MorvaneLookAndFeel();
    ~MorvaneLookAndFeel() override;

    //==============================================================================
    /** Installs a theme: keeps the record and writes the toolkit colours that
        the base class draws with. */
    void applyTheme (const Colors::Theme& newTheme);

    /** The single, more saturated accent that knobs, panel frames, sparkles
        and the preset list share. */
    juce::Colour vividAccent() const;

    /** A font of the family chosen by chooseTypefaceFamily, plain or bold. */
    static juce::Font uiFont (float height, bool bold);

    /** The family every uiFont uses: "SF Pro Text" when installed, else
        "Hiragino Sans" when installed, else the first installed family of
        a list of well-made UI sans-serifs common on Linux and Windows, else
        the toolkit's default sans-serif. `installed` is the list of family
        names on the system; uiFont asks the system once and keeps the
        answer, so no font scan happens per call. */
    static juce::String chooseTypefaceFamily (const juce::StringArray& installed);

    /** Width of a string in a font, rounded up to whole pixels. */
    static int measureTextWidth (const juce::Font& font, const juce::String& text);

    //==============================================================================
    /** Everything drawRotarySlider derives from its arguments. */
    struct KnobGeometry
    {
        float cx = 0.0f, cy = 0.0f; ///< centre of the knob area
        float outerRadius = 0.0f; ///< R: half the shorter side
        float radius = 0.0f; ///< r: the track ring's radius
        float ringThickness = 0.0f; ///< t
        float dotRadius = 0.0f; ///< d: the pointer dot
        float angle = 0.0f; ///< pointer angle, radians clockwise from twelve o'clock
    };

    static KnobGeometry knobGeometry (float x,
                                      float y,
                                      float width,
                                      float height,
                                      float sliderPos,
                                      float rotaryStartAngle,
                                      float rotaryEndAngle) noexcept;

    /** Corner radius of a pill button of this height. */
    static float buttonCornerRadius (float buttonHeight) noexcept;

    /** Distance between the outer glow rings of an on button of this height. */
    static float buttonGlowStep (float buttonHeight) noexcept;

    /** Number of rings in an on button's outer glow. */
    static constexpr int buttonGlowRings = 12;

    /** Alpha byte of outer glow ring 1..buttonGlowRings; it fades out quadratically. */
    static juce::uint8 buttonGlowAlpha (int ring) noexcept;

    /** An accent made more vivid: hue rotated, saturation and brightness
        raised by the given amounts (each limited to 1). */
    static juce::Colour
        boostAccent (juce::Colour accent, float hueRotation, float saturationBoost, float brightnessBoost) noexcept;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&,
                         juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::BorderSize<int> getLabelBorderSize (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    //==============================================================================
    Colors::Theme theme;

    /** The value boxes' font; made once because a styled font lookup is not
        free and every slider asks for it. */
    juce::Font textBoxFont;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneLookAndFeel)
};
