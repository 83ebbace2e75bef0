#pragma once

// The engine's per-sample loops (and the spectrum display's transform and line rasteriser) are
// compiled three times on x86-64: for the baseline instruction set every 64-bit processor has,
// for AVX2, whose registers hold all eight detector lanes in floats (four in doubles) at once,
// and for AVX-512, whose 32 registers hold a whole tile pass's state where AVX2's 16 spill it
// to the stack. The loader picks the best copy the processor can run, once.
//
// The copies compute the same bits: the wider ones only process more lanes per instruction.
// Plain arithmetic in the engine is never contracted into fused multiply-adds
// (-ffp-contract=off), which would round differently.
//
// Functions with this attribute must not be inline and are best kept to the few hot loops:
// each one is a second copy in the binary. They are flattened (every call inside inlined):
// the compiler does not otherwise inline plain functions into a copy built for another target,
// and the per-lane step must be inlined to run as SIMD code.
//
// GCC only: clang refuses flatten on such functions, and without it the copies would be slower
// than one. Not under ThreadSanitizer, whose runtime is not up yet when the loader picks the
// copy (the program crashes at start). ORLENTA_SINGLE_TARGET builds the baseline copy alone:
// the tests compare such a build with this one bit for bit.

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__)                 \
    && ! defined(ORLENTA_SINGLE_TARGET)
# define ORLENTA_VECTOR_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default"), flatten))
#else
# define ORLENTA_VECTOR_CLONES
#endif
