# Debian's zlib, libpng and libjpeg rather than JUCE's own copies.
#
# JUCE 8 compiles copies of these libraries into every binary unless told
# otherwise; Debian's policy (and lintian, which reports each copy as an
# error) wants the system's shared libraries, which get security fixes once
# for all programs. Debian's JUCE 7 already builds this way, so only a JUCE
# that would compile its copies is switched over.

# The JUCE in use tells its version in a header.
get_target_property(_juce_include_dirs juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
set(MORVANE_JUCE_MAJOR_VERSION "")
foreach(_dir IN LISTS _juce_include_dirs MORVANE_JUCE_MODULES_DIR)
    set(_header "${_dir}/juce_core/system/juce_StandardHeader.h")
    if(NOT MORVANE_JUCE_MAJOR_VERSION AND EXISTS "${_header}")
        file(STRINGS "${_header}" _line REGEX "^#define JUCE_MAJOR_VERSION +[0-9]+")
        string(REGEX REPLACE ".* ([0-9]+)$" "\\1" MORVANE_JUCE_MAJOR_VERSION "${_line}")
    endif()
endforeach()
if(NOT MORVANE_JUCE_MAJOR_VERSION)
    message(FATAL_ERROR "Cannot find JUCE's version in ${_juce_include_dirs}")
endif()

if(MORVANE_JUCE_MAJOR_VERSION GREATER_EQUAL 8 AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_package(ZLIB REQUIRED)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    # The JUCE library compiles JUCE's modules: these choose the system's
    # headers there, and the libraries follow it into every format and tool.
    target_compile_definitions(MorvaneJuce PRIVATE
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0)
    target_link_libraries(MorvaneJuce PUBLIC ZLIB::ZLIB PNG::PNG JPEG::JPEG)
    message(STATUS "JUCE ${MORVANE_JUCE_MAJOR_VERSION}: zlib, libpng and libjpeg from the system")
endif()
