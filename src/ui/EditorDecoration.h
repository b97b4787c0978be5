#pragma once

#include <juce_graphics/juce_graphics.h>

/** The window's painted decoration: the geometry of the header artwork, the
    panel frames, the sparkle layer and the touch glow, as pure functions of
    sizes, plus the routines that draw them. The editor only decides when. */
namespace EditorDecoration
{
/** Where the logo and the title artwork are fitted into the header. A box
    is empty when its image is missing. */
struct HeaderBoxes
{
    juce::Rectangle<int> logo, title;
};

HeaderBoxes headerBoxes (juce::Rectangle<int> header, const juce::Image& logo, const juce::Image& title);

/** The two panels behind the control groups of a window of this size: the
    upper one across the window, framing the delay group, and the lower-right
    one framing the reverb group. They start below the header. */
struct Panels
{
    juce::Rectangle<int> upper, lowerRight;
};

Panels panels (int windowWidth, int windowHeight, int headerHeight);

/** The rectangle a panel's frame is stroked from: the panel moved in by 2. */
juce::Rectangle<int> frameArea (juce::Rectangle<int> panel);

/** Strokes a panel's glowing frame in the accent colour. */
void drawPanelFrame (juce::Graphics&, juce::Rectangle<int> panel, juce::Colour accent);

/** Size, random seed and primitive counts of the sparkle layer. The counts
    grow with the area but are capped, and a small area still gets a
    minimum so the layer never looks empty. */
struct GlitterRecipe
{
    int width = 1, height = 1;
    int dust = 0, dots = 0, stars = 0, tints = 0;
    juce::uint32 seed = 0;
};

/** The recipe for an area of a window; only the area's size is used. The
    seed depends on the window size alone, so rebuilding for an unchanged
    size gives the same picture. */
GlitterRecipe glitterRecipe (juce::Rectangle<int> area, int windowWidth, int windowHeight);

/** Draws the sparkle layer of a recipe into a new transparent image. */
juce::Image renderGlitter (const GlitterRecipe&, juce::Colour accent);

/** The square lit around a touched control's area, grown by margin and
    centred on the area. */
juce::Rectangle<int> touchGlowSquare (juce::Rectangle<int> area, int margin);

/** Level factor applied by each timer tick while a touch glow fades. */
inline constexpr float touchGlowDecay = 0.88f;

/** Below this level a fading touch glow is switched off. */
inline constexpr float touchGlowCutoff = 0.05f;

/** Draws the touch glow, a soft disc and a ring, at the given level. */
void paintTouchGlow (juce::Graphics&, juce::Rectangle<int> square, float level, juce::Colour accent);
} // namespace EditorDecoration
