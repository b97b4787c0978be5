#pragma once

#include <cstddef>

/** Checks of a saved plug-in state before it is handed to JUCE's value
    tree reader, which trusts the counts it finds in the data: a damaged
    blob could make it reserve gigabytes, loop for billions of entries or
    recurse until the stack runs out, inside the host's process.

    The check walks the bytes exactly as juce::ValueTree::readFromStream and
    juce::var::readFromStream will (JUCE 7 and 8 read alike), decoding every
    count and size to the number JUCE's reader will act on. It accepts a
    blob only when every such number fits in the bytes that remain, so that
    what JUCE reserves, loops over or copies is bounded by the blob's size.
    Where JUCE tolerates damage instead (reading past the end as zeros, a
    negative count that ends a tree early, an empty property name whose
    value it skips, an unknown value type), the check refuses: JUCE's own
    writer never produces any of these. */
namespace StateBlob
{
/** Deepest nesting a state may have, counting trees and value arrays; ours
    is two levels deep. */
inline constexpr int maxDepth = 32;

/** True when the bytes hold one complete value tree in JUCE's binary form,
    every count and size fits in the bytes that remain, every value's
    declared size is the size JUCE will read, and nesting stays within
    maxDepth. Bytes after the tree are allowed. */
bool isWellFormed (const void* data, size_t size) noexcept;
} // namespace StateBlob
