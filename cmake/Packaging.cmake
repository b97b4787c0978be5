# Install layout and release packages.
#
# `cmake --install` and CPack read the same install() rules, so a tree
# installed by hand under /usr and the files of the .deb are one and the same.
# CPack adds the Debian control data to the .deb, and an INSTALL text and the
# licence to the top of the .tar.gz (which other distributions unpack anywhere).
# Components: plugins, standalone, render, doc; debian (lintian's overrides)
# only for the .deb, archive (INSTALL, LICENSE) only for the .tar.gz.
#
#   cmake --build build && (cd build && cpack)   # packages in build/packages
#   scripts/package                              # Release build, lintian, dist/

set(MORVANE_PACKAGE_NAME morvane-echo)
# The Debian revision of this upstream version: the package is 1.0.0-1.
set(MORVANE_PACKAGE_REVISION 1)
set(MORVANE_PACKAGE_CONTACT "Quillfen <packages@quillfen.example>")

# Plug-in hosts look in /usr/lib/vst3 and /usr/lib/lv2 (and ~/.vst3, ~/.lv2)
# by those very names, never in the multiarch library folder.
set(MORVANE_INSTALL_VST3_DIR lib/vst3)
set(MORVANE_INSTALL_LV2_DIR lib/lv2)
set(MORVANE_INSTALL_DOC_DIR share/doc/${MORVANE_PACKAGE_NAME})

set(_packaging_sources "${PROJECT_SOURCE_DIR}/packaging")
set(_packaging_build "${PROJECT_BINARY_DIR}/packaging")

# --- The plug-in bundles ----------------------------------------------------
# JUCE builds each bundle in place and writes files beside the module after
# linking (LV2's .ttl descriptions; moduleinfo.json for JUCE 8's VST3), so the
# bundle is installed as a folder. The module inside is installed as the
# target it is, which is what lets `cmake --install --strip` and CPack strip it.
get_target_property(_morvane_product MorvaneEcho JUCE_PRODUCT_NAME)

function(_morvane_install_bundle format extension destination)
    set(_target MorvaneEcho_${format})
    if(NOT TARGET ${_target})
        return()
    endif()
    get_target_property(_bundle ${_target} JUCE_PLUGIN_ARTEFACT_FILE)
    get_target_property(_module_dir ${_target} LIBRARY_OUTPUT_DIRECTORY)
    # Both are generator expressions; the module's folder is the bundle's
    # path followed by the folder inside it ("" or "/Contents/<arch>-linux").
    string(LENGTH "${_bundle}" _bundle_length)
    string(SUBSTRING "${_module_dir}" 0 ${_bundle_length} _module_dir_start)
    if(NOT _module_dir_start STREQUAL _bundle)
        message(FATAL_ERROR "${_target}: cannot tell where in ${_bundle} the module ${_module_dir} lies")
    endif()
    string(SUBSTRING "${_module_dir}" ${_bundle_length} -1 _inside)

    set(_installed_bundle "${destination}/${_morvane_product}.${extension}")
    install(DIRECTORY "${_bundle}"
        DESTINATION "${destination}"
        COMPONENT plugins
        PATTERN "*.so" EXCLUDE)
    # Modules are loaded, never run: no execute bit, as Debian's tools leave
    # the other plug-ins in /usr/lib/lv2 and /usr/lib/vst3.
    install(TARGETS ${_target}
        LIBRARY DESTINATION "${_installed_bundle}${_inside}"
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        COMPONENT plugins)
endfunction()

_morvane_install_bundle(VST3 vst3 ${MORVANE_INSTALL_VST3_DIR})
_morvane_install_bundle(LV2 lv2 ${MORVANE_INSTALL_LV2_DIR})
# A CLAP is one module, not a bundle; CLAP hosts look in /usr/lib/clap.
if(TARGET MorvaneEcho_CLAP)
    install(TARGETS MorvaneEcho_CLAP LIBRARY DESTINATION lib/clap
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        COMPONENT plugins)
endif()

# --- Man pages (and the changelog below), gzipped as Debian wants them -------
find_program(MORVANE_GZIP gzip REQUIRED)

# Writes <name>.gz from packaging/<file> at build time; -n keeps the name and
# time stamp out of the header, so rebuilding gives the same bytes.
function(_morvane_gzipped_file source name out_var)
    set(_copy "${_packaging_build}/${name}")
    add_custom_command(OUTPUT "${_copy}.gz"
        COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${_copy}"
        COMMAND "${MORVANE_GZIP}" -9nf "${_copy}"
        DEPENDS "${source}"
        VERBATIM)
    set(${out_var} "${_copy}.gz" PARENT_SCOPE)
endfunction()

set(_morvane_packaged_files)

if(TARGET MorvaneEcho_Standalone)
    install(TARGETS MorvaneEcho_Standalone RUNTIME DESTINATION bin COMPONENT standalone)
    install(FILES "${_packaging_sources}/morvane-echo.desktop"
        DESTINATION share/applications COMPONENT standalone)
    install(FILES "${PROJECT_SOURCE_DIR}/resources/icon.png"
        DESTINATION share/icons/hicolor/256x256/apps
        RENAME ${MORVANE_PACKAGE_NAME}.png
        COMPONENT standalone)
    _morvane_gzipped_file("${_packaging_sources}/man/MorvaneEcho.1" MorvaneEcho.1 _standalone_man)
    install(FILES "${_standalone_man}" DESTINATION share/man/man1 COMPONENT standalone)
    list(APPEND _morvane_packaged_files "${_standalone_man}")
endif()

if(TARGET MorvaneRender)
    _morvane_gzipped_file("${_packaging_sources}/man/morvane-render.1" morvane-render.1 _render_man)
    install(FILES "${_render_man}" DESTINATION share/man/man1 COMPONENT render)
    list(APPEND _morvane_packaged_files "${_render_man}")
endif()

# --- Copyright and changelog --------------------------------------------------
# The binaries carry JUCE compiled in, so the terms they are conveyed under
# depend on the JUCE they were built with: JUCE 7's open-source licence is
# GPLv3, JUCE 8's is AGPLv3 (MORVANE_JUCE_MAJOR_VERSION: SystemLibraries.cmake).
if(MORVANE_JUCE_MAJOR_VERSION GREATER_EQUAL 8)
    file(READ "${_packaging_sources}/copyright-juce8" MORVANE_COPYRIGHT_JUCE)
else()
    file(READ "${_packaging_sources}/copyright-juce7" MORVANE_COPYRIGHT_JUCE)
endif()
# The CLAP has its wrapper and the CLAP headers compiled in, under MIT.
if(TARGET MorvaneEcho_CLAP)
    file(READ "${_packaging_sources}/copyright-clap" _morvane_copyright_clap)
    string(APPEND MORVANE_COPYRIGHT_JUCE "${_morvane_copyright_clap}\n")
endif()
configure_file("${_packaging_sources}/copyright.in" "${_packaging_build}/copyright" @ONLY)
install(FILES "${_packaging_build}/copyright" DESTINATION ${MORVANE_INSTALL_DOC_DIR} COMPONENT doc)

# The changelog names the package version; a version bump without a new
# entry would ship a changelog that contradicts the package.
set(_changelog "${_packaging_sources}/changelog.Debian")
file(STRINGS "${_changelog}" _first_entry LIMIT_COUNT 1)
set(_expected_entry "${MORVANE_PACKAGE_NAME} (${PROJECT_VERSION}-${MORVANE_PACKAGE_REVISION})")
string(FIND "${_first_entry}" "${_expected_entry}" _at)
if(NOT _at EQUAL 0)
    message(FATAL_ERROR "${_changelog} must begin with an entry for ${_expected_entry}, not: ${_first_entry}")
endif()
_morvane_gzipped_file("${_changelog}" changelog.Debian _changelog_gz)
install(FILES "${_changelog_gz}" DESTINATION ${MORVANE_INSTALL_DOC_DIR} COMPONENT doc)
# CPack runs ldconfig after installing and removing whenever a shared object
# lies one folder below /usr/lib, as the CLAP does in /usr/lib/clap, and has
# no setting to leave the call out; the overrides say so when there is a CLAP.
set(_morvane_lintian_overrides "${_packaging_sources}/lintian-overrides")
if(TARGET MorvaneEcho_CLAP)
    file(READ "${_morvane_lintian_overrides}" _morvane_overrides_text)
    file(READ "${_packaging_sources}/lintian-overrides-clap" _morvane_clap_overrides_text)
    set(_morvane_lintian_overrides "${_packaging_build}/lintian-overrides")
    file(CONFIGURE OUTPUT "${_morvane_lintian_overrides}"
        CONTENT "${_morvane_overrides_text}${_morvane_clap_overrides_text}" @ONLY)
endif()
install(FILES "${_morvane_lintian_overrides}"
    DESTINATION share/lintian/overrides
    RENAME ${MORVANE_PACKAGE_NAME}
    COMPONENT debian)
list(APPEND _morvane_packaged_files "${_changelog_gz}")

add_custom_target(MorvanePackageFiles ALL DEPENDS ${_morvane_packaged_files})

# --- CPack --------------------------------------------------------------------
set(CPACK_PACKAGE_NAME ${MORVANE_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Quillfen")
set(CPACK_PACKAGE_CONTACT "${MORVANE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quillfen.example/morvane-echo")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(_morvane_formats "VST3 and LV2")
if(TARGET MorvaneEcho_CLAP)
    set(_morvane_formats "VST3, CLAP and LV2")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo echo plug-in (${_morvane_formats} and standalone)")
set(CPACK_PACKAGE_DESCRIPTION
    "A two-second stereo delay with two gliding taps, a tone filter, ping-pong\n"
    "cross-mix, soft-clipped feedback, a slow drift and a random walk of the\n"
    "delay time (chaos), followed by two plate reverbs. Seventeen automatable\n"
    "parameters and twelve factory presets.\n"
    "\n"
    "This package holds the ${_morvane_formats} plug-ins, a standalone application\n"
    "and morvane-render, which runs audio files through the effect offline.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_OUTPUT_FILE_PREFIX packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "${MORVANE_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")

set(CPACK_DEBIAN_PACKAGE_NAME ${MORVANE_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MORVANE_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries the binaries link and writes Depends.
# JUCE opens the X11 libraries itself when a window opens, out of its sight:
# the window cannot open without the first two, and the others add cursors,
# screen layouts and shapes when present.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Only the project's own components: a JUCE built from source adds install
# rules of its own (its CMake files, helper programs), which must not ship.
set(CPACK_COMPONENTS_ALL plugins standalone render doc debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

# The archive is unpacked by hand on other distributions: it carries the
# steps to install it and the licence at its top. Left out of `cmake
# --install`, which must not put them into the prefix itself.
install(FILES "${_packaging_sources}/INSTALL" "${PROJECT_SOURCE_DIR}/LICENSE"
    DESTINATION .
    COMPONENT archive
    EXCLUDE_FROM_ALL)
configure_file("${_packaging_sources}/CPackOptions.cmake.in" "${_packaging_build}/CPackOptions.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${_packaging_build}/CPackOptions.cmake")

include(CPack)

# The package checks need the test host; a sanitizer build's binaries only
# run under their own runtime, so packaging them would check nothing real.
if(MORVANE_BUILD_TESTS AND TARGET MorvaneEchoHostTests AND NOT MORVANE_SANITIZER AND NOT MORVANE_BUILD_FUZZERS)
    add_subdirectory(tests/package)
endif()
