#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Colors
{
/** A colour with its alpha given as a byte, 0..255, the way the drawing
    code states its translucent shades: the byte is kept exactly rather than
    going through a 0..1 float. */
inline juce::Colour withAlphaByte (juce::Colour c, int alpha) noexcept
{
    return c.withAlpha (static_cast<juce::uint8> (alpha));
}

/** Every colour of the window that is not a fixed constant of one drawing
    routine. A fresh record holds neutral dark defaults; the window always
    runs with theme 2 (themeForIndex). Several fields have no reader yet:
    they keep the palette complete for drawing that may come later. */
struct Theme
{
    juce::Colour background { 0xff000000 };
    juce::Colour panel { 0xff111113 };
    juce::Colour border { 0x14ffffff };
    juce::Colour text { 0xffffffff };
    juce::Colour textDim { 0xccffffff };
    juce::Colour accent { 0xffff479e };
    juce::Colour accentSoft { 0x29ff479e };
    juce::Colour surface { 0xff26262a };
    juce::Colour surfaceLight { 0xff3a3a40 };
    juce::Colour textBoxBackground { 0xff1a1a1d };
    juce::Colour textBoxOutline { 0x4033ffbb };
    juce::Colour textBoxText { 0xffffffff };
    juce::Colour surfaceAlt { 0xff1c1c20 };
    juce::Colour accentAlt { 0xffffa500 };
    juce::Colour shadow { 0x90000000 };
};

/** The index of the one theme that exists: the wine-red theme with pink
    accents. It is also the value the window records in the plug-in state. */
inline constexpr int defaultThemeIndex = 2;

/** The theme for an index. Only index 2 is defined; any other index gives
    theme 2 as well, so a stored or mistyped index can never leave the
    window without colours. */
inline Theme themeForIndex (int /*index*/)
{
    Theme t;
    t.background = juce::Colour (0xff461220);
    t.panel = juce::Colour (0xff541626);
    t.border = juce::Colour (0x38ff78aa);
    t.text = juce::Colour (0xfffcf2f6);
    t.textDim = juce::Colour (0xbffcf2f6);
    t.accent = juce::Colour (0xffff4090);
    t.accentSoft = juce::Colour (0x42ff4090);
    t.surface = juce::Colour (0xff2e121c);
    t.surfaceLight = juce::Colour (0xff843c5c);
    t.textBoxBackground = juce::Colour (0xeb260c16);
    t.textBoxOutline = juce::Colour (0x8cff78aa);
    t.textBoxText = juce::Colour (0xfffcf2f6);
    t.surfaceAlt = juce::Colour (0xe6f06ea0);
    t.accentAlt = juce::Colour (0xffff5ca8);
    t.shadow = withAlphaByte (juce::Colours::black, 0x3d);
    return t;
}
} // namespace Colors
