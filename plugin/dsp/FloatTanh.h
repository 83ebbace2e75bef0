#pragma once

#include "dsp/ChannelLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

// A hyperbolic tangent in float for the feed-forward passes (the low band's harmonics, COLOR's
// curve, the drive's saturation), which run it for a whole tile at once: plain arithmetic
// without branches or library calls, so the compiler runs eight or sixteen lanes per
// instruction where the double-precision version of dsp/FastMath.h runs four or eight. Nothing
// it computes feeds back into the detectors, so its error reaches the output once:
//   floatTanh (x)   x in [-30, 30]   absolute error <= 2.5e-7, exactly odd
// (tests/dsp/FastMathAccuracyTest.cpp). Below |x| = 0.6 it is x P(x^2) (degree 5, relative
// error 2.5e-9 before rounding), above 1 - 2 / (e^2|x| + 1) with e^y = 2^(y log2 e) from a
// degree-6 polynomial; from |x| = 10 on it is exactly 1. With ORLENTA_REFERENCE_MATH it is the C
// library's tanh. It also runs on channel lanes (dsp/ChannelLanes.h), each lane as a float would.

namespace orlenta::fastmath
{
// The few per-lane operations it needs, for a float and for channel lanes (dsp/ChannelLanes.h),
// so that one definition serves both, operation for operation.
namespace tanh_lanes
{
using dsp::ChannelLanes;
using dsp::ChannelMask;

inline float magnitude (float x) noexcept { return std::fabs (x); }
inline ChannelLanes magnitude (ChannelLanes x) noexcept { return dsp::abs (x); }
inline float lessThen (float a, float limit, float then, float otherwise) noexcept
{
    return a < limit ? then : otherwise;
}
inline ChannelLanes lessThen (ChannelLanes a, float limit, ChannelLanes then, ChannelLanes otherwise) noexcept
{
    return dsp::select (a < limit, then, otherwise);
}
inline ChannelLanes lessThen (ChannelLanes a, float limit, ChannelLanes then, float otherwise) noexcept
{
    return dsp::select (a < limit, then, ChannelLanes {} + otherwise);
}
inline float withSignOf (float magnitudeValue, float x) noexcept { return std::copysign (magnitudeValue, x); }
inline ChannelLanes withSignOf (ChannelLanes magnitudeValue, ChannelLanes x) noexcept
{
    ChannelMask m, sign;
    std::memcpy (&m, &magnitudeValue, sizeof m);
    std::memcpy (&sign, &x, sizeof sign);
    m = (m & 0x7fffffff) | (sign & ~0x7fffffff);
    std::memcpy (&magnitudeValue, &m, sizeof m);
    return magnitudeValue;
}
template <typename T>
using Bits = std::conditional_t<std::is_same_v<T, float>, std::int32_t, ChannelMask>;
} // namespace tanh_lanes

#if ORLENTA_REFERENCE_MATH
inline float floatTanh (float x) noexcept { return std::tanh (x); }
inline dsp::ChannelLanes floatTanh (dsp::ChannelLanes x) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
        x[lane] = std::tanh (x[lane]);
    return x;
}
#else
template <typename T>
inline T floatTanhOf (T x) noexcept
{
    using namespace tanh_lanes;
    const T a = magnitude (x);
    const T z = a * a;
    const T nearZero = a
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
    const T y = 2.8853900817779268f * lessThen (a, 10.0f, a, 10.0f);
    const T shifted = y + 12582912.0f;
    const T n = shifted - 12582912.0f;
    const T f = y - n;
    const T p = 1.0000000005541805f
                + f
                      * (0.6931472057371433f
                         + f
                               * (0.24022646890391147f
                                  + f
                                        * (0.055503287771993495f
                                           + f
                                                 * (0.009618488988260199f
                                                    + f * (0.0013399931138896107f + f * 0.00015345802940753157f)))));
    Bits<T> shiftedBits;
    std::memcpy (&shiftedBits, &shifted, sizeof shiftedBits);
    const Bits<T> scaleBits = (shiftedBits - 0x4b400000 + 127) << 23;
    T scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);
    const T far = 1.0f - 2.0f / (p * scale + 1.0f);

    return withSignOf (lessThen (a, 0.6f, nearZero, far), x);
}

inline float floatTanh (float x) noexcept { return floatTanhOf (x); }
inline dsp::ChannelLanes floatTanh (dsp::ChannelLanes x) noexcept { return floatTanhOf (x); }
#endif
} // namespace orlenta::fastmath
