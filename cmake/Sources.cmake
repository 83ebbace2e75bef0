# Every product source under plugin/. The engine (plugin/engine/) is a target of its own, built
# three ways; the rest is the plug-in's own code. Both compile exactly like the plug-in's shared
# code (its definitions and include paths, position-independent, hidden symbols) plus our
# warnings, and nothing reads errno or floating-point exception flags: without them the compiler
# can vectorise square roots and turn the engine's per-lane choices into branch-free selects.
file(GLOB_RECURSE ORLENTA_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/plugin/*.cpp
    ${CMAKE_SOURCE_DIR}/plugin/*.h)
file(GLOB ORLENTA_ENGINE_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/plugin/engine/*.cpp
    ${CMAKE_SOURCE_DIR}/plugin/engine/*.h)
set(ORLENTA_PLUGIN_CODE_SOURCES ${ORLENTA_SOURCES})
list(REMOVE_ITEM ORLENTA_PLUGIN_CODE_SOURCES ${ORLENTA_ENGINE_SOURCES})

# The engine's explicit SIMD loops (Google Highway, cmake/LinkRules.cmake) are compiled for
# AVX-512, AVX2 and the baseline instruction set, and the best one the processor has is picked
# at run time.
set(ORLENTA_SIMD_TARGETS "HWY_DISABLED_TARGETS=(HWY_SSSE3|HWY_SSE4)")

# The engine sees only the framework modules it builds on (juce_dsp, juce_audio_basics and what
# they need), never the host-facing ones: an engine file that included juce_audio_processors, or
# the processor's header through it, would not compile.
set(ORLENTA_ENGINE_MODULES_DIR ${CMAKE_BINARY_DIR}/engine-modules)
file(MAKE_DIRECTORY ${ORLENTA_ENGINE_MODULES_DIR})
foreach(module juce_core juce_audio_basics juce_audio_formats juce_dsp)
    file(CREATE_LINK ${ORLENTA_JUCE_DIR}/modules/${module} ${ORLENTA_ENGINE_MODULES_DIR}/${module} SYMBOLIC)
endforeach()
set_property(TARGET orlenta_warnings APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${ORLENTA_ENGINE_MODULES_DIR})
set(ORLENTA_ALL_INCLUDES $<TARGET_PROPERTY:ORLENTA,INCLUDE_DIRECTORIES>)
set(ORLENTA_ENGINE_INCLUDES
    $<FILTER:$<FILTER:${ORLENTA_ALL_INCLUDES},EXCLUDE,/modules/?$>,EXCLUDE,juce_audio_processors>
    ${ORLENTA_ENGINE_MODULES_DIR})

function(orlenta_add_product_objects name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "ENGINE" "" "SOURCES;DEFINITIONS")
    add_library(${name} OBJECT ${arg_SOURCES})
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:ORLENTA,COMPILE_DEFINITIONS> ${ORLENTA_SIMD_TARGETS}
                                               ${arg_DEFINITIONS})
    if(arg_ENGINE)
        target_include_directories(${name} PRIVATE ${ORLENTA_ENGINE_INCLUDES})
    else()
        target_include_directories(${name} PRIVATE ${ORLENTA_ALL_INCLUDES})
    endif()
    target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:ORLENTA,COMPILE_OPTIONS> -fno-math-errno
                                           -fno-trapping-math)
    target_link_libraries(${name} PRIVATE OrlentaAssets orlenta_warnings juce::juce_recommended_config_flags
                                  PUBLIC hwy::hwy)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# The plug-in's own code: host shell, parameters and state, editor. The shared code library
# carries it; every program also links one engine.
orlenta_add_product_objects(orlenta_plugin_code SOURCES ${ORLENTA_PLUGIN_CODE_SOURCES})
target_link_libraries(ORLENTA PRIVATE orlenta_plugin_code)

# Plain arithmetic in the engine is never fused into multiply-adds: the same inline code compiled
# into loops for different instruction sets (the band split on its own and inside the detector
# chain) must give the same bits. Explicit SIMD code fuses where it says so.
set_source_files_properties(${ORLENTA_ENGINE_SOURCES} PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

# The engine as it ships; with the C library's transcendental functions instead of
# dsp/FastMath.h's and dsp/VectorMath-inl.h's (the oracle the shipping build is measured
# against); and with every hot loop in its baseline-instruction copy only (dsp/VectorClones.h,
# and Highway's static target).
orlenta_add_product_objects(orlenta_engine ENGINE SOURCES ${ORLENTA_ENGINE_SOURCES})
orlenta_add_product_objects(orlenta_engine_reference ENGINE SOURCES ${ORLENTA_ENGINE_SOURCES}
    DEFINITIONS ORLENTA_REFERENCE_MATH=1)
orlenta_add_product_objects(orlenta_engine_baseline ENGINE SOURCES ${ORLENTA_ENGINE_SOURCES}
    DEFINITIONS ORLENTA_SINGLE_TARGET=1 HWY_COMPILE_ONLY_STATIC=1)
