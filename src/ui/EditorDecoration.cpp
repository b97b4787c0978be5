/*
 * Computes the header, panel, sparkle and glow geometry from plain sizes and draws each with a
 * juce::Graphics, keeping no state between calls. headerBoxes fits the logo and then the title
 * from left to right, and panels splits the window below the header. frameArea feeds
 * drawPanelFrame, glitterRecipe feeds renderGlitter, and touchGlowSquare gives the square that
 * paintTouchGlow fills. The same inputs give the same rectangles and, through the seeded
 * juce::Random, the same sparkle pixels.
 */
#include "EditorDecoration.h"

#include "Theme.h"

#include <cmath>

namespace EditorDecoration
{
namespace
{
    using Colors::withAlphaByte;

    /** Nearest integer, halves away from zero. */
    int roundHalfAway (float value) noexcept { return static_cast<int> (std::lround (value)); }

    // Moves the origin in by inset on each side and clamps the size at zero, so a thin rectangle
    // becomes empty rather than negative.
    juce::Rectangle<float> insetBy (juce::Rectangle<float> r, float inset) noexcept
    {
        return { r.getX() + inset,
                 r.getY() + inset,
                 juce::jmax (r.getWidth() - 2.0f * inset, 0.0f),
                 juce::jmax (r.getHeight() - 2.0f * inset, 0.0f) };
    }
} // namespace

//==============================================================================
HeaderBoxes headerBoxes (juce::Rectangle<int> header, const juce::Image& logo, const juce::Image& title)
{
    // The right end of the header (108 px) is kept free for the output knob.
    auto available = juce::jmax (juce::jmax (header.getWidth() - 12, 0) - 108, 0);
    // The header keeps 6 px of padding on each side. Example: an 800 x 100 header leaves 680 px of
    // width after the knob space, an 88 px inner height and a preferred artwork height of 61.
    const auto innerHeight = juce::jmax (header.getHeight() - 12, 0);
    const auto x0 = header.getX() + 6;
    const auto y0 = header.getY() + 6;
    const auto preferredHeight = innerHeight * 70 / 100;

    HeaderBoxes boxes;
    auto titleLeft = x0;

    if (logo.isValid())
    {
        // The logo's width follows the preferred height, capped at 28% of the free width but never
        // below 120 px. With aspect 2 the example gives a logo 122 wide and 61 high, centred
        // vertically at y0 + 14.
        const auto aspect = static_cast<float> (logo.getWidth()) / static_cast<float> (logo.getHeight());
        const auto preferredWidth = roundHalfAway (static_cast<float> (preferredHeight) * aspect);
        const auto cap = juce::jmax (available * 28 / 100, 120);
        const auto logoWidth = juce::jmin (cap, preferredWidth);
        // The title starts where the logo ends, and the free width shrinks by the logo's width,
        // but never by more than was free.
        const auto used = juce::jmin (logoWidth, available);

        titleLeft = x0 + used;
        available -= used;

        const auto logoHeight = roundHalfAway (static_cast<float> (logoWidth) / aspect);
        boxes.logo = { x0, y0 + innerHeight / 2 - logoHeight / 2, logoWidth, logoHeight };
    }

    if (title.isValid())
    {
        const auto aspect = static_cast<float> (title.getWidth()) / static_cast<float> (title.getHeight());
        // The title takes the smallest of 86% of what is left, its width at the preferred height,
        // and 960 px. With aspect 8 and 558 px left, the example gets a 479 x 60 title.
        const auto titleWidth =
            juce::jmin (available * 86 / 100, roundHalfAway (static_cast<float> (preferredHeight) * aspect), 960);
        const auto titleHeight = roundHalfAway (static_cast<float> (titleWidth) / aspect);

        available -= titleWidth;
        // Half of the width still free goes on the left, centring the title in the space after the
        // logo. In the example 79 px remain, so the title starts 39 px after the logo.
        boxes.title = { titleLeft + available / 2, y0 + (innerHeight - titleHeight) / 2, titleWidth, titleHeight };
    }

    return boxes;
}

//==============================================================================
Panels panels (int windowWidth, int windowHeight, int headerHeight)
{
    // The header band sits above the panels, the preset bar (42 px) below.
    const auto body = juce::jmax (juce::jmax (windowHeight - 40, 0) - 42, 0);
    // The 20 px margins above and below and the 42 px preset bar come off first. The header then
    // takes what it can, and the upper panel takes up to 170 px of the rest. Example: a 1000 x 700
    // window with a 100 px header gives a body of 618 and an upper panel of {20, 120, 960, 170}.
    const auto top = juce::jmin (headerHeight, body);
    auto rest = body - top;
    const auto contentWidth = juce::jmax (windowWidth - 40, 0);

    Panels p;
    const auto upperHeight = juce::jmin (rest, 170);
    p.upper = { 20, top + 20, contentWidth, upperHeight };

    rest -= upperHeight;
    // The gaps are up to 4 px below the upper panel and up to 12 px beside the left column, and
    // each shrinks when space runs out.
    const auto gapY = juce::jmin (rest, 4);

    // From a content width of 593 px the left column is 54% of it, since the 70% bound is never
    // the smaller. Below that width it is a fixed 320 px, then clamped to the content width. The
    // example's 960 px gives 518.
    auto leftColumn = 54 * contentWidth >= 32000 ? juce::jmin (contentWidth * 70 / 100, 54 * contentWidth / 100) : 320;
    leftColumn = juce::jmin (leftColumn, contentWidth);
    const auto gapX = juce::jmin (contentWidth - leftColumn, 12);

    // The lower-right panel fills what remains: {550, 294, 430, 344} in the example.
    p.lowerRight = {
        leftColumn + gapX + 20, upperHeight + top + 20 + gapY, contentWidth - leftColumn - gapX, rest - gapY
    };
    return p;
}

juce::Rectangle<int> frameArea (juce::Rectangle<int> panel)
{
    return {
        panel.getX() + 2, panel.getY() + 2, juce::jmax (panel.getWidth() - 4, 0), juce::jmax (panel.getHeight() - 4, 0)
    };
}

void drawPanelFrame (juce::Graphics& g, juce::Rectangle<int> panel, juce::Colour accent)
{
    struct Stroke
    {
        juce::Colour colour;
        float inset, corner, thickness;
    };

    // A crisp accent line, then fainter lines just inside it that read as a
    // glow on the dark background.
    const Stroke strokes[] = { { accent, 0.0f, 8.0f, 2.5f },
                               { juce::Colour (0x2ef26ca7), 1.0f, 7.0f, 1.0f },
                               { withAlphaByte (accent, 0x38), 1.5f, 7.5f, 1.8f },
                               { withAlphaByte (accent, 0x1a), 3.0f, 7.0f, 1.2f } };

    // The 2 px inset keeps the outermost 2.5 px stroke, which is centred on its outline, inside
    // the panel.
    const auto area = frameArea (panel).toFloat();

    for (const auto& stroke : strokes)
    {
        g.setColour (stroke.colour);
        g.drawRoundedRectangle (insetBy (area, stroke.inset), stroke.corner, stroke.thickness);
    }
}

//==============================================================================
GlitterRecipe glitterRecipe (juce::Rectangle<int> area, int windowWidth, int windowHeight)
{
    GlitterRecipe recipe;
    recipe.width = juce::jmax (1, area.getWidth());
    recipe.height = juce::jmax (1, area.getHeight());

    const auto n = recipe.width * recipe.height;
    // Each threshold is where the proportional count equals its minimum (210000 / 70 = 3000,
    // 300000 / 500 = 600, and so on), so no count drops as the area grows. Example: 980 x 580 =
    // 568400 pixels gives 8120 dust, 1136 dots, 47 stars and 568 tints.
    recipe.dust = n >= 210000 ? juce::jmin (n / 70, 50000) : 3000;
    recipe.dots = n >= 300000 ? juce::jmin (n / 500, 8000) : 600;
    recipe.stars = n >= 240000 ? juce::jmin (n / 12000, 300) : 20;
    recipe.tints = n >= 200000 ? juce::jmin (n / 1000, 4000) : 200;

    // The area's size does not enter the seed, so areas in windows of equal size get the same
    // random sequence.
    recipe.seed = static_cast<juce::uint32> (windowWidth ^ windowHeight ^ 0xb17);
    return recipe;
}

juce::Image renderGlitter (const GlitterRecipe& recipe, juce::Colour accent)
{
    juce::Image image (juce::Image::ARGB, recipe.width, recipe.height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::transparentBlack);

    juce::Random random (static_cast<juce::int64> (recipe.seed));
    const auto raw = [&random] { return static_cast<juce::uint32> (random.nextInt()); };

    // Every value is drawn in a fixed order, one statement each, so that a
    // seed always gives the same picture.
    for (int i = 0; i < recipe.dust; ++i)
    {
        const auto x = random.nextInt (recipe.width);
        const auto y = random.nextInt (recipe.height);
        const auto t = raw();
        const auto f = random.nextFloat();

        // Fixed bounds on the full 32-bit draw t split it into three bands, choosing white, the
        // accent or a blue grain; f varies the alpha within each band.
        if (t < 0x9999999Au)
            g.setColour (juce::Colours::white.withAlpha (0.08f + 0.10f * f));
        else if (t < 0xD999999Au)
            g.setColour (accent.withAlpha (0.10f + 0.12f * f));
        else
            g.setColour (juce::Colour (0xff94baff).withAlpha (0.09f + 0.11f * f));

        g.fillRect (x, y, 1, 1);
    }

    for (int i = 0; i < recipe.dots; ++i)
    {
        const auto x = static_cast<float> (random.nextInt (recipe.width));
        const auto y = static_cast<float> (random.nextInt (recipe.height));
        const auto big = random.nextBool();
        const auto t = raw();
        const auto f = random.nextFloat();

        const auto colour = t < 0xB3333334u   ? juce::Colours::white
                            : t < 0xE6666667u ? accent.brighter (0.6f)
                                              : juce::Colour (0x00b7d1ff);
        g.setColour (colour.withAlpha (0.18f + 0.15f * f));

        // Note that "big" selects the smaller diameter, here and for the
        // tints below. The sparkle layer is defined that way; changing it
        // would change every window's picture.
        const auto d = big ? 1.5f : 2.0f;
        g.fillEllipse (x - d / 2.0f, y - d / 2.0f, d, d);
    }

    for (int i = 0; i < recipe.stars; ++i)
    {
        const auto x = static_cast<float> (random.nextInt (recipe.width));
        const auto y = static_cast<float> (random.nextInt (recipe.height));

        g.setColour (withAlphaByte (juce::Colours::white, 0x8c));
        g.fillEllipse (x - 1.1f, y - 1.1f, 2.2f, 2.2f);

        // Each star is a small dot with a horizontal and a vertical line through it, each between
        // 5 and 12 px long.
        const auto len = 5.0f + 7.0f * random.nextFloat();
        g.setColour (withAlphaByte (juce::Colours::white, 0x47));
        g.drawLine (x - len / 2.0f, y, x + len / 2.0f, y, 0.9f);
        g.drawLine (x, y - len / 2.0f, x, y + len / 2.0f, 0.9f);
    }

    for (int i = 0; i < recipe.tints; ++i)
    {
        const auto x = static_cast<float> (random.nextInt (recipe.width));
        const auto y = static_cast<float> (random.nextInt (recipe.height));
        const auto f1 = random.nextFloat();
        const auto f2 = random.nextFloat();
        const auto big = random.nextBool();

        g.setColour (juce::Colours::aqua.brighter (0.8f * f1).withAlpha (0.12f + 0.15f * f2));
        const auto d = big ? 1.2f : 1.8f;
        g.fillEllipse (x - d / 2.0f, y - d / 2.0f, d, d);
    }

    return image;
}

//==============================================================================
juce::Rectangle<int> touchGlowSquare (juce::Rectangle<int> area, int margin)
{
    const auto grownWidth = area.getWidth() + 2 * margin;
    const auto grownHeight = area.getHeight() + 2 * margin;
    // The shorter grown side becomes the square's side, and the square is centred on the area. For
    // example, a 60 x 80 area with margin 13 grows to 86 x 106 and gives an 86 px square at (x -
    // 13, y - 3).
    const auto side = juce::jmin (grownWidth, grownHeight);

    return {
        area.getX() - margin + grownWidth / 2 - side / 2, area.getY() - margin + grownHeight / 2 - side / 2, side, side
    };
}

void paintTouchGlow (juce::Graphics& g, juce::Rectangle<int> square, float level, juce::Colour accent)
{
    const auto r = square.toFloat();
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    // The disc sits 4 px inside the square and the ring 6 px inside; for tiny squares both shrink
    // to nothing rather than going negative.
    const juce::Rectangle<float> disc (x + 4.0f, y + 4.0f, juce::jmax (w - 8.0f, 0.0f), juce::jmax (h - 8.0f, 0.0f));
    const auto centre = disc.getCentre();

    // A radial gradient runs from the accent at the disc's centre to transparent at its edge. The
    // level scales both alphas, so at full level the centre has 0.55 and the ring 0.25.
    g.setGradientFill (juce::ColourGradient (accent.withAlpha (level * 0.55f),
                                             centre.x,
                                             centre.y,
                                             juce::Colours::transparentBlack,
                                             centre.x + disc.getWidth() / 2.0f,
                                             centre.y,
                                             true));
    g.fillEllipse (disc);

    g.setColour (accent.withAlpha (level * 0.25f));
    g.drawEllipse (x + 6.0f, y + 6.0f, juce::jmax (w - 12.0f, 0.0f), juce::jmax (h - 12.0f, 0.0f), 2.0f);
}
} // namespace EditorDecoration
