#include "GestureCounter.h"
#include "HostedPlugin.h"
#include "NoiseAudioThread.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace
{
using hosted::loadPlugin;
using hosted::pumpMessages;
using hosted::residentKilobytes;

constexpr int delayTimeIndex = 0, feedbackIndex = 1, delayToneIndex = 2, mixIndex = 3, widthIndex = 4,
              crossfeedIndex = 5, chaosAmountIndex = 6, chaosModeIndex = 7, syncIndex = 8, noteDivisionIndex = 9,
              reverbOnIndex = 10, reverbMixIndex = 11, reverbDecayIndex = 12, reverbToneIndex = 13,
              reverbWidthIndex = 14, reverbOnDryIndex = 15, outputTrimIndex = 16;

/** The colour the window fills its 10 px border with, outside every picture. */
constexpr unsigned long borderColour = 0x461220;
const juce::Point<int> borderPoint { 3, 3 };

// One window's backdrop is about 1.6 MB, so ninety openings that each kept
// one would go far past either limit. AddressSanitizer holds freed memory
// back in its quarantine, which grows the resident size by itself; leaks are
// LeakSanitizer's to find there.
#if defined(MORVANE_SANITIZER_BUILD)
constexpr long growthLimitKilobytes = 64 * 1024;
#else
constexpr long growthLimitKilobytes = 16 * 1024;
#endif

/** A connection of the test's own to the X server the editor is shown on:
    it reads screen pixels and, through XTest, moves the real pointer. */
struct XConnection
{
    XConnection() : display (XOpenDisplay (nullptr)) {}
    ~XConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** The 24-bit colour at a point of the screen. */
    unsigned long pixelAt (juce::Point<int> screen) const
    {
        auto* image = XGetImage (display, DefaultRootWindow (display), screen.x, screen.y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return ~0ul;
        const auto pixel = XGetPixel (image, 0, 0) & 0xffffff;
        XDestroyImage (image);
        return pixel;
    }

    bool hasXTest() const
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        return XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) != False;
    }

    void movePointer (juce::Point<int> screen) const
    {
        XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
        XFlush (display);
    }

    void leftButton (bool down) const
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XFlush (display);
    }

    Display* display;

    JUCE_DECLARE_NON_COPYABLE (XConnection)
};

class HostedEditorStress : public testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadPlugin (nullptr, 44100.0, NoiseAudioThread::blockSize);
        ASSERT_NE (plugin, nullptr) << "could not load " << hosted::bundlePath();
        ASSERT_NE (x.display, nullptr) << "no X display";
    }

    void TearDown() override
    {
        plugin.reset();
        pumpMessages (10);
    }

    juce::AudioProcessorParameter& param (int index) { return *plugin->getParameters()[index]; }

    /** Opens the plug-in's window the way a host does, at a fixed place on
        the screen. */
    std::unique_ptr<juce::AudioProcessorEditor> openEditor()
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return nullptr;
        editor->setTopLeftPosition (windowOrigin);
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }

    static void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        editor->removeFromDesktop();
        editor.reset();
        pumpMessages (5);
    }

    /** Waits until the plug-in has painted its border into the embedded
        window; the host's own wrapper paints nothing there. */
    bool waitForPluginPaint (juce::AudioProcessorEditor& editor, int timeoutMs = 3000)
    {
        const auto corner = editor.getScreenPosition() + borderPoint;
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        while (x.pixelAt (corner) != borderColour)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            pumpMessages (5);
        }
        return true;
    }

    const juce::Point<int> windowOrigin { 40, 40 };
    XConnection x;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

//==============================================================================
TEST_F (HostedEditorStress, EditorOpensAndClosesAHundredTimesWhileAudioAndAutomationRun)
{
    // Wide chaos, both plates and the feedback and output near their tops.
    const std::pair<int, float> loud[] = { { chaosAmountIndex, 1.0f }, { chaosModeIndex, 1.0f },
                                           { reverbOnIndex, 1.0f },    { reverbOnDryIndex, 1.0f },
                                           { reverbMixIndex, 1.0f },   { feedbackIndex, 1.0f },
                                           { outputTrimIndex, 0.9f } };
    for (const auto& [index, value] : loud)
        param (index).setValue (value);
    pumpMessages (20);

    // What a host's automation lanes write between and during openings:
    // switches the window's timer follows, and knobs its attachments follow.
    const int automated[] = { syncIndex,        chaosModeIndex,  noteDivisionIndex, delayTimeIndex,
                              mixIndex,         widthIndex,      crossfeedIndex,    delayToneIndex,
                              reverbDecayIndex, reverbToneIndex, reverbWidthIndex,  outputTrimIndex };
    juce::Random random (3);
    auto automate = [&]
    {
        for (const auto index : automated)
            param (index).setValue (random.nextFloat());
    };

    NoiseAudioThread audio (*plugin);

    constexpr int openings = 100, warmUp = 10;
    long residentAfterWarmUp = 0;
    int unpainted = 0, leftOnScreen = 0;

    for (int i = 0; i < openings; ++i)
    {
        if (i == warmUp)
            residentAfterWarmUp = residentKilobytes();

        auto editor = openEditor();
        ASSERT_NE (editor, nullptr) << "opening " << i;
        ASSERT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 700, 570)) << "opening " << i;

        if (! waitForPluginPaint (*editor))
            ++unpainted;

        // Automation while the window is up; the pumps span the window's
        // 33 ms timer more than once.
        for (int tick = 0; tick < 3; ++tick)
        {
            automate();
            pumpMessages (15);
        }

        EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 700, 570)) << "opening " << i;
        closeEditor (editor);
        automate();

        // The next opening's paint check means something only if the
        // border colour left the screen with the window.
        if (x.pixelAt (windowOrigin + borderPoint) == borderColour)
            ++leftOnScreen;
    }

    const long growth = residentKilobytes() - residentAfterWarmUp;
    std::cout << "[ stress   ] " << audio.blocks() << " audio blocks, loudest " << audio.loudest()
              << ", resident growth " << growth << " kB over " << openings - warmUp << " openings\n";

    EXPECT_EQ (unpainted, 0) << "openings where the plug-in never painted its window";
    EXPECT_EQ (leftOnScreen, 0) << "closings that left the window's picture on the screen";
    EXPECT_GT (audio.blocks(), 500) << "the audio thread hardly ran";
    EXPECT_EQ (audio.nonFiniteSamples(), 0);
    EXPECT_LE (audio.loudest(), 1.2f);
    EXPECT_LT (growth, growthLimitKilobytes) << "resident memory grew by " << growth << " kB";
}

//==============================================================================
TEST_F (HostedEditorStress, KnobsDraggedWithTheRealPointerMoveTheirHostedParameters)
{
    if (! x.hasXTest())
        GTEST_SKIP() << "the X server has no XTest extension";

    // Where the window lays out each knob; the dial is the part above the
    // 22 px value box and its 4 px gap.
    struct Knob
    {
        const char* name;
        int index;
        juce::Rectangle<int> bounds;
    };
    const Knob knobs[] = {
        { "time", delayTimeIndex, { 32, 170, 89, 72 } },
        { "feedback", feedbackIndex, { 141, 170, 89, 72 } },
        { "tone", delayToneIndex, { 250, 170, 89, 72 } },
        { "width", widthIndex, { 359, 170, 89, 72 } },
        { "crossfeed", crossfeedIndex, { 468, 170, 89, 72 } },
        { "mix", mixIndex, { 577, 170, 89, 72 } },
        { "output", outputTrimIndex, { 572, 42, 108, 72 } },
        { "chaos", chaosAmountIndex, { 110, 316, 176, 176 } },
        { "plate decay", reverbDecayIndex, { 397, 318, 64, 64 } },
        { "plate tone", reverbToneIndex, { 467, 318, 64, 64 } },
        { "plate width", reverbWidthIndex, { 537, 318, 64, 64 } },
        { "plate mix", reverbMixIndex, { 607, 318, 64, 64 } },
    };

    // With sync off the time knob writes the delay time.
    param (syncIndex).setValue (0.0f);
    pumpMessages (20);

    NoiseAudioThread audio (*plugin);
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (waitForPluginPaint (*editor)) << "the plug-in never painted its window";
    const auto origin = editor->getScreenPosition();

    GestureCounter gestures;
    plugin->addListener (&gestures);

    constexpr int dragPixels = 120; // about half a turn: a full one takes 250
    auto press = [&] (const Knob& k)
    {
        x.movePointer (origin + k.bounds.withTrimmedBottom (26).getCentre());
        pumpMessages (20);
        x.leftButton (true);
        pumpMessages (20);
    };
    auto drag = [&] (const Knob& k, bool upwards, int fromStep, int toStep)
    {
        const auto start = origin + k.bounds.withTrimmedBottom (26).getCentre();
        for (int step = fromStep; step <= toStep; ++step)
        {
            x.movePointer (start + juce::Point<int> (0, (upwards ? -1 : 1) * dragPixels * step / 12));
            pumpMessages (10);
        }
    };
    auto release = [&]
    {
        x.leftButton (false);
        pumpMessages (40);
    };

    juce::String moves;
    std::map<int, int> expectedGestures;

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.name);
        const auto before = param (k.index).getValue();
        const bool upwards = before < 0.5f;

        press (k);
        drag (k, upwards, 1, 12);
        release();
        ++expectedGestures[k.index];

        const auto after = param (k.index).getValue();
        moves << " " << k.name << " " << juce::String (before, 2) << "->" << juce::String (after, 2);
        if (upwards)
            EXPECT_GT (after, before + 0.2f) << "before " << before;
        else
            EXPECT_LT (after, before - 0.2f) << "before " << before;
    }
    std::cout << "[ dragged  ]" << moves << "\n";
    EXPECT_EQ (gestures.begun, expectedGestures);
    EXPECT_EQ (gestures.ended, gestures.begun);

    // The host's automation switches sync on while the time knob is held:
    // the drag stays on the delay time it took hold of.
    const auto& time = knobs[0];
    const auto divisionBefore = param (noteDivisionIndex).getValue();
    const auto timeBefore = param (delayTimeIndex).getValue();
    press (time);
    drag (time, true, 1, 6);
    param (syncIndex).setValue (1.0f);
    pumpMessages (120);
    drag (time, true, 7, 12);
    release();
    ++expectedGestures[delayTimeIndex];
    EXPECT_GT (param (delayTimeIndex).getValue(), timeBefore + 0.2f);
    EXPECT_EQ (param (noteDivisionIndex).getValue(), divisionBefore);

    // The host closes the window while a knob is held.
    press (knobs[1]);
    drag (knobs[1], true, 1, 6);
    closeEditor (editor);
    release();
    ++expectedGestures[feedbackIndex];

    plugin->removeListener (&gestures);
    EXPECT_EQ (gestures.begun, expectedGestures);
    EXPECT_EQ (gestures.ended, gestures.begun) << "a gesture the plug-in began was never ended";
    EXPECT_EQ (audio.nonFiniteSamples(), 0);
    EXPECT_LE (audio.loudest(), 1.2f);
}
} // namespace
