#include "NoteDivision.h"

#include <algorithm>

namespace NoteDivision
{
float getNoteDivisionMs (int index, double bpm) noexcept
{
    // Base lengths in beats; the triplet and dotted factors are applied
    // afterwards in single precision.
    static constexpr std::array<double, count> baseFactors { 4.0, 2.0, 2.0,  2.0,  1.0,  1.0,   1.0,   0.5,
                                                             0.5, 0.5, 0.25, 0.25, 0.25, 0.125, 0.125, 0.125 };
    static constexpr float tripletFactor = 0.6666667f;
    static constexpr float dottedFactor = 1.5f;

    const double beatMs = bpm > 0.0 ? 60000.0 / bpm : 500.0;
    const int i = std::clamp (index, 0, count - 1);

    auto ms = static_cast<float> (beatMs * baseFactors[static_cast<size_t> (i)]);

    if (i > 0)
    {
        const int kind = (i - 1) % 3; // 0 straight, 1 triplet, 2 dotted
        if (kind == 1)
            ms *= tripletFactor;
        else if (kind == 2)
            ms *= dottedFactor;
    }

    return std::clamp (ms, 1.0f, 2000.0f);
}
} // namespace NoteDivision
