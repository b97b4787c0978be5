# Rebuilding JUCE's modules dominates build time; ccache makes a second
# build directory (sanitizers, fuzzers, a clean clone) nearly free. Paths
# are hashed relative to the source tree so build folders share entries.
#
# The launcher is one small script rather than `cmake -E env … ccache`:
# JUCE hands the launcher on to the nested configure that bootstraps its
# juceaide tool, which takes a single program and no arguments.
find_program(MORVANE_CCACHE ccache)
if(MORVANE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_C_COMPILER_LAUNCHER)
    set(_morvane_launcher "${CMAKE_BINARY_DIR}/ccache-launcher")
    file(CONFIGURE OUTPUT "${_morvane_launcher}.in" CONTENT [[#!/bin/sh
CCACHE_BASEDIR='@CMAKE_SOURCE_DIR@' CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_SLOPPINESS
exec '@MORVANE_CCACHE@' "$@"
]] @ONLY)
    file(COPY_FILE "${_morvane_launcher}.in" "${_morvane_launcher}" ONLY_IF_DIFFERENT)
    file(CHMOD "${_morvane_launcher}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                                  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_C_COMPILER_LAUNCHER "${_morvane_launcher}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${_morvane_launcher}")
endif()
