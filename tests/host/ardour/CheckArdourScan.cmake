# Scans the built VST3 bundle with Ardour's own plug-in scanner, the helper
# program Ardour runs on every bundle before it offers the plug-in to the
# user, and checks what Ardour would list: name, vendor, category, buses.
#
#   cmake -DSCANNER=<ardour-vst3-scanner> -DBUNDLE=<MorvaneEcho.vst3>
#         -DWORK_DIR=<scratch folder> -DEXPECTED_VERSION=<x.y.z>
#         -P CheckArdourScan.cmake
#
# The scanner writes its findings as XML to
# $XDG_CACHE_HOME/ardour<N>/vst/<hash>.v3i; WORK_DIR stands in for the home
# folder so that a run never touches the user's own Ardour cache.

cmake_minimum_required(VERSION 3.22)

foreach(_var SCANNER BUNDLE WORK_DIR EXPECTED_VERSION)
    if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
        message(FATAL_ERROR "CheckArdourScan: -D${_var}=... is missing")
    endif()
endforeach()

# The scanner derives the library's file name from the bundle folder's own
# name, so "…/Contents/x86_64-linux/../.." would make it look for "..so".
get_filename_component(BUNDLE "${BUNDLE}" REALPATH)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Debian installs the scanner next to Ardour's private libraries (libpbd…)
# without a run path; Ardour's launcher script sets LD_LIBRARY_PATH the same way.
get_filename_component(_ardour_lib_dir "${SCANNER}" DIRECTORY)
if(DEFINED ENV{LD_LIBRARY_PATH} AND NOT "$ENV{LD_LIBRARY_PATH}" STREQUAL "")
    set(_ld_path "${_ardour_lib_dir}:$ENV{LD_LIBRARY_PATH}")
else()
    set(_ld_path "${_ardour_lib_dir}")
endif()

execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env
            "HOME=${WORK_DIR}"
            "XDG_CACHE_HOME=${WORK_DIR}/.cache"
            "XDG_CONFIG_HOME=${WORK_DIR}/.config"
            "XDG_DATA_HOME=${WORK_DIR}/.local/share"
            "LD_LIBRARY_PATH=${_ld_path}"
            "${SCANNER}" --force --verbose "${BUNDLE}"
    RESULT_VARIABLE _scan_result
    OUTPUT_VARIABLE _scan_out
    ERROR_VARIABLE _scan_err
    TIMEOUT 60)

if(NOT _scan_result STREQUAL "0")
    message(FATAL_ERROR
        "Ardour's scanner could not load ${BUNDLE} (exit: ${_scan_result})\n"
        "--- stdout ---\n${_scan_out}\n--- stderr ---\n${_scan_err}")
endif()

file(GLOB_RECURSE _cache_files "${WORK_DIR}/.cache/*.v3i")
list(LENGTH _cache_files _cache_count)
if(NOT _cache_count EQUAL 1)
    message(FATAL_ERROR
        "Expected one .v3i cache file from the scanner, found ${_cache_count}: ${_cache_files}\n"
        "--- stdout ---\n${_scan_out}\n--- stderr ---\n${_scan_err}")
endif()
file(READ "${_cache_files}" _cache)

# One plug-in class per bundle: a second entry would show up in Ardour's
# plug-in list as a second MorvaneEcho.
string(REGEX MATCHALL "<VST3Info " _entries "${_cache}")
list(LENGTH _entries _entry_count)
if(NOT _entry_count EQUAL 1)
    message(FATAL_ERROR "Expected one <VST3Info> entry, found ${_entry_count}:\n${_cache}")
endif()
string(REGEX MATCH "<VST3Info [^>]*>" _info "${_cache}")

# attribute | how to compare | expected value
#   is:  the whole value;  has: one of the '|'-separated category words
#   lacks: none of them may be this word
#
# The uid is what Ardour sessions store to find the plug-in again; it comes
# from the manufacturer and plug-in codes, and changing either orphans every
# saved session that uses MorvaneEcho.
set(_expectations
    "name|is|MorvaneEcho"
    "vendor|is|Quillfen"
    "category|has|Fx"
    "category|lacks|Instrument"
    "uid|is|ABCDEF019182FAEB516C666E4D727665"
    "version|is|${EXPECTED_VERSION}"
    "n_inputs|is|2"
    "n_outputs|is|2"
    "n_aux_inputs|is|0"
    "n_aux_outputs|is|0"
    "n_midi_inputs|is|0"
    "n_midi_outputs|is|0")

set(_failures "")
foreach(_row IN LISTS _expectations)
    string(REPLACE "|" ";" _fields "${_row}")
    list(GET _fields 0 _attr)
    list(GET _fields 1 _mode)
    list(GET _fields 2 _want)

    # The leading space keeps "n_inputs" from matching inside "n_aux_inputs".
    if(NOT _info MATCHES " ${_attr}=\"([^\"]*)\"")
        string(APPEND _failures "  ${_attr}: not reported\n")
        continue()
    endif()
    set(_got "${CMAKE_MATCH_1}")

    if(_mode STREQUAL "is")
        if(NOT _got STREQUAL _want)
            string(APPEND _failures "  ${_attr}: '${_got}', expected '${_want}'\n")
        endif()
    else()
        string(REPLACE "|" ";" _words "${_got}")
        list(FIND _words "${_want}" _at)
        if(_mode STREQUAL "has" AND _at EQUAL -1)
            string(APPEND _failures "  ${_attr}: '${_got}', expected it to include '${_want}'\n")
        elseif(_mode STREQUAL "lacks" AND NOT _at EQUAL -1)
            string(APPEND _failures "  ${_attr}: '${_got}', expected it not to include '${_want}'\n")
        endif()
    endif()
endforeach()

message(STATUS "Ardour's scanner reported for ${BUNDLE}:\n${_info}")
if(NOT _failures STREQUAL "")
    message(FATAL_ERROR "Ardour sees MorvaneEcho differently than expected:\n${_failures}")
endif()
