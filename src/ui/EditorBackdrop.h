#pragma once

#include "MorvaneLookAndFeel.h"

/** What the window paints behind and over its controls: the artwork, the
    sparkle layer and the panel frames, rendered once into a cached picture,
    and the glow that lights the control last touched and fades with the
    window's timer. The window decides when; EditorDecoration holds the
    geometry and the drawing routines. */
class EditorBackdrop
{
public:
    /** Decodes the artwork. `window` is the component painted on, whose
        size the picture follows and whose areas the glow repaints. */
    EditorBackdrop (juce::Component& window, MorvaneLookAndFeel&);

    /** Places the header band; the sparkle layer is rebuilt at the next
        paint, for the window's size then. */
    void layOut (juce::Rectangle<int> header);

    /** Everything behind the controls. */
    void paint (juce::Graphics&);

    /** The touch glow, over the controls. */
    void paintOverChildren (juce::Graphics&);

    /** Lights the area around a knob the user took hold of, or around a
        toggle they clicked, at full level. */
    void touchKnob (juce::Slider&);
    void touchButton (juce::Button&);

    /** One timer tick of the glow's fading. */
    void fadeTouchGlow();

    /** Builds the sparkle layer for an area of the window. */
    void regenerateGlitter (juce::Rectangle<int> area);

    juce::Rectangle<int> headerBounds() const noexcept { return header; }
    const juce::Image& logoImage() const noexcept { return logo; }
    const juce::Image& titleImage() const noexcept { return title; }
    const juce::Image& backgroundImage() const noexcept { return background; }
    const juce::Image& glitterImage() const noexcept { return glitter; }
    /** Size the glitter image was built for; -1 x -1 until the next paint. */
    juce::Point<int> glitterSize() const noexcept { return { glitterSizeBuilt.width, glitterSizeBuilt.height }; }
    juce::Rectangle<int> touchGlowBounds() const noexcept { return touchGlowArea; }
    float touchGlowLevel() const noexcept { return touchGlowNow; }

private:
    /** Size the glitter image was built for; -1 x -1 forces a rebuild. */
    struct GlitterSize
    {
        int width = -1, height = -1;
    };

    void startTouchGlow (juce::Rectangle<int> area, int margin);
    void paintBackdrop (juce::Graphics&);
    juce::Image backdropFor (float pixelScale);

    juce::Component& window;
    MorvaneLookAndFeel& lookAndFeel;

    juce::Image logo, title, background, glitter;
    GlitterSize glitterSizeBuilt;
    // Everything paint() draws behind the controls, rendered once and shared
    // by every window of the same size and colours.
    juce::Image backdropImage;
    juce::int64 backdropKey = 0;
    juce::Rectangle<int> header;
    juce::Rectangle<int> touchGlowArea;
    float touchGlowNow = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (EditorBackdrop)
};
