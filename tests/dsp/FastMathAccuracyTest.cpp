#include "dsp/FastMath.h"
#include "dsp/FloatLog.h"
#include "dsp/FloatTanh.h"

#include <gtest/gtest.h>

#include <functional>

// Each approximation of dsp/FastMath.h against the standard library in double precision,
// over each function's whole input range, stepping through the float bit patterns (every 251st,
// a prime stride, so every exponent and a spread of mantissas are visited). The bounds are the ones written
// next to the functions.

namespace
{
namespace fm = orlenta::fastmath;

struct Approximation
{
    const char* name;
    std::function<float (float)> fast;
    std::function<double (double)> exact;
    float from, to;
    bool relativeError; // else the absolute error, divided by the exact value where that exceeds 1
    double bound;
};

std::int32_t bitsOf (float x)
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

float floatOf (std::int32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

// Largest error over the floats from..to (same sign), every stride-th bit pattern plus both ends.
double largestError (const Approximation& a, std::int32_t stride)
{
    double worst = 0.0;
    auto check = [&] (float x) {
        const double exact = a.exact ((double) x);
        const double error = std::abs ((double) a.fast (x) - exact);
        worst = std::max (worst, error / (a.relativeError ? std::abs (exact) : std::max (1.0, std::abs (exact))));
    };

    const bool negative = a.to <= 0.0f;
    const auto lo = bitsOf (std::abs (negative ? a.to : a.from)), hi = bitsOf (std::abs (negative ? a.from : a.to));
    for (std::int32_t bits = lo; bits < hi; bits += stride)
        check (negative ? -floatOf (bits) : floatOf (bits));
    check (a.from);
    check (a.to);
    return worst;
}
} // namespace

TEST (FastMath, EveryApproximationStaysWithinItsBoundOverItsWholeRange)
{
    const auto floatTanh = [] (float x) { return fm::floatTanh (x); }; // the float one of its overloads
    const Approximation table[] = {
        { "naturalLog", fm::naturalLog, [] (double x) { return std::log (x); }, 1.2e-38f, 1.0e38f, false, 1.0e-7 },
        { "decibelsFromPower", fm::decibelsFromPower, [] (double p) { return 10.0 * std::log10 (p); }, 1.0e-30f,
          1.0e30f, false, 1.5e-7 },
        { "decibelsFromLevel", fm::decibelsFromLevel, [] (double a) { return 20.0 * std::log10 (a); }, 1.0e-30f,
          1.0e30f, false, 1.5e-7 },
        { "gainFromDecibels (cut)", fm::gainFromDecibels, [] (double db) { return std::pow (10.0, db / 20.0); },
          -120.0f, 0.0f, true, 5.5e-7 },
        { "gainFromDecibels (boost)", fm::gainFromDecibels, [] (double db) { return std::pow (10.0, db / 20.0); }, 0.0f,
          60.0f, true, 3.5e-7 },
        { "tanh (negative)", fm::tanh, [] (double x) { return std::tanh (x); }, -30.0f, 0.0f, false, 5.0e-8 },
        { "tanh (positive)", fm::tanh, [] (double x) { return std::tanh (x); }, 0.0f, 30.0f, false, 5.0e-8 },
        { "floatDecibelsFromPower", fm::floatDecibelsFromPower, [] (double p) { return 10.0 * std::log10 (p); },
          1.0e-30f, 1.0e30f, false, 2.5e-7 },
        { "floatTanh (negative)", floatTanh, [] (double x) { return std::tanh (x); }, -30.0f, 0.0f, false, 2.5e-7 },
        { "floatTanh (positive)", floatTanh, [] (double x) { return std::tanh (x); }, 0.0f, 30.0f, false, 2.5e-7 },
    };

    for (const auto& approximation : table)
    {
        const double error = largestError (approximation, 251);
        EXPECT_LE (error, approximation.bound) << approximation.name;
        std::cout << "[ accuracy ] " << approximation.name << ": largest "
                  << (approximation.relativeError ? "relative" : "scaled") << " error " << error << "\n";
    }
}

TEST (FastMath, EdgesOfTheRangesBehave)
{
    // Exact values the engine relies on: 0 dB is unity gain, tanh is odd and saturates at 1.
    EXPECT_FLOAT_EQ (fm::gainFromDecibels (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (fm::decibelsFromPower (1.0f), 0.0f);
    EXPECT_EQ (fm::tanh (0.0f), 0.0f);
    for (const float x : { 1.0e-30f, 0.3f, 0.599f, 0.601f, 0.624f, 0.626f, 2.0f, 8.9f, 9.1f, 1.0e5f })
    {
        EXPECT_EQ (fm::tanh (-x), -fm::tanh (x)) << x;
        EXPECT_EQ (fm::floatTanh (-x), -fm::floatTanh (x)) << x;
    }
    EXPECT_EQ (fm::floatTanh (0.0f), 0.0f);
    EXPECT_EQ (fm::floatTanh (1.0e5f), 1.0f);
    EXPECT_FLOAT_EQ (fm::tanh (1.0e5f), 1.0f);

    // The floors the engine puts in front of a logarithm give finite, ordered levels.
    EXPECT_NEAR (fm::decibelsFromPower (1.0e-12f), -120.0f, 1.0e-4f);
    EXPECT_NEAR (fm::decibelsFromLevel (1.0e-9f), -180.0f, 1.0e-4f);
    EXPECT_LT (fm::decibelsFromLevel (1.0e-9f), fm::decibelsFromLevel (1.1e-9f));

    // Gains far outside the range the engine uses still come out right.
    EXPECT_EQ (fm::gainFromDecibels (-1000.0f), 0.0f);
    EXPECT_NEAR (fm::gainFromDecibels (300.0f) / 1.0e15f, 1.0f, 1.0e-6f);
}
