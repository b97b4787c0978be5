#pragma once

#include <array>

/** Tempo-synced delay lengths. Each straight note value is followed by its
    triplet ("T") and its dotted (".") value, from a whole note down to a
    thirty-second. */
namespace NoteDivision
{
inline constexpr int count = 16;
inline constexpr int quarterNoteIndex = 4;

inline constexpr std::array<const char*, count> labels { "1/1",   "1/2",  "1/2T",  "1/2.", "1/4",  "1/4T",
                                                         "1/4.",  "1/8",  "1/8T",  "1/8.", "1/16", "1/16T",
                                                         "1/16.", "1/32", "1/32T", "1/32." };

/** Length of division `index` at `bpm`, in milliseconds, limited to the
    delay line's 1..2000 ms. A non-positive tempo counts as 120 BPM. */
float getNoteDivisionMs (int index, double bpm) noexcept;
} // namespace NoteDivision
