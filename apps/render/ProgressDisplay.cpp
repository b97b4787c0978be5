/*
 * Draws a progress line per busy slot and a total line for the run on a terminal, redrawn by a
 * background thread. Workers store into their slot's atomics without locking. begin(), end(),
 * redraw(), print() and the destructor all take the mutex, so erasing and writing never
 * interleave. The thread waits firstDrawAfter, then redraws every 150 ms until the destructor sets
 * stopping and wakes it. The destructor then erases the last frame.
 */
#include "ProgressDisplay.h"

#include <chrono>
#include <ostream>

namespace MorvaneRender
{
namespace
{
    constexpr auto redrawEvery = std::chrono::milliseconds (150);

    /** Names longer than this lose their start and keep their end. */
    constexpr int nameWidth = 28;
    constexpr int barWidth = 20;

    juce::String seconds (double s) { return juce::String (s, 1) + " s"; }
} // namespace

ProgressDisplay::ProgressDisplay (std::ostream& stream,
                                  bool shouldDraw,
                                  int numSlots,
                                  int files,
                                  std::chrono::milliseconds firstDraw)
    : out (stream)
    , enabled (shouldDraw)
    , numFiles (files)
    , names (static_cast<size_t> (numSlots))
    , startedMs (juce::Time::getMillisecondCounterHiRes())
    , firstDrawAfter (firstDraw)
{
    // Each Slot is allocated on its own: its atomics make it neither copyable nor movable, and the
    // references slot() hands out must stay put.
    for (int i = 0; i < numSlots; ++i)
        slots.push_back (std::make_unique<Slot>());

    // Disabled, no thread starts, so the destructor's join is skipped and nothing is ever drawn.
    if (enabled)
        drawer = std::thread ([this] { run(); });
}

ProgressDisplay::~ProgressDisplay()
{
    if (drawer.joinable())
    {
        {
            const std::scoped_lock lock (mutex);
            // Set under the lock so the waiting predicate cannot miss it between checking and
            // sleeping.
            stopping = true;
        }
        wake.notify_all();
        drawer.join();
    }

    const std::scoped_lock lock (mutex);
    erase();
}

void ProgressDisplay::begin (int index, const juce::String& name)
{
    // The counters are reset before the name appears, so a frame never shows the previous file's
    // numbers under the new name.
    auto& s = slot (index);
    s.done = 0;
    s.total = 0;
    s.sampleRate = 0.0;
    const std::scoped_lock lock (mutex);
    names[static_cast<size_t> (index)] = name;
}

void ProgressDisplay::end (int index, double audioSeconds)
{
    const std::scoped_lock lock (mutex);
    // An empty name makes the slot idle; its audio now counts through finishedSeconds.
    names[static_cast<size_t> (index)] = {};
    ++filesDone;
    finishedSeconds += audioSeconds;
}

juce::String ProgressDisplay::frame (double wallSeconds) const
{
    juce::String text;
    double audioSeconds = finishedSeconds;

    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (names[i].isEmpty())
            continue;

        const auto done = slots[i]->done.load (std::memory_order_relaxed);
        const auto total = slots[i]->total.load (std::memory_order_relaxed);
        const auto rate = slots[i]->sampleRate.load (std::memory_order_relaxed);

        auto name = names[i];
        if (name.length() > nameWidth)
            name = "..." + name.getLastCharacters (nameWidth - 3);
        text << "  " << name.paddedRight (' ', nameWidth);

        // Until the render has stored both total and rate, the line has no bar, and nothing is
        // divided by zero.
        if (total > 0 && rate > 0.0)
        {
            const auto fraction = juce::jlimit (0.0, 1.0, static_cast<double> (done) / static_cast<double> (total));
            // With 3 of 4 done, fraction 0.75 gives 15 '#' and 5 '.', shown as 75%.
            const auto filled = static_cast<int> (fraction * barWidth);
            text << " [" << juce::String::repeatedString ("#", filled)
                 << juce::String::repeatedString (".", barWidth - filled) << "] "
                 << juce::String (static_cast<int> (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
                 << seconds (static_cast<double> (done) / rate) << " of "
                 << seconds (static_cast<double> (total) / rate);
            audioSeconds += static_cast<double> (done) / rate;
        }
        text << "\n";
    }

    text << "  " << filesDone << " of " << numFiles << (numFiles == 1 ? " file" : " files") << " done, "
         << seconds (audioSeconds) << " of audio";
    // A zero elapsed time is skipped rather than divided by.
    if (wallSeconds > 0.0)
        text << ", " << juce::String (audioSeconds / wallSeconds, 1) << "x real time";
    return text << "\n";
}

void ProgressDisplay::redraw()
{
    const std::scoped_lock lock (mutex);
    erase();
    const auto text = frame ((juce::Time::getMillisecondCounterHiRes() - startedMs) * 0.001);
    out << text << std::flush;
    // The frame always ends in a newline; trimming it keeps fromLines from counting an empty last
    // line.
    drawnLines = text.containsChar ('\n') ? juce::StringArray::fromLines (text.trimEnd()).size() : 0;
}

void ProgressDisplay::erase()
{
    if (drawnLines == 0)
        return;
    // Up to the first line drawn, then clear from there to the end.
    out << "\x1b[" << drawnLines << "A\r\x1b[J" << std::flush;
    drawnLines = 0;
}

void ProgressDisplay::run()
{
    std::unique_lock lock (mutex);
    // True only when stopping was set. A run ending before the first delay returns without
    // drawing.
    if (wake.wait_for (lock, firstDrawAfter, [this] { return stopping; }))
        return;

    while (true)
    {
        // redraw() takes the mutex itself, and std::mutex is not recursive.
        lock.unlock();
        redraw();
        lock.lock();
        if (wake.wait_for (lock, redrawEvery, [this] { return stopping; }))
            return;
    }
}
} // namespace MorvaneRender
