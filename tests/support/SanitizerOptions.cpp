// Sanitizer settings compiled into the test programs themselves, so that
// ctest, gtest's test discovery and a test run by hand all behave alike
// without anyone having to export ASAN_OPTIONS first.
#if defined(MORVANE_SANITIZER_BUILD)

extern "C"
{
    // The sanitizer runtimes look these up by name at start-up.
    const char* __asan_default_options();
    const char* __ubsan_default_options();
    const char* __lsan_default_suppressions();

    const char* __asan_default_options()
    {
        return "detect_leaks=1:check_initialization_order=1:strict_init_order=1:"
               "detect_stack_use_after_return=1:print_suppressions=0";
    }

    const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

    // fontconfig, which JUCE's font code starts on first use, keeps what it
    // parsed from the system's configuration files for the life of the
    // process; with the configuration this machine's Debian fonts install,
    // LeakSanitizer finds 384 bytes of it unreachable at exit. Not ours to
    // free, and no frame of it is our code.
    const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
}

#endif
