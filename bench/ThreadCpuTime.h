#pragma once

#include <ctime>

/** CPU time the calling thread has used, in seconds: what the benchmarks
    and the timing tests measure, so that other processes on a shared
    machine do not count. Header-only and free of JUCE, so that every
    program that times something (the benchmarks, the LV2 peer host, the
    host tests) takes it from here, downstream of the code it times. */
inline double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}
