#pragma once

// The engine's per-sample loops (and the spectrum display's transform and line rasteriser) are
// compiled twice on x86-64: for the baseline instruction set every 64-bit processor has, and
// for AVX2, whose registers hold all eight detector lanes in floats (four in doubles) at once.
// The loader picks the copy the processor can run, once.
//
// Both copies compute the same bits: AVX2 only processes more lanes per instruction. Fused
// multiply-add, which would round differently, is deliberately not among the targets.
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
# define ORLENTA_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default"), flatten))
#else
# define ORLENTA_VECTOR_CLONES
#endif
