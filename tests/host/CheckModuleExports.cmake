# Checks what a built plug-in module shows the process that loads it:
#   - its dynamic symbol table defines exactly the entry points EXPECTED,
#     so that no class of ours or of JUCE's can be bound by (or bind to)
#     another module in the same host;
#   - it is bound in full at load time (BIND_NOW or FLAGS_1 NOW), so no
#     lazy-binding resolver runs on the audio thread's first call.
#
#   cmake -DMODULE=<the .so> -DEXPECTED=<symbol,symbol,...>
#         -DNM=<nm> -DREADELF=<readelf> -P CheckModuleExports.cmake

cmake_minimum_required(VERSION 3.22)

foreach(_var MODULE EXPECTED NM READELF)
    if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
        message(FATAL_ERROR "CheckModuleExports: -D${_var}=... is missing")
    endif()
endforeach()
if(NOT EXISTS "${MODULE}")
    message(FATAL_ERROR "CheckModuleExports: ${MODULE} does not exist")
endif()

function(_run out_var)
    execute_process(COMMAND ${ARGN}
        RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    if(NOT _status EQUAL 0)
        message(FATAL_ERROR "'${ARGN}' failed (${_status}): ${_err}")
    endif()
    set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()

# "<address> <type> <name>[@version]" for every symbol the module defines.
_run(_nm_out "${NM}" -D --defined-only "${MODULE}")
string(REPLACE "\n" ";" _lines "${_nm_out}")
set(_exported)
foreach(_line IN LISTS _lines)
    if(NOT _line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
        continue()
    endif()
    # Type A is a version node's name, not code or data.
    if(CMAKE_MATCH_1 STREQUAL "A")
        continue()
    endif()
    string(REGEX REPLACE "@.*$" "" _name "${CMAKE_MATCH_2}")
    list(APPEND _exported "${_name}")
endforeach()
list(REMOVE_DUPLICATES _exported)
list(SORT _exported)

string(REPLACE "," ";" _expected "${EXPECTED}")
list(SORT _expected)

set(_extra ${_exported})
list(REMOVE_ITEM _extra ${_expected})
set(_missing ${_expected})
if(_exported)
    list(REMOVE_ITEM _missing ${_exported})
endif()

set(_problems "")
if(_extra)
    list(LENGTH _extra _count)
    list(JOIN _extra "\n    " _shown)
    string(APPEND _problems "exports ${_count} symbol(s) beyond its entry points:\n    ${_shown}\n")
endif()
if(_missing)
    list(JOIN _missing ", " _shown)
    string(APPEND _problems "does not export the entry point(s) a host looks up: ${_shown}\n")
endif()

_run(_dynamic "${READELF}" -d -W "${MODULE}")
if(NOT _dynamic MATCHES "BIND_NOW" AND NOT _dynamic MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
    string(APPEND _problems "is bound lazily: its dynamic section has neither BIND_NOW nor FLAGS_1 NOW\n")
endif()

if(_problems)
    message(FATAL_ERROR "${MODULE}\n${_problems}")
endif()
list(JOIN _exported ", " _shown)
message(STATUS "${MODULE} exports ${_shown} and is bound at load")
