#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// A hyperbolic tangent in float for the feed-forward passes (the low band's harmonics, COLOR's
// curve, the drive's saturation), which run it for a whole tile at once: plain arithmetic
// without branches or library calls, so the compiler runs eight or sixteen lanes per
// instruction where the double-precision version of dsp/FastMath.h runs four or eight. Nothing
// it computes feeds back into the detectors, so its error reaches the output once:
//   floatTanh (x)   x in [-30, 30]   absolute error <= 2.5e-7, exactly odd
// (tests/dsp/FastMathAccuracyTest.cpp). Below |x| = 0.6 it is x P(x^2) (degree 5, relative
// error 2.5e-9 before rounding), above 1 - 2 / (e^2|x| + 1) with e^y = 2^(y log2 e) from a
// degree-6 polynomial; from |x| = 10 on it is exactly 1. With ORLENTA_REFERENCE_MATH it is the C
// library's tanh.

namespace orlenta::fastmath
{
#if ORLENTA_REFERENCE_MATH
inline float floatTanh (float x) noexcept { return std::tanh (x); }
#else
inline float floatTanh (float x) noexcept
{
    const float a = std::fabs (x);
    const float z = a * a;
    const float nearZero = a
                           * (0.9999999975112686f
                              + z
                                    * (-0.3333328325948827f
                                       + z
                                             * (0.13331688985669335f
                                                + z
                                                      * (-0.05376870561515246f
                                                         + z * (0.020753629396575008f + z * -0.005852167260321264f)))));

    // e^2a as 2^y, y = 2a log2 e <= 29: y = n + f with n the nearest integer (the float
    // rounding trick: adding 1.5 * 2^23 pushes the fraction out), 2^f by a polynomial.
    const float y = 2.8853900817779268f * (a < 10.0f ? a : 10.0f);
    const float shifted = y + 12582912.0f;
    const float n = shifted - 12582912.0f;
    const float f = y - n;
    const float p =
        1.0000000005541805f
        + f
              * (0.6931472057371433f
                 + f
                       * (0.24022646890391147f
                          + f
                                * (0.055503287771993495f
                                   + f
                                         * (0.009618488988260199f
                                            + f * (0.0013399931138896107f + f * 0.00015345802940753157f)))));
    std::int32_t shiftedBits;
    std::memcpy (&shiftedBits, &shifted, sizeof shiftedBits);
    const std::int32_t scaleBits = (shiftedBits - 0x4b400000 + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);
    const float far = 1.0f - 2.0f / (p * scale + 1.0f);

    return std::copysign (a < 0.6f ? nearZero : far, x);
}
#endif
} // namespace orlenta::fastmath
