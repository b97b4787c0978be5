#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iosfwd>
#include <mutex>
#include <thread>
#include <vector>

namespace MorvaneRender
{
/** Progress on a terminal: a line per file being rendered and a line for
    the whole run, redrawn in place with ANSI cursor movement.

    Renders report into their slot with plain atomic stores, which cost the
    render loop nothing; a thread of the display's own redraws a few times a
    second. Whatever else goes to the terminal while it runs goes through
    print(), which takes the drawing away first, so the lines never mix. */
class ProgressDisplay
{
public:
    /** What one worker is rendering. `total` and `sampleRate` are set once
        the render knows them; until then the file shows without a bar. */
    struct Slot
    {
        std::atomic<juce::int64> done { 0 }, total { 0 };
        std::atomic<double> sampleRate { 0.0 };
    };

    /** Draws on `stream` when `enabled`, a run of `numFiles` files with
        `numSlots` workers, from `firstDraw` after it starts, so that a run
        shorter than that never shows a drawing; disabled, it draws nothing
        and print() only prints. */
    ProgressDisplay (std::ostream& stream,
                     bool enabled,
                     int numSlots,
                     int numFiles,
                     std::chrono::milliseconds firstDraw = std::chrono::milliseconds (400));

    /** Stops redrawing and takes the drawing away. */
    ~ProgressDisplay();

    Slot& slot (int index) { return *slots[static_cast<size_t> (index)]; }

    /** Slot `index` starts rendering the file called `name`. */
    void begin (int index, const juce::String& name);

    /** Slot `index` has finished its file, which held `audioSeconds`. */
    void end (int index, double audioSeconds);

    /** Runs `write`, which writes to the display's stream, with the drawing
        out of its way. */
    template <typename Write>
    void print (Write&& write)
    {
        const std::scoped_lock lock (mutex);
        erase();
        write();
    }

    /** The lines as they stand after `wallSeconds` of the run, each ending
        in a newline. */
    juce::String frame (double wallSeconds) const;

    /** Replaces the drawing with the current frame. */
    void redraw();

private:
    void erase();
    void run();

    std::ostream& out;
    const bool enabled;
    const int numFiles;
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<juce::String> names; // empty: the slot is idle
    int filesDone = 0;
    double finishedSeconds = 0.0;
    int drawnLines = 0;
    const double startedMs;
    const std::chrono::milliseconds firstDrawAfter;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread drawer;
};
} // namespace MorvaneRender
