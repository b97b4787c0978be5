#include "EditorBackdrop.h"

#include "EditorDecoration.h"
#include "MorvaneAssets.h"

namespace
{
/** Glow margins around a touched knob's area and a touched button. */
constexpr int knobGlowMargin = 23;
constexpr int buttonGlowMargin = 13;

juce::Image decodeArtwork (const char* data, int size)
{
    // The cache keeps the decoded pixels between windows, so reopening the
    // window does not decode the large logo again.
    return juce::ImageCache::getFromMemory (data, size);
}

/** The window less its 10 px border, which only the background colour fills. */
juce::Rectangle<int> innerArea (int width, int height)
{
    return { 10, 10, juce::jmax (width - 20, 0), juce::jmax (height - 20, 0) };
}
} // namespace

//==============================================================================
EditorBackdrop::EditorBackdrop (juce::Component& windowToPaint, MorvaneLookAndFeel& lnf)
    : window (windowToPaint)
    , lookAndFeel (lnf)
    , logo (decodeArtwork (MorvaneAssets::logo_png, MorvaneAssets::logo_pngSize))
    , title (decodeArtwork (MorvaneAssets::title_png, MorvaneAssets::title_pngSize))
    , background (decodeArtwork (MorvaneAssets::background_png, MorvaneAssets::background_pngSize))
{
    // The window has no size yet: this makes a 1 x 1 layer that the first
    // paint replaces.
    regenerateGlitter (window.getLocalBounds().reduced (10));
}

void EditorBackdrop::layOut (juce::Rectangle<int> headerBand)
{
    header = headerBand;
    glitterSizeBuilt = {};
}

//==============================================================================
void EditorBackdrop::paint (juce::Graphics& g)
{
    const auto inner = innerArea (window.getWidth(), window.getHeight());

    if (glitterSizeBuilt.width != inner.getWidth() || glitterSizeBuilt.height != inner.getHeight())
        regenerateGlitter (inner);

    // The backdrop never changes while the window is open, but the timer's
    // glow repaints parts of it thirty times a second and every new window
    // would draw the scaled artwork again: one cached picture serves all.
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto backdrop = backdropFor (scale);

    if (backdrop.isValid())
        g.drawImage (backdrop, window.getLocalBounds().toFloat());
    else
        paintBackdrop (g);
}

juce::Image EditorBackdrop::backdropFor (float pixelScale)
{
    const auto w = window.getWidth();
    const auto h = window.getHeight();
    if (w <= 0 || h <= 0)
        return {};

    // The picture follows from the window's size and colours, the glitter's
    // size and the pixel scale; the artwork itself is fixed.
    juce::String description;
    description << "MorvaneEcho backdrop " << w << "x" << h << " glitter " << glitterSizeBuilt.width << "x"
                << glitterSizeBuilt.height << " header " << header.toString() << " accent "
                << lookAndFeel.vividAccent().toString() << " scale " << pixelScale;
    const auto key = description.hashCode64();

    if (backdropImage.isValid() && key == backdropKey)
        return backdropImage;

    auto image = juce::ImageCache::getFromHashCode (key);
    if (! image.isValid())
    {
        image = juce::Image (juce::Image::ARGB,
                             juce::roundToInt ((float) w * pixelScale),
                             juce::roundToInt ((float) h * pixelScale),
                             true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        paintBackdrop (g);
        juce::ImageCache::addImageToCache (image, key);
    }

    backdropImage = image;
    backdropKey = key;
    return backdropImage;
}

void EditorBackdrop::paintBackdrop (juce::Graphics& g)
{
    const auto w = window.getWidth();
    const auto h = window.getHeight();
    const auto accent = lookAndFeel.vividAccent();

    g.fillAll (juce::Colour (0xff461220));

    const auto inner = innerArea (w, h);

    if (background.isValid() && ! inner.isEmpty())
    {
        g.setOpacity (0.6f);
        g.drawImage (background, inner.toFloat(), juce::RectanglePlacement::centred);
    }

    // A faint copy one pixel down and right gives each sparkle a soft edge.
    if (! inner.isEmpty())
    {
        const auto glitterW = glitter.getWidth(), glitterH = glitter.getHeight();
        g.setOpacity (0.3f);
        g.drawImage (glitter, 10, 10, inner.getWidth(), inner.getHeight(), 0, 0, glitterW, glitterH);
        g.setOpacity (0.14f);
        g.drawImage (glitter, 11, 11, inner.getWidth(), inner.getHeight(), 0, 0, glitterW, glitterH);
        g.setOpacity (1.0f);
    }

    const auto boxes = EditorDecoration::headerBoxes (header, logo, title);

    if (logo.isValid())
        g.drawImage (logo, boxes.logo.toFloat(), juce::RectanglePlacement::centred);

    if (title.isValid())
        g.drawImage (title, boxes.title.toFloat(), juce::RectanglePlacement::centred);

    const auto panels = EditorDecoration::panels (w, h, header.getHeight());
    EditorDecoration::drawPanelFrame (g, panels.upper, accent);
    EditorDecoration::drawPanelFrame (g, panels.lowerRight, accent);
}

void EditorBackdrop::regenerateGlitter (juce::Rectangle<int> area)
{
    const auto recipe = EditorDecoration::glitterRecipe (area, window.getWidth(), window.getHeight());
    glitterSizeBuilt = { recipe.width, recipe.height };
    glitter = EditorDecoration::renderGlitter (recipe, lookAndFeel.vividAccent());
}

//==============================================================================
void EditorBackdrop::paintOverChildren (juce::Graphics& g)
{
    if (touchGlowNow > 0.0f && ! touchGlowArea.isEmpty())
        EditorDecoration::paintTouchGlow (g, touchGlowArea, touchGlowNow, lookAndFeel.vividAccent());
}

void EditorBackdrop::touchKnob (juce::Slider& knob)
{
    const auto knobArea = lookAndFeel.getSliderLayout (knob).sliderBounds + knob.getPosition();
    startTouchGlow (knobArea, knobGlowMargin);
}

void EditorBackdrop::touchButton (juce::Button& button) { startTouchGlow (button.getBounds(), buttonGlowMargin); }

void EditorBackdrop::startTouchGlow (juce::Rectangle<int> area, int margin)
{
    // The previous square is repainted too, so a glow that moves to another
    // control does not leave its old halo behind.
    const auto previous = touchGlowArea;

    touchGlowArea = EditorDecoration::touchGlowSquare (area, margin);
    touchGlowNow = 1.0f;

    if (! previous.isEmpty())
        window.repaint (previous.getIntersection (window.getLocalBounds()));

    window.repaint (touchGlowArea.getIntersection (window.getLocalBounds()));
}

void EditorBackdrop::fadeTouchGlow()
{
    if (touchGlowNow <= 0.0f)
        return;

    touchGlowNow *= EditorDecoration::touchGlowDecay;

    if (touchGlowNow < EditorDecoration::touchGlowCutoff)
    {
        touchGlowNow = 0.0f;
        window.repaint (touchGlowArea.expanded (1).getIntersection (window.getLocalBounds()));
        touchGlowArea = {};
    }
    else
    {
        window.repaint (touchGlowArea.getIntersection (window.getLocalBounds()));
    }
}
