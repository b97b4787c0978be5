#pragma once

/** Marks a function whose loops the compiler vectorises: on x86-64 it is
    compiled three times, for AVX-512, AVX2 and the baseline, and the copy
    the processor can run is chosen when the program is loaded. The core is
    compiled with -ffp-contract=off, so every copy performs the same float
    operations in the same order and gives the same bits. Sanitizer builds
    keep one copy. */
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(MORVANE_SANITIZER_BUILD)
#define MORVANE_VECTOR_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#else
#define MORVANE_VECTOR_CLONES
#endif
