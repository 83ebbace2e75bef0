# -DORLENTA_SANITIZE=address,undefined  or  -DORLENTA_SANITIZE=thread
#
# Our own code, the tests and the framework modules that the audio, state and file paths run
# through are instrumented. The framework's drawing, font shaping, windowing and audio device
# modules are not: none of the sanitized tests exercise them in a way that a sanitizer could
# judge, and left as they are they compile with exactly the plain build's command, so ccache
# hands them over from any other tree built with the same compiler instead of compiling the
# largest sources again. The sanitizers' run-time checks of every allocation still cover them.
# Line tables (-g1) are all a report's stack trace needs.
#
# With ORLENTA_BUILD_FUZZERS the instrumented code also carries libFuzzer's coverage
# instrumentation (fuzzer-no-link, clang only). The AddressSanitizer tree is built that way, so
# one sanitized build of the framework serves both the test suite and the fuzz targets.
set(ORLENTA_UNSANITIZED_FRAMEWORK_MODULES
    juce_gui_basics juce_gui_extra juce_graphics juce_audio_devices juce_audio_processors_ara
    juce_audio_plugin_client)

# The signal processing (the engine and the framework's dsp module) carries no coverage
# instrumentation: no outside bytes steer it, its loops would only slow every run down (the
# sanitized suite's included) and flood the fuzzers with features that say nothing about the input.
if(ORLENTA_BUILD_FUZZERS AND NOT ORLENTA_SANITIZE MATCHES "address")
    message(FATAL_ERROR "The fuzz targets are built in the AddressSanitizer tree: add -DORLENTA_SANITIZE=address,undefined")
endif()

if(ORLENTA_SANITIZE)
    set(_orlenta_sanitizer_extras -fno-omit-frame-pointer -g1)
    if(ORLENTA_SANITIZE MATCHES "undefined")
        # Every finding stops the run, so no report can scroll past unnoticed.
        list(APPEND _orlenta_sanitizer_extras -fno-sanitize-recover=undefined)
    endif()
    if(ORLENTA_SANITIZE STREQUAL "thread")
        # The tree is hardened like the plain one (cmake/Hardening.cmake), but the code the
        # sanitizer watches calls the C library's own functions, not their fortified wrappers.
        list(APPEND _orlenta_sanitizer_extras -U_FORTIFY_SOURCE)
    endif()
    set(ORLENTA_SANITIZER_FLAGS -fsanitize=${ORLENTA_SANITIZE} ${_orlenta_sanitizer_extras})
    set(ORLENTA_COVERED_SANITIZER_FLAGS ${ORLENTA_SANITIZER_FLAGS})
    set(_orlenta_sanitizer_link ${ORLENTA_SANITIZE})
    if(ORLENTA_BUILD_FUZZERS)
        set(ORLENTA_COVERED_SANITIZER_FLAGS -fsanitize=${ORLENTA_SANITIZE},fuzzer-no-link ${_orlenta_sanitizer_extras})
        set(_orlenta_sanitizer_link ${ORLENTA_SANITIZE},fuzzer-no-link)
    endif()
    add_link_options(-fsanitize=${_orlenta_sanitizer_link})
endif()

# Called once every target exists, from the top-level CMakeLists.txt.
function(orlenta_apply_sanitizers)
    if(NOT ORLENTA_SANITIZE)
        return()
    endif()

    # The shared code library: our sources and the framework modules it compiles in.
    file(GLOB framework_sources ${ORLENTA_JUCE_DIR}/modules/*/juce_*.cpp ${ORLENTA_JUCE_DIR}/modules/*/juce_*.c)
    foreach(module IN LISTS ORLENTA_UNSANITIZED_FRAMEWORK_MODULES)
        list(FILTER framework_sources EXCLUDE REGEX "/modules/${module}/")
    endforeach()
    set(covered ${ORLENTA_SOURCES} ${framework_sources})
    list(FILTER covered EXCLUDE REGEX "/plugin/engine/|/modules/juce_dsp/")
    set(uncovered ${ORLENTA_SOURCES} ${framework_sources})
    list(FILTER uncovered INCLUDE REGEX "/plugin/engine/|/modules/juce_dsp/")
    set_property(SOURCE ${covered} APPEND PROPERTY COMPILE_OPTIONS ${ORLENTA_COVERED_SANITIZER_FLAGS})
    set_property(SOURCE ${uncovered} APPEND PROPERTY COMPILE_OPTIONS ${ORLENTA_SANITIZER_FLAGS})

    # Everything else is ours through and through; coverage goes where outside bytes are read
    # (the renderer's library reads audio files).
    # The host kit with its own copy of the framework, for the host tests: the faults they look
    # for live in the host's memory as much as in the plug-in's.
    foreach(target orlenta-render orlenta-make-presets orlenta-tests orlenta-concurrency-tests orlenta-soak
                   orlenta_host_kit_juce orlenta-host-tests)
        if(TARGET ${target})
            target_compile_options(${target} PRIVATE ${ORLENTA_SANITIZER_FLAGS})
        endif()
    endforeach()
    foreach(target orlenta_render_core orlenta-fuzz-state-reader orlenta-fuzz-preset-reader orlenta-fuzz-audio-probe
                   orlenta-fuzz-state orlenta-fuzz-preset-load orlenta-fuzz-audio-file)
        if(TARGET ${target})
            target_compile_options(${target} PRIVATE ${ORLENTA_COVERED_SANITIZER_FLAGS})
        endif()
    endforeach()
endfunction()
