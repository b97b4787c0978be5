# JUCE comes from the system package (Debian's juce-modules-source) unless
# MORVANE_JUCE_DIR points at a checkout, which is then built in-tree.
if(MORVANE_JUCE_DIR)
    if(NOT EXISTS "${MORVANE_JUCE_DIR}/CMakeLists.txt")
        message(FATAL_ERROR "MORVANE_JUCE_DIR='${MORVANE_JUCE_DIR}' is not a JUCE checkout")
    endif()
    add_subdirectory("${MORVANE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
    message(STATUS "Using JUCE from ${MORVANE_JUCE_DIR}")
else()
    find_package(JUCE CONFIG REQUIRED)
    message(STATUS "Using JUCE ${JUCE_VERSION} from ${JUCE_DIR}")
endif()
