#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

/** Plays stereo noise through a processor on a thread of its own, as a
    host's audio thread does, for as long as it lives, and keeps what a
    listener would notice: samples that are not numbers, and the loudest.
    The processor is prepared here and released when the thread has
    stopped. Used by the stress tests that work the editor meanwhile. */
class NoiseAudioThread
{
public:
    explicit NoiseAudioThread (juce::AudioProcessor& p, double sampleRate = 44100.0) : processor (p)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~NoiseAudioThread()
    {
        running = false;
        thread.join();
        processor.releaseResources();
    }

    int blocks() const { return blocksDone.load(); }
    int nonFiniteSamples() const { return nonFinite.load(); }
    float loudest() const { return peak.load(); }

    static constexpr int blockSize = 256;

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);

        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto x = buffer.getSample (ch, i);
                    if (! std::isfinite (x))
                        ++nonFinite;
                    else if (std::abs (x) > peak.load())
                        peak = std::abs (x);
                }
            }

            ++blocksDone;
            // About twice real time for 256 samples at 44.1 kHz: busy, yet it
            // leaves the message thread a core on a small machine.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> blocksDone { 0 }, nonFinite { 0 };
    std::atomic<float> peak { 0.0f };
    std::thread thread;
};
