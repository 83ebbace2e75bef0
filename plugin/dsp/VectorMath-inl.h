// The engine's logarithms and exponentials on Highway vectors of floats, for the loops written
// with explicit SIMD (the detector chain). Included once per instruction set by a file that
// compiles itself for each (hwy/foreach_target.h), hence the include guard that toggles.
//
// Both are short polynomials in float, free of branches and tables: a logarithm or an
// exponential sits on the path from one oversampled sample's output to the next sample's gain,
// so their latency counts more than their throughput. Error bounds, measured against the C
// library in double precision over the ranges the engine uses (tests/dsp/VectorMathTest.cpp),
// with "scaled" the absolute error divided by max(1, |exact result|):
//   Log2 (x)              x in [1e-30, 1e30]   scaled error   <= 2.5e-7 (measured 1.2e-7)
//   Exp2 (x)              x in [-40, 20]       relative error <= 2.5e-7 (measured 1.7e-7)
//   GainFromDecibels (dB) dB in [-120, 60]     relative error <= 1.0e-6 (measured 8.1e-7, most of
//                         it the float rounding of dB log2(10) / 20 before the exponential)
// The polynomials' own errors are below 3e-8 (log2 (1 + t) / t, degree 8, t in [-0.293, 0.414])
// and 2e-9 (2^f, degree 6, f in [-0.5, 0.5]); the rest is float rounding.
//
// With ORLENTA_REFERENCE_MATH the same functions take every lane through the C library (log2f,
// exp2f): that build is the oracle the shipping build is measured against.

#if defined(ORLENTA_DSP_VECTOR_MATH_INL_H) == defined(HWY_TARGET_TOGGLE)
# ifdef ORLENTA_DSP_VECTOR_MATH_INL_H
#  undef ORLENTA_DSP_VECTOR_MATH_INL_H
# else
#  define ORLENTA_DSP_VECTOR_MATH_INL_H
# endif

# include <hwy/highway.h>

# include "dsp/Log2Polynomial.h"

# include <cmath>

HWY_BEFORE_NAMESPACE();
namespace orlenta::vectormath::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

# if ORLENTA_REFERENCE_MATH
template <class D, class V, typename Function>
HWY_INLINE V perLane (D d, V x, Function function)
{
    HWY_ALIGN float lanes[hn::MaxLanes (d)];
    hn::Store (x, d, lanes);
    for (size_t i = 0; i < hn::Lanes (d); ++i)
        lanes[i] = function (lanes[i]);
    return hn::Load (d, lanes);
}

template <class D, class V>
HWY_INLINE V Log2 (D d, V x)
{
    return perLane (d, x, [] (float v) { return std::log2 (v); });
}

template <class D, class V>
HWY_INLINE V Exp2 (D d, V x)
{
    return perLane (d, x, [] (float v) { return std::exp2 (v); });
}
# else
// log2 x for positive normal x: x = 2^e m with m in [sqrt(1/2), sqrt(2)) (the exponent taken
// from the bits after subtracting those of sqrt(1/2), so no comparison is needed), then
// log2 m = t P(t) with t = m - 1, P evaluated by Estrin's scheme (three levels instead of eight).
template <class D, class V>
HWY_INLINE V Log2 (D d, V x)
{
    namespace k = orlenta::log2_polynomial;
    const hn::RebindToSigned<D> di;
    const auto bits = hn::BitCast (di, x);
    const auto shifted = hn::Sub (bits, hn::Set (di, k::sqrtHalfBits));
    const auto exponent = hn::ShiftRight<23> (shifted);
    const auto m = hn::BitCast (d, hn::Sub (bits, hn::ShiftLeft<23> (exponent)));
    const auto e = hn::ConvertTo (d, exponent);

    const auto t = hn::Sub (m, hn::Set (d, 1.0f));
    const auto t2 = hn::Mul (t, t);
    const auto t4 = hn::Mul (t2, t2);
    const auto p01 = hn::MulAdd (hn::Set (d, k::c1), t, hn::Set (d, k::c0));
    const auto p23 = hn::MulAdd (hn::Set (d, k::c3), t, hn::Set (d, k::c2));
    const auto p45 = hn::MulAdd (hn::Set (d, k::c5), t, hn::Set (d, k::c4));
    const auto p67 = hn::MulAdd (hn::Set (d, k::c7), t, hn::Set (d, k::c6));
    const auto p03 = hn::MulAdd (p23, t2, p01);
    const auto p47 = hn::MulAdd (p67, t2, p45);
    const auto p48 = hn::MulAdd (hn::Set (d, k::c8), t4, p47);
    const auto p = hn::MulAdd (p48, t4, p03);
    return hn::MulAdd (t, p, e);
}

// 2^x for x in about [-126, 127] (clamped there): x = n + f with n the nearest integer, 2^f by
// a polynomial of degree 6 (Estrin's scheme), 2^n put into the exponent bits.
template <class D, class V>
HWY_INLINE V Exp2 (D d, V x)
{
    const hn::RebindToSigned<D> di;
    const auto clamped = hn::Min (hn::Max (x, hn::Set (d, -126.0f)), hn::Set (d, 126.0f));
    const auto n = hn::Round (clamped);
    const auto f = hn::Sub (clamped, n);
    const auto f2 = hn::Mul (f, f);
    const auto f4 = hn::Mul (f2, f2);
    const auto p01 = hn::MulAdd (hn::Set (d, 0.6931472057371433f), f, hn::Set (d, 1.0000000005541805f));
    const auto p23 = hn::MulAdd (hn::Set (d, 0.055503287771993495f), f, hn::Set (d, 0.24022646890391147f));
    const auto p45 = hn::MulAdd (hn::Set (d, 0.0013399931138896107f), f, hn::Set (d, 0.009618488988260199f));
    const auto p46 = hn::MulAdd (hn::Set (d, 0.00015345802940753157f), f2, p45);
    const auto p03 = hn::MulAdd (p23, f2, p01);
    const auto p = hn::MulAdd (p46, f4, p03);
    const auto scale = hn::BitCast (d, hn::ShiftLeft<23> (hn::Add (hn::ConvertTo (di, n), hn::Set (di, 127))));
    return hn::Mul (p, scale);
}
# endif

// The engine's decibel conversions on top of them.
template <class D, class V>
HWY_INLINE V DecibelsFromPower (D d, V power)
{
# if ORLENTA_REFERENCE_MATH
    return perLane (d, power, [] (float v) { return 10.0f * std::log10 (v); });
# else
    return hn::Mul (Log2 (d, power), hn::Set (d, 3.0102999566398120f));
# endif
}

template <class D, class V>
HWY_INLINE V DecibelsFromLevel (D d, V level)
{
# if ORLENTA_REFERENCE_MATH
    return perLane (d, level, [] (float v) { return 20.0f * std::log10 (v); });
# else
    return hn::Mul (Log2 (d, level), hn::Set (d, 6.0205999132796239f));
# endif
}

template <class D, class V>
HWY_INLINE V GainFromDecibels (D d, V db)
{
# if ORLENTA_REFERENCE_MATH
    return perLane (d, db, [] (float v) { return std::pow (10.0f, v / 20.0f); });
# else
    return Exp2 (d, hn::Mul (db, hn::Set (d, 0.16609640474436813f)));
# endif
}
} // namespace orlenta::vectormath::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
