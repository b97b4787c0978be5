# Where JUCE comes from, decided once at configure time, first match wins:
#
#   1. MORVANE_JUCE_DIR: a JUCE source tree, or a JUCE release archive
#      (.tar.xz, .tar.gz, .tgz, .zip) that is unpacked into the build folder;
#   2. an installed JUCE package of version 8 or later;
#   3. JUCE 8.0.9 from the JUCE project's git repository, pinned to the
#      release's commit (MORVANE_JUCE_FETCH=OFF skips it; without a network
#      it gives up at once and the search goes on);
#   4. an installed JUCE 7 package, with a warning: the plug-in is designed
#      on JUCE 8 and users lose what JUCE 7 gets wrong.
#
# Sets MORVANE_JUCE_VERSION (x.y.z), MORVANE_JUCE_ORIGIN (a sentence for the
# configure log) and MORVANE_JUCE_MODULES_DIR (for include paths read as
# system headers).

set(MORVANE_JUCE_DIR "" CACHE PATH
    "A JUCE source tree or release archive (.tar.xz, .tar.gz, .zip) to build against")
option(MORVANE_JUCE_FETCH "Fetch the pinned JUCE release when no JUCE 8 is installed" ON)

set(MORVANE_JUCE_FETCH_REPOSITORY "https://github.com/juce-framework/JUCE.git")
set(MORVANE_JUCE_FETCH_VERSION "8.0.9")
set(MORVANE_JUCE_FETCH_COMMIT "f72bad64d29715216226685810c5196bd0d79d77")

# The version a JUCE source tree declares in its top-level project() call.
function(_morvane_juce_tree_version tree out_var)
    file(STRINGS "${tree}/CMakeLists.txt" _line REGEX "^project\\(JUCE VERSION [0-9.]+" LIMIT_COUNT 1)
    if(_line MATCHES "VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)")
        set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    else()
        set(${out_var} "" PARENT_SCOPE)
    endif()
endfunction()

# Unpacks a release archive into the build folder, again only when the
# archive's content changes; returns the JUCE tree inside it.
function(_morvane_unpack_juce_archive archive out_var)
    file(SHA256 "${archive}" _hash)
    set(_dest "${CMAKE_BINARY_DIR}/_juce")
    set(_stamp "${_dest}/.unpacked-sha256")
    set(_unpacked "")
    if(EXISTS "${_stamp}")
        file(READ "${_stamp}" _unpacked)
    endif()
    if(NOT _unpacked STREQUAL _hash)
        message(STATUS "Unpacking ${archive}")
        file(REMOVE_RECURSE "${_dest}")
        file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${_dest}")
        file(WRITE "${_stamp}" "${_hash}")
    endif()
    # Release archives hold one top folder (JUCE-x.y.z/); accept a bare tree too.
    file(GLOB _candidates "${_dest}/CMakeLists.txt" "${_dest}/*/CMakeLists.txt")
    list(LENGTH _candidates _count)
    if(NOT _count EQUAL 1)
        message(FATAL_ERROR "${archive} does not hold exactly one JUCE source tree")
    endif()
    get_filename_component(_tree "${_candidates}" DIRECTORY)
    set(${out_var} "${_tree}" PARENT_SCOPE)
endfunction()

# Installed JUCE packages declare an exact-version compatibility, so
# find_package(JUCE 8) would miss 8.0.6: list the installed config folders
# and pick the newest version of at least `min_version`.
function(_morvane_find_installed_juce min_version out_dir out_version)
    set(_prefixes ${CMAKE_PREFIX_PATH} ${CMAKE_SYSTEM_PREFIX_PATH})
    set(_globs)
    foreach(_prefix IN LISTS _prefixes)
        list(APPEND _globs "${_prefix}/lib/cmake/JUCE-*" "${_prefix}/lib/*/cmake/JUCE-*"
                           "${_prefix}/lib64/cmake/JUCE-*" "${_prefix}/share/cmake/JUCE-*")
    endforeach()
    file(GLOB _dirs LIST_DIRECTORIES true ${_globs})

    set(_best_dir "")
    set(_best_version "")
    foreach(_dir IN LISTS _dirs)
        if(NOT EXISTS "${_dir}/JUCEConfig.cmake" OR NOT _dir MATCHES "JUCE-([0-9]+\\.[0-9]+\\.[0-9]+)$")
            continue()
        endif()
        set(_version "${CMAKE_MATCH_1}")
        file(REAL_PATH "${_dir}" _dir)
        if(_version VERSION_GREATER_EQUAL min_version AND _version VERSION_GREATER _best_version)
            set(_best_dir "${_dir}")
            set(_best_version "${_version}")
        endif()
    endforeach()
    set(${out_dir} "${_best_dir}" PARENT_SCOPE)
    set(${out_version} "${_best_version}" PARENT_SCOPE)
endfunction()

# Whether the pinned commit can be fetched now. A machine without a network
# fails to resolve the host at once; the timeout bounds a network that drops
# packets instead.
function(_morvane_juce_repository_reachable out_var)
    set(${out_var} FALSE PARENT_SCOPE)
    find_package(Git QUIET)
    if(NOT GIT_FOUND)
        message(STATUS "JUCE ${MORVANE_JUCE_FETCH_VERSION} not fetched: git is not installed")
        return()
    endif()
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env GIT_TERMINAL_PROMPT=0
                "${GIT_EXECUTABLE}" ls-remote --tags "${MORVANE_JUCE_FETCH_REPOSITORY}" "refs/tags/${MORVANE_JUCE_FETCH_VERSION}"
        RESULT_VARIABLE _status
        OUTPUT_VARIABLE _out
        ERROR_VARIABLE _err
        TIMEOUT 30)
    if(_status EQUAL 0 AND _out MATCHES "${MORVANE_JUCE_FETCH_COMMIT}")
        set(${out_var} TRUE PARENT_SCOPE)
    else()
        string(STRIP "${_err}" _err)
        message(STATUS "JUCE ${MORVANE_JUCE_FETCH_VERSION} not fetched: the repository cannot be reached (${_status}: ${_err})")
    endif()
endfunction()

set(MORVANE_JUCE_VERSION "")
set(MORVANE_JUCE_ORIGIN "")
set(_morvane_juce_tree "")

# 1. A tree or an archive the user named.
if(MORVANE_JUCE_DIR)
    if(IS_DIRECTORY "${MORVANE_JUCE_DIR}")
        if(NOT EXISTS "${MORVANE_JUCE_DIR}/CMakeLists.txt")
            message(FATAL_ERROR "MORVANE_JUCE_DIR='${MORVANE_JUCE_DIR}' is not a JUCE source tree")
        endif()
        set(_morvane_juce_tree "${MORVANE_JUCE_DIR}")
        set(MORVANE_JUCE_ORIGIN "the source tree ${MORVANE_JUCE_DIR}")
    elseif(MORVANE_JUCE_DIR MATCHES "\\.(tar\\.xz|tar\\.gz|tgz|zip)$" AND EXISTS "${MORVANE_JUCE_DIR}")
        _morvane_unpack_juce_archive("${MORVANE_JUCE_DIR}" _morvane_juce_tree)
        set(MORVANE_JUCE_ORIGIN "the archive ${MORVANE_JUCE_DIR}")
    else()
        message(FATAL_ERROR "MORVANE_JUCE_DIR='${MORVANE_JUCE_DIR}' is neither a JUCE source tree "
                            "nor a JUCE release archive (.tar.xz, .tar.gz, .zip)")
    endif()
endif()

# 2. An installed JUCE 8 or later.
if(NOT _morvane_juce_tree)
    _morvane_find_installed_juce(8 _morvane_installed_dir _morvane_installed_version)
    if(_morvane_installed_dir)
        find_package(JUCE ${_morvane_installed_version} EXACT CONFIG REQUIRED
                     PATHS "${_morvane_installed_dir}" NO_DEFAULT_PATH)
        set(MORVANE_JUCE_VERSION "${JUCE_VERSION}")
        set(MORVANE_JUCE_ORIGIN "the installed package in ${JUCE_DIR}")
    endif()
endif()

# 3. The pinned release from the JUCE project.
if(NOT _morvane_juce_tree AND NOT MORVANE_JUCE_VERSION AND MORVANE_JUCE_FETCH)
    include(FetchContent)
    set(_morvane_fetched_tree "${FETCHCONTENT_BASE_DIR}/juce-src")
    if(NOT FETCHCONTENT_BASE_DIR)
        set(_morvane_fetched_tree "${CMAKE_BINARY_DIR}/_deps/juce-src")
    endif()
    # A tree fetched by an earlier configure of this build folder is reused
    # without asking the network again.
    if(EXISTS "${_morvane_fetched_tree}/CMakeLists.txt")
        set(_morvane_can_fetch TRUE)
        set(FETCHCONTENT_UPDATES_DISCONNECTED_JUCE ON)
    else()
        _morvane_juce_repository_reachable(_morvane_can_fetch)
    endif()
    if(_morvane_can_fetch)
        FetchContent_Declare(juce
            GIT_REPOSITORY "${MORVANE_JUCE_FETCH_REPOSITORY}"
            GIT_TAG "${MORVANE_JUCE_FETCH_COMMIT}"
            GIT_PROGRESS TRUE)
        FetchContent_GetProperties(juce)
        if(NOT juce_POPULATED)
            FetchContent_Populate(juce)
        endif()
        set(_morvane_juce_tree "${juce_SOURCE_DIR}")
        set(MORVANE_JUCE_ORIGIN "the JUCE repository, commit ${MORVANE_JUCE_FETCH_COMMIT}")
    endif()
endif()

# 4. Only when nothing better is at hand: an installed JUCE 7.
if(NOT _morvane_juce_tree AND NOT MORVANE_JUCE_VERSION)
    _morvane_find_installed_juce(7 _morvane_installed_dir _morvane_installed_version)
    if(NOT _morvane_installed_dir)
        message(FATAL_ERROR
            "No JUCE found. Name a JUCE 8 source tree or release archive with -DMORVANE_JUCE_DIR=..., "
            "install a JUCE package, or configure with a network so that JUCE ${MORVANE_JUCE_FETCH_VERSION} "
            "can be fetched (scripts/setup installs Debian's juce-modules-source).")
    endif()
    find_package(JUCE ${_morvane_installed_version} EXACT CONFIG REQUIRED
                 PATHS "${_morvane_installed_dir}" NO_DEFAULT_PATH)
    set(MORVANE_JUCE_VERSION "${JUCE_VERSION}")
    set(MORVANE_JUCE_ORIGIN "the installed package in ${JUCE_DIR}")
    message(WARNING
        "Building on JUCE ${JUCE_VERSION}: no JUCE 8 was given, installed or reachable. "
        "MorvaneEcho is designed on JUCE ${MORVANE_JUCE_FETCH_VERSION}; with this JUCE the VST3 "
        "allocates on the heap on every process call (a real-time fault in the host), and the "
        "LV2 bundle lists the note-division labels with values 0..1 instead of 0..15, so hosts "
        "that offer them as a list set wrong divisions. Pass -DMORVANE_JUCE_DIR=<JUCE 8 tree or "
        "archive> to build the plug-in as designed.")
endif()

if(_morvane_juce_tree)
    _morvane_juce_tree_version("${_morvane_juce_tree}" MORVANE_JUCE_VERSION)
    # JUCE builds its juceaide tool during this configure with a plain
    # `cmake --build`, one file at a time; on all cores it is done in a
    # fraction of the time.
    if(NOT DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
        cmake_host_system_information(RESULT _morvane_cores QUERY NUMBER_OF_LOGICAL_CORES)
        set(ENV{CMAKE_BUILD_PARALLEL_LEVEL} ${_morvane_cores})
    endif()
    add_subdirectory("${_morvane_juce_tree}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
    set(MORVANE_JUCE_MODULES_DIR "${_morvane_juce_tree}/modules")
else()
    set(MORVANE_JUCE_MODULES_DIR "${JUCE_MODULES_DIR}")
endif()

if(MORVANE_JUCE_VERSION VERSION_LESS 7.0.5)
    message(FATAL_ERROR "JUCE ${MORVANE_JUCE_VERSION} from ${MORVANE_JUCE_ORIGIN} is too old: MorvaneEcho needs 7.0.5 or later")
endif()

# Recorded in the cache for scripts that need to know what a build folder holds.
set(MORVANE_JUCE_VERSION_USED "${MORVANE_JUCE_VERSION}" CACHE INTERNAL "The JUCE version this build folder uses")
message(STATUS "Using JUCE ${MORVANE_JUCE_VERSION} from ${MORVANE_JUCE_ORIGIN}")
