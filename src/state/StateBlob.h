#pragma once

#include <cstddef>

/** Checks of a saved plug-in state before it is handed to JUCE's value
    tree reader, which trusts the counts it finds in the data: a damaged
    blob could make it reserve gigabytes, loop for billions of entries or
    recurse until the stack runs out, inside the host's process. */
namespace StateBlob
{
/** Deepest nesting a state may have; ours is two levels deep. */
inline constexpr int maxDepth = 32;

/** True when the bytes hold one complete value tree in JUCE's binary form,
    every count fits in the bytes that remain, and nesting stays within
    maxDepth. Bytes after the tree are allowed. */
bool isWellFormed (const void* data, size_t size) noexcept;
} // namespace StateBlob
