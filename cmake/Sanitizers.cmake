# One sanitizer set for the whole build, JUCE included, so that reports
# cover every frame between the host-facing calls and the engine.
#
#   MORVANE_SANITIZER=address  AddressSanitizer + UndefinedBehaviorSanitizer
#                              (LeakSanitizer runs at exit with ASan)
#   MORVANE_SANITIZER=undefined  UBSan alone
#   MORVANE_SANITIZER=thread   ThreadSanitizer
#
# The fuzzers need ASan and clang; with MORVANE_BUILD_FUZZERS every source
# also gets libFuzzer's coverage instrumentation, so one sanitizer build can
# hold both the fuzzers and the whole test suite.
if(MORVANE_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzzers need clang: configure with CC=clang CXX=clang++")
    endif()
    if(MORVANE_SANITIZER STREQUAL "")
        set(MORVANE_SANITIZER address CACHE STRING "" FORCE)
    elseif(NOT MORVANE_SANITIZER STREQUAL "address")
        message(FATAL_ERROR "The fuzzers run under MORVANE_SANITIZER=address, not '${MORVANE_SANITIZER}'")
    endif()
endif()

# Code that no fuzzer reaches keeps every sanitizer check but skips the
# coverage instrumentation, which only guides the fuzzers' mutations and
# costs a fifth of the sanitizer build's compile time.
#   morvane_without_fuzzer_coverage([TARGETS <target>...] [SOURCES <file>...])
# Sources are marked in the calling directory, where their target is made.
function(morvane_without_fuzzer_coverage)
    if(NOT MORVANE_BUILD_FUZZERS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "TARGETS;SOURCES" ${ARGN})
    foreach(_target IN LISTS ARG_TARGETS)
        if(TARGET ${_target})
            target_compile_options(${_target} PRIVATE -fno-sanitize=fuzzer-no-link)
        endif()
    endforeach()
    if(ARG_SOURCES)
        set_property(SOURCE ${ARG_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
    endif()
endfunction()

if(MORVANE_SANITIZER STREQUAL "")
    return()
endif()

if(MORVANE_SANITIZER STREQUAL "thread")
    set(_morvane_san_flags -fsanitize=thread)
elseif(MORVANE_SANITIZER STREQUAL "address")
    set(_morvane_san_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(MORVANE_SANITIZER STREQUAL "undefined")
    set(_morvane_san_flags -fsanitize=undefined -fno-sanitize-recover=undefined)
else()
    message(FATAL_ERROR "Unknown MORVANE_SANITIZER '${MORVANE_SANITIZER}'")
endif()

if(MORVANE_BUILD_FUZZERS)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
# With clang the reports get the file and line of every frame, inlined
# ones included, from the line tables alone; the full debug information a
# debugger reads made the objects ten times as large and every link of
# JUCE's modules slow. gcc's smallest level drops the inlined frames that
# ThreadSanitizer's suppressions match, so gcc keeps -g. Configure with
# CMAKE_BUILD_TYPE=Debug to step through a sanitizer build.
set(_morvane_debug_info -g)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(_morvane_debug_info -gline-tables-only)
    foreach(_lang C CXX)
        string(REGEX REPLACE "(^| )-g( |$)" " " CMAKE_${_lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${_lang}_FLAGS_RELWITHDEBINFO}")
    endforeach()
endif()
add_compile_options(${_morvane_san_flags} -fno-omit-frame-pointer ${_morvane_debug_info})
add_link_options(${_morvane_san_flags})

# Tells test code that the sanitizer owns the allocator (the allocation
# watch in the real-time tests steps aside) and which one runs.
add_compile_definitions(MORVANE_SANITIZER_BUILD=1)
