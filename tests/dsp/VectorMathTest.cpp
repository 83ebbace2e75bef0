// The vector logarithm and exponential of dsp/VectorMath-inl.h against the C library in double
// precision, on every instruction set this machine runs of those the engine is built for. The
// bounds are the ones written next to the functions.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/VectorMathTest.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/VectorMath-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vector_math_test::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Applies one of the functions to count values (a multiple of the vector length).
void Apply (int function, const float* in, float* out, size_t count)
{
    const hn::CappedTag<float, 8> d;
    for (size_t i = 0; i < count; i += hn::Lanes (d))
    {
        const auto x = hn::LoadU (d, in + i);
        const auto y = function == 0 ? orlenta::vectormath::HWY_NAMESPACE::Log2 (d, x)
                                     : (function == 1 ? orlenta::vectormath::HWY_NAMESPACE::Exp2 (d, x)
                                                      : orlenta::vectormath::HWY_NAMESPACE::GainFromDecibels (d, x));
        hn::StoreU (y, d, out + i);
    }
}
} // namespace vector_math_test::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
# include <gtest/gtest.h>

# include <cmath>
# include <cstring>
# include <vector>

namespace vector_math_test
{
HWY_EXPORT (Apply);

namespace
{
struct Case
{
    const char* name;
    int function;
    double (*exact) (double);
    float from, to;
    bool relativeError; // else the absolute error, divided by the exact value where that exceeds 1
    double bound;
};

// Every 97th float from..to (a prime stride through the bit patterns of each sign), and both ends.
std::vector<float> argumentsOf (const Case& c)
{
    std::vector<float> x;
    auto bits = [] (float v) {
        std::int32_t b;
        std::memcpy (&b, &v, sizeof b);
        return b;
    };
    auto value = [] (std::int32_t b) {
        float v;
        std::memcpy (&v, &b, sizeof v);
        return v;
    };
    auto walk = [&] (float lo, float hi, float sign) {
        for (std::int32_t b = bits (lo); b < bits (hi); b += 97)
            x.push_back (sign * value (b));
    };
    if (c.from < 0.0f)
    {
        walk (0.0f, -c.from, -1.0f);
        walk (0.0f, c.to, 1.0f);
    }
    else
        walk (c.from, c.to, 1.0f);
    x.push_back (c.from);
    x.push_back (c.to);
    while (x.size() % 8 != 0)
        x.push_back (c.to);
    return x;
}
} // namespace

TEST (VectorMath, EveryFunctionStaysWithinItsBoundOnEveryInstructionSet)
{
    const Case cases[] = {
        { "Log2", 0, [] (double v) { return std::log2 (v); }, 1.0e-30f, 1.0e30f, false, 2.5e-7 },
        { "Exp2", 1, [] (double v) { return std::exp2 (v); }, -40.0f, 20.0f, true, 2.5e-7 },
        { "GainFromDecibels", 2, [] (double v) { return std::pow (10.0, v / 20.0); }, -120.0f, 60.0f, true, 1.0e-6 },
    };

    int targets = 0;
    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        ++targets;
        for (const auto& c : cases)
        {
            const auto in = argumentsOf (c);
            std::vector<float> out (in.size());
            HWY_DYNAMIC_DISPATCH (Apply) (c.function, in.data(), out.data(), in.size());

            double worst = 0.0;
            for (size_t i = 0; i < in.size(); ++i)
            {
                const double exact = c.exact ((double) in[i]);
                const double error = std::abs ((double) out[i] - exact);
                worst =
                    std::max (worst, error / (c.relativeError ? std::abs (exact) : std::max (1.0, std::abs (exact))));
            }
            EXPECT_LE (worst, c.bound) << c.name << " on " << hwy::TargetName (target);
            std::cout << "[ accuracy ] " << c.name << " on " << hwy::TargetName (target) << ": largest "
                      << (c.relativeError ? "relative" : "scaled") << " error " << worst << "\n";
        }
    }
    hwy::SetSupportedTargetsForTest (0);
    EXPECT_GE (targets, 2); // the baseline and at least one SIMD set
}

TEST (VectorMath, ExactValuesTheEngineReliesOn)
{
    // 0 dB is unity gain and powers of two have exact logarithms, on every instruction set.
    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        const float in[8] = { 1.0f, 2.0f, 0.5f, 1024.0f, 0x1.0p-40f, 1.0f, 1.0f, 1.0f };
        float out[8];
        HWY_DYNAMIC_DISPATCH (Apply) (0, in, out, 8);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (out[i], std::log2 (in[i])) << hwy::TargetName (target);
        const float zero[8] {};
        HWY_DYNAMIC_DISPATCH (Apply) (2, zero, out, 8);
        EXPECT_EQ (out[0], 1.0f) << hwy::TargetName (target);
    }
    hwy::SetSupportedTargetsForTest (0);
}
} // namespace vector_math_test
#endif
