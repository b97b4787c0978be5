# Where the CLAP wrapper (clap-juce-extensions, with the CLAP headers and
# clap-helpers as its submodules) comes from, decided once at configure
# time after JUCE, first match wins:
#
#   1. MORVANE_CLAP_DIR: a checkout of the wrapper with its submodules, or
#      an archive of one (.tar.xz, .tar.gz, .tgz, .zip) that is unpacked
#      into the build folder; when it is unusable, configuring stops;
#   2. the wrapper's git repository at the pinned commit, with submodules
#      (MORVANE_CLAP_FETCH=OFF skips it; without a network it gives up at
#      once);
#   3. nothing: the CLAP is left out, with a message saying why, and every
#      other format and test builds as before.
#
# Whatever the origin, the tree is used from a copy in the build folder
# with the patches in cmake/patches/ applied to it (each says why it is
# there), so a checkout the user named is never modified.
#
# Defines morvane_add_clap(<juce plug-in target>), which makes
# <target>_CLAP when a wrapper was found and JUCE can build it, and sets
# MORVANE_CLAP_ORIGIN for the configure log.

set(MORVANE_CLAP_DIR "" CACHE PATH
    "A clap-juce-extensions checkout with submodules, or an archive of one (.tar.xz, .tar.gz, .zip)")
option(MORVANE_CLAP_FETCH "Fetch the pinned clap-juce-extensions commit when MORVANE_CLAP_DIR is not set" ON)

set(MORVANE_CLAP_FETCH_REPOSITORY "https://github.com/free-audio/clap-juce-extensions.git")
set(MORVANE_CLAP_FETCH_COMMIT "51a9359315298de632cf44e9d7524940868441e6")

set(_morvane_clap_patches
    "${CMAKE_CURRENT_LIST_DIR}/patches/clap-juce-extensions-no-allocation-in-process.patch"
    "${CMAKE_CURRENT_LIST_DIR}/patches/clap-juce-extensions-stepped-choices.patch")
set(_morvane_clap_work "${CMAKE_BINARY_DIR}/_clap")

# A tree is a usable wrapper when it has its CMake entry point and both
# submodules filled in (a clone without --recursive has empty folders).
function(_morvane_clap_tree_usable tree out_var)
    if(EXISTS "${tree}/CMakeLists.txt" AND EXISTS "${tree}/src/wrapper/clap-juce-wrapper.cpp"
       AND EXISTS "${tree}/clap-libs/clap/include/clap/clap.h"
       AND EXISTS "${tree}/clap-libs/clap-helpers/include/clap/helpers/plugin.hh")
        set(${out_var} TRUE PARENT_SCOPE)
    else()
        set(${out_var} FALSE PARENT_SCOPE)
    endif()
endfunction()

# The one folder inside `dir` that holds a wrapper tree (archives hold one
# top folder; a bare tree is accepted too), or "" when there is none.
function(_morvane_clap_find_tree dir out_var)
    file(GLOB _candidates "${dir}/src/wrapper/clap-juce-wrapper.cpp" "${dir}/*/src/wrapper/clap-juce-wrapper.cpp")
    list(LENGTH _candidates _count)
    set(${out_var} "" PARENT_SCOPE)
    if(_count EQUAL 1)
        get_filename_component(_tree "${_candidates}" DIRECTORY)
        get_filename_component(_tree "${_tree}/../.." ABSOLUTE)
        set(${out_var} "${_tree}" PARENT_SCOPE)
    endif()
endfunction()

# Copies (or unpacks) `source` into the build folder and applies the patches,
# again only when the source or a patch changes: `identity` names the source
# (an archive's hash, a checkout's path and commit). Stops configuring when a
# patch does not apply, since the wrapper would then be built with the fault
# the patch is there for.
function(_morvane_clap_stage source identity out_var)
    set(_stamp_text "${identity}")
    foreach(_patch IN LISTS _morvane_clap_patches)
        file(SHA256 "${_patch}" _patch_hash)
        string(APPEND _stamp_text "\n${_patch_hash}")
    endforeach()
    set(_stamp "${_morvane_clap_work}/.staged")
    set(_staged "")
    if(EXISTS "${_stamp}")
        file(READ "${_stamp}" _staged)
    endif()
    set(_dest "${_morvane_clap_work}/src")

    if(NOT _staged STREQUAL _stamp_text)
        find_program(MORVANE_PATCH_EXECUTABLE patch)
        if(NOT MORVANE_PATCH_EXECUTABLE)
            message(FATAL_ERROR "The CLAP wrapper needs 'patch' to be built as MorvaneEcho needs it "
                                "(scripts/setup installs it)")
        endif()
        file(REMOVE_RECURSE "${_morvane_clap_work}")
        file(MAKE_DIRECTORY "${_dest}")
        if(IS_DIRECTORY "${source}")
            message(STATUS "Copying the CLAP wrapper from ${source}")
            file(COPY "${source}/" DESTINATION "${_dest}" PATTERN ".git" EXCLUDE)
        else()
            message(STATUS "Unpacking ${source}")
            file(ARCHIVE_EXTRACT INPUT "${source}" DESTINATION "${_dest}")
        endif()
        _morvane_clap_find_tree("${_dest}" _tree)
        _morvane_clap_tree_usable("${_tree}" _usable)
        if(NOT _usable)
            message(FATAL_ERROR "${source} does not hold one clap-juce-extensions tree with its "
                                "submodules (clap-libs/clap, clap-libs/clap-helpers) filled in")
        endif()
        foreach(_patch IN LISTS _morvane_clap_patches)
            execute_process(
                COMMAND "${MORVANE_PATCH_EXECUTABLE}" -p1 --forward --batch --no-backup-if-mismatch
                        --reject-file=- -i "${_patch}"
                WORKING_DIRECTORY "${_tree}"
                RESULT_VARIABLE _status
                OUTPUT_VARIABLE _out
                ERROR_VARIABLE _err)
            if(NOT _status EQUAL 0)
                file(REMOVE "${_stamp}")
                message(FATAL_ERROR "${_patch} does not apply to the CLAP wrapper from ${source}:\n${_out}${_err}"
                                    "If this wrapper already has the change, remove the patch from "
                                    "cmake/FindClapWrapper.cmake.")
            endif()
        endforeach()
        file(WRITE "${_stamp}" "${_stamp_text}")
    endif()
    _morvane_clap_find_tree("${_dest}" _tree)
    set(${out_var} "${_tree}" PARENT_SCOPE)
endfunction()

# Whether the pinned commit can be fetched now; gives up at once without a
# network, and the timeout bounds a network that drops packets instead.
function(_morvane_clap_repository_reachable out_var)
    set(${out_var} FALSE PARENT_SCOPE)
    find_package(Git QUIET)
    if(NOT GIT_FOUND)
        set(MORVANE_CLAP_LEFT_OUT "git is not installed to fetch the wrapper" PARENT_SCOPE)
        return()
    endif()
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env GIT_TERMINAL_PROMPT=0
                "${GIT_EXECUTABLE}" ls-remote "${MORVANE_CLAP_FETCH_REPOSITORY}" HEAD
        RESULT_VARIABLE _status
        OUTPUT_VARIABLE _out
        ERROR_VARIABLE _err
        TIMEOUT 30)
    if(_status EQUAL 0)
        set(${out_var} TRUE PARENT_SCOPE)
    else()
        string(STRIP "${_err}" _err)
        set(MORVANE_CLAP_LEFT_OUT
            "MORVANE_CLAP_DIR is not set and ${MORVANE_CLAP_FETCH_REPOSITORY} cannot be reached (${_status}: ${_err})"
            PARENT_SCOPE)
    endif()
endfunction()

set(MORVANE_CLAP_ORIGIN "")
set(MORVANE_CLAP_LEFT_OUT "")
set(_morvane_clap_tree "")

# 1. A checkout or an archive the user named.
if(MORVANE_CLAP_DIR)
    if(IS_DIRECTORY "${MORVANE_CLAP_DIR}")
        _morvane_clap_tree_usable("${MORVANE_CLAP_DIR}" _morvane_usable)
        if(NOT _morvane_usable)
            message(FATAL_ERROR "MORVANE_CLAP_DIR='${MORVANE_CLAP_DIR}' is not a clap-juce-extensions "
                                "checkout with its submodules (git submodule update --init --recursive)")
        endif()
        set(_morvane_clap_identity "${MORVANE_CLAP_DIR}")
        find_package(Git QUIET)
        if(GIT_FOUND)
            execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${MORVANE_CLAP_DIR}" rev-parse HEAD
                OUTPUT_VARIABLE _morvane_head ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
            string(APPEND _morvane_clap_identity " ${_morvane_head}")
        endif()
        _morvane_clap_stage("${MORVANE_CLAP_DIR}" "${_morvane_clap_identity}" _morvane_clap_tree)
        set(MORVANE_CLAP_ORIGIN "the checkout ${MORVANE_CLAP_DIR}")
    elseif(MORVANE_CLAP_DIR MATCHES "\\.(tar\\.xz|tar\\.gz|tgz|zip)$" AND EXISTS "${MORVANE_CLAP_DIR}")
        file(SHA256 "${MORVANE_CLAP_DIR}" _morvane_archive_hash)
        _morvane_clap_stage("${MORVANE_CLAP_DIR}" "${_morvane_archive_hash}" _morvane_clap_tree)
        set(MORVANE_CLAP_ORIGIN "the archive ${MORVANE_CLAP_DIR}")
    else()
        message(FATAL_ERROR "MORVANE_CLAP_DIR='${MORVANE_CLAP_DIR}' is neither a clap-juce-extensions "
                            "checkout nor an archive of one (.tar.xz, .tar.gz, .zip)")
    endif()
endif()

# 2. The pinned commit from the wrapper's repository.
if(NOT _morvane_clap_tree AND MORVANE_CLAP_FETCH)
    include(FetchContent)
    set(_morvane_fetched_tree "${FETCHCONTENT_BASE_DIR}/clap_juce_extensions-src")
    if(NOT FETCHCONTENT_BASE_DIR)
        set(_morvane_fetched_tree "${CMAKE_BINARY_DIR}/_deps/clap_juce_extensions-src")
    endif()
    # A tree fetched by an earlier configure of this build folder is reused
    # without asking the network again.
    _morvane_clap_tree_usable("${_morvane_fetched_tree}" _morvane_can_fetch)
    if(_morvane_can_fetch)
        set(FETCHCONTENT_UPDATES_DISCONNECTED_CLAP_JUCE_EXTENSIONS ON)
    else()
        _morvane_clap_repository_reachable(_morvane_can_fetch)
    endif()
    if(_morvane_can_fetch)
        FetchContent_Declare(clap_juce_extensions
            GIT_REPOSITORY "${MORVANE_CLAP_FETCH_REPOSITORY}"
            GIT_TAG "${MORVANE_CLAP_FETCH_COMMIT}"
            GIT_SUBMODULES_RECURSE TRUE)
        FetchContent_GetProperties(clap_juce_extensions)
        if(NOT clap_juce_extensions_POPULATED)
            FetchContent_Populate(clap_juce_extensions)
        endif()
        _morvane_clap_stage("${clap_juce_extensions_SOURCE_DIR}" "fetched ${MORVANE_CLAP_FETCH_COMMIT}"
                            _morvane_clap_tree)
        set(MORVANE_CLAP_ORIGIN "the clap-juce-extensions repository, commit ${MORVANE_CLAP_FETCH_COMMIT}")
    endif()
elseif(NOT _morvane_clap_tree)
    set(MORVANE_CLAP_LEFT_OUT "neither MORVANE_CLAP_DIR nor MORVANE_CLAP_FETCH is set")
endif()

if(_morvane_clap_tree)
    # Not the top project, the wrapper downloads nothing: its examples and
    # clap-helpers' download options are off.
    add_subdirectory("${_morvane_clap_tree}" "${CMAKE_BINARY_DIR}/clap-juce-extensions" EXCLUDE_FROM_ALL)
endif()

# Adds <target>_CLAP, built from the same shared code as the other formats,
# and records in the cache (MORVANE_CLAP_BUILT) whether it did, for scripts
# that need to know what a build folder holds.
function(morvane_add_clap target)
    set(MORVANE_CLAP_BUILT OFF CACHE INTERNAL "Whether this build folder builds the CLAP")
    if(NOT _morvane_clap_tree)
        message(STATUS "The CLAP is left out: ${MORVANE_CLAP_LEFT_OUT}")
        return()
    endif()
    message(STATUS "Building the CLAP with the wrapper from ${MORVANE_CLAP_ORIGIN}")

    clap_juce_extensions_plugin(TARGET ${target}
        CLAP_ID "com.quillfen.morvaneecho"
        CLAP_FEATURES audio-effect delay reverb stereo
        # Choices and switches keep their own ranges (Note Division is 0..15),
        # so a host lists and automates every value.
        CLAP_USE_JUCE_PARAMETER_RANGES DISCRETE
        # Parameter events take effect at their own sample: the block is split
        # there and nowhere else. A coarser grid would save little (splits
        # happen only where the host sends events), and the wrapper rounds a
        # coarser split up past the event, applying it early by up to a block.
        CLAP_PROCESS_EVENTS_RESOLUTION_SAMPLES 1)

    set(MORVANE_CLAP_BUILT ON CACHE INTERNAL "Whether this build folder builds the CLAP")

    # What JUCE gives its own modules: nothing left undefined at link time
    # (the sanitizer builds relax it in src/plugin/CMakeLists.txt, as for VST3/LV2).
    if(NOT MORVANE_SANITIZER)
        target_link_options(${target}_CLAP PRIVATE LINKER:--no-undefined)
    endif()
endfunction()
