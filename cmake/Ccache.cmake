# Rebuilding JUCE's modules dominates build time; ccache makes a second
# build directory (sanitizers, fuzzers, a clean clone) nearly free. Paths
# are hashed relative to the source tree so build folders share entries.
find_program(MORVANE_CCACHE ccache)
if(MORVANE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(_morvane_launcher "${CMAKE_COMMAND}" -E env
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros
        "${MORVANE_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${_morvane_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_morvane_launcher})
endif()
