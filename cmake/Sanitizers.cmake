# -DORLENTA_SANITIZE=address,undefined  or  -DORLENTA_SANITIZE=thread
#
# Our own code, the tests and the framework modules that the audio, state and file paths run
# through are instrumented. The framework's drawing, font shaping, windowing and audio device
# modules are not: none of the sanitized tests exercise them in a way that a sanitizer could
# judge, and left as they are they compile with exactly the plain build's command, so ccache
# hands them over from that build instead of compiling the largest sources a second and a
# third time. The sanitizers' run-time checks of every allocation still cover them.
# Line tables (-g1) are all a report's stack trace needs.
set(ORLENTA_UNSANITIZED_FRAMEWORK_MODULES
    juce_gui_basics juce_gui_extra juce_graphics juce_audio_devices juce_audio_processors_ara
    juce_audio_plugin_client)

if(ORLENTA_SANITIZE)
    set(ORLENTA_SANITIZER_FLAGS -fsanitize=${ORLENTA_SANITIZE} -fno-omit-frame-pointer -g1)
    if(ORLENTA_SANITIZE MATCHES "undefined")
        # Every finding stops the run, so no report can scroll past unnoticed.
        list(APPEND ORLENTA_SANITIZER_FLAGS -fno-sanitize-recover=undefined)
    endif()
    add_link_options(-fsanitize=${ORLENTA_SANITIZE})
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
    set_property(SOURCE ${ORLENTA_SOURCES} ${framework_sources} APPEND PROPERTY COMPILE_OPTIONS ${ORLENTA_SANITIZER_FLAGS})

    # Everything else is ours through and through.
    foreach(target orlenta_render_core orlenta-render orlenta-make-presets orlenta-tests orlenta-concurrency-tests
                   orlenta-soak orlenta-fuzz-state orlenta-fuzz-preset-load)
        if(TARGET ${target})
            target_compile_options(${target} PRIVATE ${ORLENTA_SANITIZER_FLAGS})
        endif()
    endforeach()
endfunction()
