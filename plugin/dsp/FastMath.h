#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The transcendental functions of the per-sample engine loops, in one place.
//
// The engine needs logarithms, exponentials and hyperbolic tangents per band, channel and
// oversampled sample. The C library's versions cost a call each and stop the compiler from
// vectorising the loops around them. The versions here are plain inline arithmetic (short
// polynomials evaluated in double precision on the mantissa, exponent bits set directly, one
// rounding to float at the end), free of branches and library calls, so a loop over the six
// band/channel lanes becomes SIMD code.
//
// Building with ORLENTA_REFERENCE_MATH defined turns every function back into the C library
// expression the engine would otherwise write (std::log10, std::pow, std::tanh). That build
// of the same engine code is the oracle the golden render comparison checks the fast build
// against. The two variants live in differently named inline namespaces, so objects of the
// two builds can never be mixed up at link time.
//
// Error bounds, measured against the standard library in double precision over each
// function's whole input range (tests/engine/FastMathAccuracyTest.cpp); "scaled" is the
// absolute error divided by max(1, |exact result|), i.e. about one float rounding:
//   naturalLog (x)       x in [1.2e-38, 1e38]    scaled error   <= 1.0e-7
//   decibelsFromPower    p in [1e-30, 1e30]      scaled error   <= 1.5e-7 (1.8e-5 dB at -120 dB)
//   decibelsFromLevel    a in [1e-30, 1e30]      scaled error   <= 1.5e-7
//   gainFromDecibels     dB in [-120, 0]         relative error <= 5.5e-7, in [0, 60]: 3.5e-7
//   tanh (x)             x in [-30, 30]          absolute error <= 5.0e-8, exactly odd
// The float C library functions are no closer to the exact values than this (log10f 1.8e-7,
// powf 5.0e-7, tanhf 1.0e-7 by the same measures), and the results here are the same bits as
// theirs on more than 99 % of arguments for the logarithm and the exponential (about 91 % for
// tanh, whose C library version is not correctly rounded).
// Outside those ranges the functions stay finite and monotonic but are not checked: the
// engine floors every power at 1e-12 and every level at 1e-9 before taking a logarithm.

namespace orlenta::fastmath
{
#if ORLENTA_REFERENCE_MATH
inline namespace reference
{
inline float naturalLog (float x) noexcept { return std::log (x); }
inline float decibelsFromPower (float power) noexcept { return 10.0f * std::log10 (power); }
inline float decibelsFromLevel (float level) noexcept { return 20.0f * std::log10 (level); }
inline float gainFromDecibels (float db) noexcept { return std::pow (10.0f, db / 20.0f); }
inline float tanh (float x) noexcept { return std::tanh (x); }
} // namespace reference
#else
inline namespace fast
{
template <typename To, typename From>
inline To bitCast (From from) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To to;
    std::memcpy (&to, &from, sizeof to);
    return to;
}

// log10 x for positive normal float x, in double: x = 2^e m with m in [sqrt(1/2), sqrt(2)),
// ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| < 0.172, as an odd series in s through s^11
// (relative error below 5e-11), then e log10 2 + ln m log10 e. The series is evaluated in
// pairs of terms (Estrin's scheme) rather than one long chain, which the processor can overlap.
inline double log10Double (float x) noexcept
{
    const auto bits = bitCast<std::int32_t> (x);
    const std::int32_t exponent = ((bits >> 23) & 0xff) - 126;
    const float halfToOne = bitCast<float> ((bits & 0x007fffff) | 0x3f000000); // m / 2 or m, in [0.5, 1)

    const bool small = halfToOne < 0.707106781186547524f;
    const double e = (double) (small ? exponent - 1 : exponent);
    const double m = small ? 2.0 * (double) halfToOne : (double) halfToOne;

    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    const double z2 = z * z;
    const double p =
        (1.0 + z * (1.0 / 3.0)) + z2 * ((1.0 / 5.0 + z * (1.0 / 7.0)) + z2 * (1.0 / 9.0 + z * (1.0 / 11.0)));
    const double naturalLogOfM = 2.0 * s * p;
    return e * 0.30102999566398119521 + naturalLogOfM * 0.43429448190325182765;
}

// e^t in double for |t| up to about 700: t = n ln 2 + r with |r| <= ln 2 / 2, a degree-9
// Taylor polynomial for e^r (relative error below 1e-11) evaluated by Estrin's scheme, and 2^n
// put into the exponent bits.
inline double exponentialDouble (double t) noexcept
{
    // Rounds t / ln 2 to the nearest integer: adding 1.5 * 2^52 pushes the fraction out of the
    // mantissa, whose low bits then hold n.
    constexpr double roundingShift = 6755399441055744.0;
    const double shifted = t * 1.4426950408889634074 + roundingShift;
    const double n = shifted - roundingShift;
    const double r = (t - n * 0.69314718036912381649) - n * 1.9082149292705877e-10;

    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double p = ((1.0 + r) + r2 * (1.0 / 2.0 + r * (1.0 / 6.0)))
                     + r4 * ((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + r * (1.0 / 5040.0)))
                     + r8 * (1.0 / 40320.0 + r * (1.0 / 362880.0));

    // In unsigned arithmetic: the bits above the exponent field shift out, which a signed
    // shift may not do.
    const auto twoToTheN = bitCast<double> ((bitCast<std::uint64_t> (shifted) + 1023u) << 52);
    return p * twoToTheN;
}

// The float results below are the nearly exact double values rounded once, with the same
// float operations around them as the C library expressions of the reference build (the
// factor 20 applied in float, dB / 20 divided in float), so both builds agree to the last bit
// on almost every sample instead of drifting apart by an ulp each.
inline float naturalLog (float x) noexcept { return (float) (log10Double (x) * 2.30258509299404568402); }
inline float decibelsFromPower (float power) noexcept { return 10.0f * (float) log10Double (power); }
inline float decibelsFromLevel (float level) noexcept { return 20.0f * (float) log10Double (level); }

inline float gainFromDecibels (float db) noexcept
{
    // Clamped so that 2^n stays a normal double; 10^(+-600 / 20) is far outside float anyway.
    const float q = db / 20.0f;
    const double t = (double) (q < -300.0f ? -300.0f : (q > 300.0f ? 300.0f : q)) * 2.30258509299404568402;
    return (float) exponentialDouble (t);
}

// tanh in double: an odd Taylor polynomial below 1/64, where 1 - 2 / (e^2|x| + 1) would lose
// digits to cancellation, and that form above (absolute error near 1e-16). Both are computed
// and one is chosen, which keeps the lanes of a loop in step. From |x| = 10 on, tanh rounds to
// 1 in float.
inline float tanh (float x) noexcept
{
    const double a = std::fabs ((double) x);
    const double z = a * a;
    const double nearZero = a * (1.0 + z * (-1.0 / 3.0 + z * (2.0 / 15.0 + z * (-17.0 / 315.0))));
    const double far = 1.0 - 2.0 / (exponentialDouble (2.0 * (a < 10.0 ? a : 10.0)) + 1.0);
    const float magnitude = (float) (a < 0.015625 ? nearZero : far);
    return std::copysign (magnitude, x);
}
} // namespace fast
#endif
} // namespace orlenta::fastmath
