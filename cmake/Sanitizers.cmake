# One sanitizer for the whole build, JUCE included, so that reports cover
# every frame between the host-facing calls and the engine.
if(MORVANE_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzzers need clang: configure with CC=clang CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
    return()
endif()

if(MORVANE_SANITIZER STREQUAL "")
    return()
endif()

if(MORVANE_SANITIZER STREQUAL "thread")
    set(_morvane_san_flags -fsanitize=thread)
elseif(MORVANE_SANITIZER STREQUAL "address")
    set(_morvane_san_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(MORVANE_SANITIZER STREQUAL "undefined")
    set(_morvane_san_flags -fsanitize=undefined -fno-sanitize-recover=undefined)
else()
    message(FATAL_ERROR "Unknown MORVANE_SANITIZER '${MORVANE_SANITIZER}'")
endif()

add_compile_options(${_morvane_san_flags} -fno-omit-frame-pointer -g)
add_link_options(${_morvane_san_flags})
