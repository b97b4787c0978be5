#pragma once

/** Counts heap allocations and frees made by the current thread while it is
    being watched. The test programs replace malloc, calloc, realloc,
    memalign, aligned_alloc, posix_memalign and free for this; operator new
    and delete end up there too.

    Sanitizers bring their own allocator, which replacements would fight, so
    under ASan, TSan (gcc's and clang's spellings) or a MORVANE_SANITIZER
    build the hooks are left out: available() is then false and the counts
    stay 0. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(MORVANE_SANITIZER_BUILD)
#define MORVANE_ALLOC_HOOKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MORVANE_ALLOC_HOOKS 0
#endif
#endif
#ifndef MORVANE_ALLOC_HOOKS
#define MORVANE_ALLOC_HOOKS 1
#endif

namespace allocwatch
{
constexpr bool available() { return MORVANE_ALLOC_HOOKS == 1; }

struct Counts
{
    long allocations = 0;
    long frees = 0;

    long total() const { return allocations + frees; }
};

/** Watches the calling thread from construction to destruction (or stop())
    and adds what it saw to `into`. Nests harmlessly: only the outermost
    scope switches the watch. */
class Scope
{
public:
    explicit Scope (Counts& into);
    ~Scope();
    void stop();

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

private:
    Counts& counts;
    long allocationsAtStart, freesAtStart;
    bool outermost, running = true;
};
} // namespace allocwatch
