#pragma once

#include "dsp/Log2Polynomial.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The detector chain's logarithm (dsp/VectorMath-inl.h) in plain float arithmetic, for the
// feed-forward tile passes that the compiler vectorises (the drive's level and WARMTH's easing in
// the tone stages): sixteen lanes per instruction where FastMath.h's double-precision version runs
// eight, and without branches or library calls. Nothing it computes feeds back into the
// detectors, so its error reaches the output once:
//   floatDecibelsFromPower (p)   p in [1e-30, 1e30]   scaled error <= 2.5e-7
// (tests/dsp/FastMathAccuracyTest.cpp; "scaled" as there). The polynomial's terms are rounded
// one by one here, where the chain's vectors fuse them into multiply-adds. With
// ORLENTA_REFERENCE_MATH it is the C library's expression.

namespace orlenta::fastmath
{
#if ORLENTA_REFERENCE_MATH
inline float floatDecibelsFromPower (float power) noexcept { return 10.0f * std::log10 (power); }
#else
// log2 x for positive normal x: x = 2^e m with m in [sqrt(1/2), sqrt(2)), log2 m = t P(t).
inline float floatLog2 (float x) noexcept
{
    namespace k = log2_polynomial;
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const std::int32_t exponent = (bits - k::sqrtHalfBits) >> 23;
    const std::int32_t mantissaBits = (std::int32_t) ((std::uint32_t) bits - ((std::uint32_t) exponent << 23));
    float m;
    std::memcpy (&m, &mantissaBits, sizeof m);

    const float t = m - 1.0f;
    const float t2 = t * t, t4 = t2 * t2;
    const float p03 = (k::c3 * t + k::c2) * t2 + (k::c1 * t + k::c0);
    const float p48 = k::c8 * t4 + ((k::c7 * t + k::c6) * t2 + (k::c5 * t + k::c4));
    return t * (p48 * t4 + p03) + (float) exponent;
}

inline float floatDecibelsFromPower (float power) noexcept { return floatLog2 (power) * 3.0102999566398120f; }
#endif
} // namespace orlenta::fastmath
