#pragma once

#include <juce_core/juce_core.h>

// The engine's explicit SIMD code runs on the best instruction set the processor has (AVX-512,
// AVX2 or the baseline). A program that compares builds or instruction sets can hold it to one
// of them with the environment variable ORLENTA_SIMD_TARGET, named as Google Highway names them
// (AVX3, AVX2, SCALAR). Returns an error message when the name is not one this machine runs,
// and an empty string otherwise (also when the variable is not set).
juce::String followSimdTargetOfEnvironment();
