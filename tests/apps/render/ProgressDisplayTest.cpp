/*
 * Tests for ProgressDisplay, which draws one line per running file plus a totals line on a stream.
 * The tests cover three things: the text that frame builds, the terminal escapes redraw uses to
 * overwrite its previous frame, and how print clears the frame before other output. They also
 * check that a display built with drawing turned off writes nothing, while an enabled one erases
 * its frame when destroyed.
 */
#include "ProgressDisplay.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace
{
using MorvaneRender::ProgressDisplay;

// Done and total are in samples and the rate turns them into seconds, so 24000 of 96000 at 48000
// reads as 0.5 s of 2.0 s.
void setSlot (ProgressDisplay::Slot& slot, juce::int64 done, juce::int64 total, double rate)
{
    slot.sampleRate = rate;
    slot.total = total;
    slot.done = done;
}

TEST (ProgressDisplay, AFrameHasALinePerRunningFileAndATotal)
{
    std::ostringstream stream;
    ProgressDisplay display (stream, false, 3, 5);
    display.begin (0, "drums.wav");
    setSlot (display.slot (0), 24000, 96000, 48000.0);
    display.begin (1, "a-name-far-longer-than-the-column-has-room-for.flac");
    display.begin (2, "done.wav");
    // Ending slot 2 with 3 s of audio drops its line and adds it to the finished count and total.
    display.end (2, 3.0);

    // trimEnd drops the final newline so fromLines yields exactly three lines.
    const auto lines = juce::StringArray::fromLines (display.frame (2.0).trimEnd());
    ASSERT_EQ (lines.size(), 3) << display.frame (2.0);
    // 24000 of 96000 is 25%, five of the twenty bar cells.
    EXPECT_EQ (lines[0], "  drums.wav                    [#####...............]  25%  0.5 s of 2.0 s");
    // A file whose length is not known yet shows without a bar; a long
    // name keeps its end, where names differ.
    EXPECT_EQ (lines[1], "  ...-column-has-room-for.flac");
    // 3 s finished and 0.5 s under way, in 2 s.
    EXPECT_EQ (lines[2], "  1 of 5 files done, 3.5 s of audio, 1.8x real time");
}

TEST (ProgressDisplay, RedrawsInPlaceAndStepsAsideForPrintedLines)
{
    std::ostringstream stream;
    ProgressDisplay display (stream, false, 1, 1);
    display.begin (0, "x.wav");
    setSlot (display.slot (0), 10, 100, 10.0);

    // The first draw writes the file line and the totals line, two newlines in all.
    display.redraw();
    const auto first = stream.str();
    EXPECT_EQ (first.find ('\x1b'), std::string::npos) << "nothing to move over the first time";
    EXPECT_EQ (std::count (first.begin(), first.end(), '\n'), 2);

    stream.str ({});
    display.redraw();
    // ESC[2A moves up the two drawn lines, then the carriage return and ESC[J clear them.
    EXPECT_EQ (stream.str().rfind ("\x1b[2A\r\x1b[J", 0), 0u) << "up over the two lines, then cleared";

    stream.str ({});
    display.print ([&] { stream << "morvane-render: error: something\n"; });
    EXPECT_EQ (stream.str(),
               "\x1b[2A\r\x1b[J"
               "morvane-render: error: something\n");

    stream.str ({});
    // After print the old frame is gone, so the next draw starts below the printed line.
    display.redraw();
    EXPECT_EQ (stream.str().find ('\x1b'), std::string::npos) << "the printed line stays";
}

TEST (ProgressDisplay, DrawsOnlyWhenEnabledAndLeavesNothingBehind)
{
    for (const bool enabled : { false, true })
    {
        SCOPED_TRACE (enabled);
        std::ostringstream stream;
        {
            ProgressDisplay display (stream, enabled, 1, 1, std::chrono::milliseconds (0));
            display.begin (0, "x.wav");
            setSlot (display.slot (0), 5, 10, 10.0);
            std::this_thread::sleep_for (std::chrono::milliseconds (400));
        }
        const auto text = stream.str();
        if (! enabled)
        {
            EXPECT_EQ (text, "");
            continue;
        }
        EXPECT_NE (text.find ("x.wav"), std::string::npos);
        EXPECT_NE (text.find ("\x1b[2A"), std::string::npos) << "redrawn in place";
        const std::string erase = "\x1b[2A\r\x1b[J";
        ASSERT_GE (text.size(), erase.size());
        // The last bytes written are the erase, so no frame is left on screen.
        EXPECT_EQ (text.substr (text.size() - erase.size()), erase) << "taken away at the end";
    }
}
} // namespace
