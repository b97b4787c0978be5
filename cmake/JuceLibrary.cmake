# One build of JUCE's modules per build folder.
#
# JUCE hands its modules out as interface libraries whose sources compile
# into every target that links them: left alone, the plug-in's shared code,
# the core's tests and the VST3 test host would each compile the whole
# stack again. morvane_add_juce_library(<name> SETTINGS_OF <plug-in target>)
# instead moves the module sources into one static library, compiled with
# the plug-in's shared-code settings (so the plug-in runs exactly the JUCE it
# always ran), and leaves the module targets with their headers, definitions
# and system libraries only. Everything that links <name> gets all three.
#
# Only a program that needs a module compiled with other settings compiles
# that module itself: morvane_juce_module_sources(<out> <module>) gives the
# sources for it (the VST3 test host builds juce_audio_processors with VST3
# hosting on; see tests/host).

# The module targets that `roots` need, roots included, each once.
function(_morvane_juce_module_closure out_var)
    get_property(_known GLOBAL PROPERTY _juce_module_names)
    set(_pending ${ARGN})
    set(_seen)
    while(_pending)
        list(POP_FRONT _pending _module)
        string(REGEX REPLACE "^juce::" "" _module "${_module}")
        if(NOT _module IN_LIST _known OR _module IN_LIST _seen)
            continue()
        endif()
        list(APPEND _seen ${_module})
        get_target_property(_deps ${_module} INTERFACE_LINK_LIBRARIES)
        if(_deps)
            list(APPEND _pending ${_deps})
        endif()
    endwhile()
    set(${out_var} ${_seen} PARENT_SCOPE)
endfunction()

function(morvane_add_juce_library name)
    cmake_parse_arguments(ARG "" "SETTINGS_OF" "" ${ARGN})
    if(NOT TARGET "${ARG_SETTINGS_OF}")
        message(FATAL_ERROR "morvane_add_juce_library: SETTINGS_OF names no target")
    endif()

    # Every module the plug-in's shared code links, directly or through
    # another module.
    get_target_property(_links ${ARG_SETTINGS_OF} LINK_LIBRARIES)
    _morvane_juce_module_closure(_modules ${_links})

    add_library(${name} STATIC)
    foreach(_module IN LISTS _modules)
        get_target_property(_sources ${_module} INTERFACE_SOURCES)
        if(_sources)
            target_sources(${name} PRIVATE ${_sources})
            set_property(GLOBAL PROPERTY MORVANE_JUCE_SOURCES_${_module} "${_sources}")
            set_property(TARGET ${_module} PROPERTY INTERFACE_SOURCES "")
        endif()
        target_link_libraries(${name} PUBLIC juce::${_module})
    endforeach()

    # The system libraries JUCE links to the plug-in target itself rather
    # than to a module (Debian's JUCE 7 does so for libpng and libjpeg)
    # follow the module code that calls them.
    foreach(_link IN LISTS _links)
        if(_link MATCHES "^juce::pkgconfig_")
            target_link_libraries(${name} PUBLIC ${_link})
        endif()
    endforeach()

    # The shared code's own definitions and include paths (the plug-in's
    # name, which JUCE's JACK client and accessibility code read, and the
    # project's JUCE options), as they stand once the plug-in is set up.
    get_target_property(_definitions ${ARG_SETTINGS_OF} COMPILE_DEFINITIONS)
    get_target_property(_includes ${ARG_SETTINGS_OF} INCLUDE_DIRECTORIES)
    target_compile_definitions(${name} PRIVATE ${_definitions})
    if(_includes)
        target_include_directories(${name} PRIVATE ${_includes})
    endif()
    target_link_libraries(${name} PUBLIC juce::juce_recommended_config_flags)
    # Hidden, as in JUCE's own shared code: the modules end up inside the
    # plug-in modules, which export nothing but their entry points.
    set_target_properties(${name} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# The sources of one of JUCE's modules, for a program that compiles that
# module with settings of its own.
function(morvane_juce_module_sources out_var module)
    get_property(_sources GLOBAL PROPERTY MORVANE_JUCE_SOURCES_${module})
    if(NOT _sources)
        message(FATAL_ERROR "JUCE's ${module} is not in the JUCE library")
    endif()
    set(${out_var} ${_sources} PARENT_SCOPE)
endfunction()
