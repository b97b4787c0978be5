/*
 * Checks the editor's drawn decoration against fixed pixel numbers: the sizes of its header
 * images, the logo and title boxes fitted into the header, the panel and frame rectangles, the
 * glitter layer's recipe and its building on first paint, and the touch-glow square with its fade.
 * The pure layout functions of EditorDecoration are called directly with chosen rectangles. The
 * parts that hold state go through MorvaneEditorTestAccess on an editor opened for a fresh
 * processor, with Access::tick driving the editor's timer by hand.
 */
#include "EditorTestAccess.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
using Access = MorvaneEditorTestAccess;
using EditorTesting::openEditor;

//==============================================================================
TEST (EditorPainting, HeaderArtworkAndPanelGeometry)
{
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);

    // These are the images' own pixel sizes, and the header boxes below are computed from the
    // first two, so a replaced image fails here first.
    EXPECT_EQ (Access::logoImage (*editor).getBounds(), juce::Rectangle<int> (5000, 1231));
    EXPECT_EQ (Access::titleImage (*editor).getBounds(), juce::Rectangle<int> (954, 178));
    EXPECT_EQ (Access::backgroundImage (*editor).getBounds(), juce::Rectangle<int> (839, 536));

    const auto header = Access::headerBounds (*editor);
    // The header sits 20 pixels in from the top-left corner and is 94 tall, which puts the top of
    // everything below it at 20 + 94 = 114.
    EXPECT_EQ (header, juce::Rectangle<int> (20, 20, 660, 94));

    const auto boxes =
        EditorDecoration::headerBoxes (header, Access::logoImage (*editor), Access::titleImage (*editor));
    // Each box keeps roughly its image's aspect: the 5000 x 1231 logo scales to 151 x 37 and the
    // 954 x 178 title to 305 x 57.
    EXPECT_EQ (boxes.logo, juce::Rectangle<int> (26, 49, 151, 37));
    EXPECT_EQ (boxes.title, juce::Rectangle<int> (219, 38, 305, 57));

    // Without a logo no room is kept for it: the title centres in the whole width.
    const auto titleOnly = EditorDecoration::headerBoxes (header, {}, Access::titleImage (*editor));
    EXPECT_TRUE (titleOnly.logo.isEmpty());
    // 26 is where the logo box would start and 540 the span the title centres in. A title still
    // 305 wide would land at 26 + (540 - 305) / 2 = 26 + 117 = 143.
    EXPECT_EQ (titleOnly.title.getX(), 26 + (540 - titleOnly.title.getWidth()) / 2);

    const auto panels = EditorDecoration::panels (editor->getWidth(), editor->getHeight(), header.getHeight());
    // The upper panel starts where the header ends, at y 114. frameArea insets a panel by 2 on
    // every side: 660 x 170 at (20, 114) becomes 656 x 166 at (22, 116).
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

    // The first row is the editor's own case, a 680 x 550 area in a 700 x 570 window. The second
    // row passes an empty area and a zero window, and still expects a 1 x 1 layer with nonzero
    // counts.
    const Case cases[] = {
        { { 10, 10, 680, 550 }, 700, 570, 680, 550, 5342, 748, 31, 374, 2961 },
        { {}, 0, 0, 1, 1, 3000, 600, 20, 200, 0xb17 },
        // The counts stop growing at their caps.
        { { 0, 0, 4000, 4000 }, 4020, 4020, 4000, 4000, 50000, 8000, 300, 4000, 0xb17 },
    };

    for (const auto& c : cases)
    {
        // Every field of the recipe is pinned, so any change to its formulas, caps or seeds must
        // update this table.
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
    // createComponentSnapshot runs a full paint, and that paint builds the glitter layer without
    // any window being shown.
    editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (Access::glitterSize (*editor), juce::Point<int> (680, 550));
    EXPECT_EQ (Access::glitterImage (*editor).getBounds(), juce::Rectangle<int> (680, 550));

    // The copy is taken because the regenerate call below may overwrite the image that
    // glitterImage refers to. Rebuilding for the same area must then give identical pixels.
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
    // For this window the upper bound is 680 * 550 / 20 = 18700 lit pixels.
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

    // The first case grows 86 by 23 on each side, giving 132 at 100 - 23 = 77. In the second case,
    // 100 x 60 grown by 13 is 126 x 86 at (-13, -13). The side is 86, set (126 - 86) / 2 = 20 in
    // from the left, which gives x 7.
    for (const auto& [area, margin, square] : cases)
        EXPECT_EQ (EditorDecoration::touchGlowSquare (area, margin), square);
}

TEST (EditorPainting, TouchingAKnobLightsItsAreaAndTheGlowFadesIn24Ticks)
{
    MorvaneEchoAudioProcessor p;
    auto editor = openEditor (p);
    // Calling onDragStart fires the same handler a mouse drag would, without building any mouse
    // events.
    auto& chaos = Access::slider (*editor, "chaosAmountSlider");

    ASSERT_TRUE (chaos.onDragStart != nullptr);
    chaos.onDragStart();

    // The knob area is the chaos slider's 176 x 150 above its value box.
    EXPECT_EQ (Access::touchGlowBounds (*editor), EditorDecoration::touchGlowSquare ({ 110, 316, 176, 150 }, 23));
    EXPECT_FLOAT_EQ (Access::touchGlowLevel (*editor), 1.0f);

    // One tick takes the level from 1 to 0.88, so the fade is not a plain 1/24 per tick. The rest
    // of the test fixes only that the glow is still there after 23 ticks and gone after the 24th.
    Access::tick (*editor);
    EXPECT_FLOAT_EQ (Access::touchGlowLevel (*editor), 0.88f);

    for (int tick = 2; tick <= 23; ++tick)
        Access::tick (*editor);

    EXPECT_GT (Access::touchGlowLevel (*editor), 0.0f);
    EXPECT_FALSE (Access::touchGlowBounds (*editor).isEmpty());

    // On the 24th tick the level reaches exactly 0 and the glow bounds are cleared together with
    // it.
    Access::tick (*editor);
    EXPECT_EQ (Access::touchGlowLevel (*editor), 0.0f);
    EXPECT_TRUE (Access::touchGlowBounds (*editor).isEmpty());

    // Touching another control restarts the glow there at full level.
    auto& mix = Access::slider (*editor, "mixSlider");
    mix.onDragStart();
    // The mix knob's area is far smaller, 89 x 46, yet it gets the same 23-pixel margin as the
    // chaos knob.
    EXPECT_EQ (Access::touchGlowBounds (*editor), EditorDecoration::touchGlowSquare ({ 577, 170, 89, 46 }, 23));
    EXPECT_FLOAT_EQ (Access::touchGlowLevel (*editor), 1.0f);
}

} // namespace
