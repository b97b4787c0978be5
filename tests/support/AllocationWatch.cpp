#include "AllocationWatch.h"

#include <cstddef>
#include <cstdlib>

#include <execinfo.h>
#include <unistd.h>

namespace allocwatch
{
namespace
{
    // Per thread, so that the message thread or any thread JUCE starts does
    // not count towards the audio calls being watched. Plain integers: only
    // their own thread touches them.
    thread_local bool watching = false;
    thread_local long allocationCount = 0;
    thread_local long freeCount = 0;
} // namespace

Scope::Scope (Counts& into)
    : counts (into), allocationsAtStart (allocationCount), freesAtStart (freeCount), outermost (! watching)
{
    if (outermost)
        watching = true;
}

Scope::~Scope() { stop(); }

void Scope::stop()
{
    if (! running)
        return;
    running = false;
    if (outermost)
        watching = false;
    counts.allocations += allocationCount - allocationsAtStart;
    counts.frees += freeCount - freesAtStart;
}
} // namespace allocwatch

#if MORVANE_ALLOC_HOOKS

// glibc's own entry points, which the replacements forward to. The loaded
// plug-in's calls resolve to these replacements too, since the executable's
// definitions come first in the dynamic linker's search order.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
/** With MORVANE_ALLOC_TRACE set, each watched allocation also prints its
    call stack to stderr, to tell whose code allocated. backtrace() may
    allocate the first time it runs, hence the guard. */
void traceAllocation() noexcept
{
    static const bool tracing = std::getenv ("MORVANE_ALLOC_TRACE") != nullptr;
    thread_local bool inside = false;
    if (! tracing || inside)
        return;
    inside = true;
    void* frames[48];
    const int count = backtrace (frames, 48);
    static const char separator[] = "---- allocation while watched\n";
    [[maybe_unused]] const auto written = write (2, separator, sizeof separator - 1);
    backtrace_symbols_fd (frames, count, 2);
    inside = false;
}

inline void noteAllocation() noexcept
{
    if (allocwatch::watching)
    {
        ++allocwatch::allocationCount;
        traceAllocation();
    }
}
} // namespace

extern "C"
{
    void* malloc (size_t n)
    {
        noteAllocation();
        return __libc_malloc (n);
    }

    void* calloc (size_t count, size_t n)
    {
        noteAllocation();
        return __libc_calloc (count, n);
    }

    void* realloc (void* p, size_t n)
    {
        noteAllocation();
        return __libc_realloc (p, n);
    }

    void* memalign (size_t alignment, size_t n)
    {
        noteAllocation();
        return __libc_memalign (alignment, n);
    }

    void* aligned_alloc (size_t alignment, size_t n)
    {
        noteAllocation();
        return __libc_memalign (alignment, n);
    }

    int posix_memalign (void** out, size_t alignment, size_t n)
    {
        noteAllocation();
        *out = __libc_memalign (alignment, n);
        return *out != nullptr ? 0 : 12; // ENOMEM
    }

    void free (void* p)
    {
        if (allocwatch::watching && p != nullptr)
            ++allocwatch::freeCount;
        __libc_free (p);
    }
}

#endif
