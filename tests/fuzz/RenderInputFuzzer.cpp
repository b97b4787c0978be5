// Feeds arbitrary bytes to the render tool as the content of its input file:
// the tool's own step that opens an input and checks it (its header walk,
// then libsndfile over the bytes in memory), then the input read in blocks
// the way the render loop reads it. Whatever the bytes,
// nothing may crash, and an input the check lets through must be one the
// tool can play.

#include "InputFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int blockSize = 512;

/** A header may declare billions of samples that the data does not hold,
    and reading past the end of the data costs as much as reading it: the
    start of the input and its last block keep one input fast. */
constexpr juce::int64 maxSamplesFromStart = 1 << 14;

void abortUnlessPlayable (const MorvaneRender::Input& input)
{
    // Written so that NaN fails too.
    if (input.reader == nullptr || input.numChannels < 1 || input.numChannels > 2
        || ! (input.sampleRate >= MorvaneRender::minSampleRate && input.sampleRate <= MorvaneRender::maxSampleRate)
        || input.length < 0 || input.length != input.reader->getLength())
    {
        std::fprintf (stderr,
                      "the check let through %d channels at %g Hz, %lld samples\n",
                      input.numChannels,
                      input.sampleRate,
                      static_cast<long long> (input.length));
        std::abort();
    }
}

void readBlocks (MorvaneRender::Input& input, juce::int64 start, juce::int64 end)
{
    juce::AudioBuffer<float> buffer (input.numChannels, blockSize);
    if (! input.reader->seek (start))
        return;

    for (auto position = start; position < end;)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (blockSize, end - position));
        buffer.setSize (input.numChannels, n, false, false, true);
        buffer.clear();
        if (! input.reader->read (buffer, n))
            return; // a file shorter than its header says ends the render the same way
        position += n;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto opened =
        MorvaneRender::openInput (std::make_unique<juce::MemoryInputStream> (data, size, false), "fuzz input");

    auto* input = std::get_if<MorvaneRender::Input> (&opened);
    if (input == nullptr)
        return 0;

    abortUnlessPlayable (*input);

    const auto fromStart = std::min (input->length, maxSamplesFromStart);
    readBlocks (*input, 0, fromStart);
    readBlocks (*input, std::max (fromStart, input->length - blockSize), input->length);
    return 0;
}
