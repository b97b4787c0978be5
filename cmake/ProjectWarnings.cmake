# Warnings are errors in the project's own sources only. JUCE's module
# sources are compiled into the same targets, so the flags go on our files
# rather than on the targets, and JUCE's headers are read as system headers
# there so that their own warnings stay JUCE's business.
set(MORVANE_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wunused -Wcast-align -Wdouble-promotion -Wformat=2
    -Werror)

function(morvane_strict_warnings)
    foreach(_src IN LISTS ARGN)
        set_property(SOURCE "${_src}" APPEND PROPERTY COMPILE_OPTIONS
            -isystem "${MORVANE_JUCE_MODULES_DIR}" ${MORVANE_WARNING_FLAGS})
    endforeach()
endfunction()
