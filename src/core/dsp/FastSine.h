#pragma once

#include <cstdint>
#include <cstring>

/** The sine of the drift LFOs, inline so that the compiler can vectorise it
    over a block of phases (a library call cannot be).

    Single precision throughout: the argument is reduced to [-pi/2, pi/2]
    by the nearest multiple of pi, with pi split in three so that the
    reduction is exact up to the last subtraction, and the Taylor series is
    summed to the x^13 term (truncation error below 7e-10). Over the LFOs'
    phase range, every float from 0 to 2 pi, it is within 1.2e-7 (2^-23) of
    std::sin (float), at most two units in the last place. */
namespace FastSine
{
inline float sin (float phase) noexcept
{
    // k = phase / pi rounded to the nearest integer, by the addition of
    // 1.5 * 2^23, which leaves k in the low bits of t.
    constexpr float inversePi = 0.318309886183790671537767526745f;
    constexpr float roundingBias = 12582912.0f;
    const float t = phase * inversePi + roundingBias;
    const float k = t - roundingBias;

    // r = phase - k pi. piHigh has few enough bits that k * piHigh and the
    // first subtraction are exact for the k of the phase range.
    constexpr float piHigh = 3.140625f;
    constexpr float piMiddle = 9.676535846665502e-4f;
    constexpr float piLow = 5.126688136514179e-12f;
    const float r = ((phase - k * piHigh) - k * piMiddle) - k * piLow;
    const float r2 = r * r;

    float p = 1.0f / 6227020800.0f; // 1/13!
    p = p * r2 - 1.0f / 39916800.0f; // 1/11!
    p = p * r2 + 1.0f / 362880.0f; // 1/9!
    p = p * r2 - 1.0f / 5040.0f; // 1/7!
    p = p * r2 + 1.0f / 120.0f; // 1/5!
    p = p * r2 - 1.0f / 6.0f; // 1/3!
    const float sinR = r + r * r2 * p;

    // sin (phase) = (-1)^k sin (r): the lowest bit of t is k's parity.
    std::uint32_t bits, kBits;
    std::memcpy (&bits, &sinR, sizeof bits);
    std::memcpy (&kBits, &t, sizeof kBits);
    bits ^= kBits << 31;
    float result;
    std::memcpy (&result, &bits, sizeof result);
    return result;
}
} // namespace FastSine
