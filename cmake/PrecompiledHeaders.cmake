# JUCE's headers are most of what compiling one of our files costs: a test
# file that takes 8 seconds spends 5 of them reading juce_audio_processors,
# juce_gui_extra and GoogleTest. A target with many such files reads them
# once, into a precompiled header that each file then loads.
#
# morvane_precompile_juce_headers(<target> [TESTS] [CORE] [SKIP <sources>...])
#   TESTS  adds GoogleTest's headers
#   CORE   only the modules the GUI-free core reads (juce_core,
#          juce_audio_basics): its tests build that header in under half the
#          time of the whole stack's and load it faster
#   SKIP   sources that must not see JUCE first: JUCE's own module sources,
#          which set module options before they include the module headers
#
# The precompiled header is made with the target's flags, not with the
# per-file flags that read JUCE's headers as system headers; so the target
# reads them as system headers everywhere, and our warnings (errors) stay
# about our own code.
function(morvane_precompile_juce_headers target)
    cmake_parse_arguments(ARG "TESTS;CORE" "" "SKIP" ${ARGN})
    if(ARG_CORE)
        set(_headers
            <juce_core/juce_core.h>
            <juce_audio_basics/juce_audio_basics.h>)
    else()
        set(_headers
            <juce_audio_processors/juce_audio_processors.h>
            <juce_audio_utils/juce_audio_utils.h>
            <juce_gui_extra/juce_gui_extra.h>)
    endif()
    if(ARG_TESTS)
        list(APPEND _headers <gtest/gtest.h>)
    endif()
    target_precompile_headers(${target} PRIVATE ${_headers})
    target_include_directories(${target} SYSTEM PRIVATE "${MORVANE_JUCE_MODULES_DIR}")
    # -Wpedantic changes which features the compiler announces (GNU's
    # runtime-sized arrays), and a header precompiled without it would not
    # be used by our files, which have it.
    get_target_property(_binary_dir ${target} BINARY_DIR)
    set_source_files_properties("${_binary_dir}/CMakeFiles/${target}.dir/cmake_pch.hxx.cxx"
        TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wpedantic)
    if(ARG_SKIP)
        set_source_files_properties(${ARG_SKIP} TARGET_DIRECTORY ${target}
                                    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()

# morvane_reuse_juce_headers(<target> FROM <other>)
# Loads the precompiled header of a target compiled with the same flags and
# definitions, instead of building a second copy of it. <target> then
# depends on <other>.
function(morvane_reuse_juce_headers target)
    cmake_parse_arguments(ARG "" "FROM" "" ${ARGN})
    target_precompile_headers(${target} REUSE_FROM ${ARG_FROM})
    target_include_directories(${target} SYSTEM PRIVATE "${MORVANE_JUCE_MODULES_DIR}")
endfunction()
