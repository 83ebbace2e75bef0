/*
 * Feeds two different signals through the two-lane forms of the tanh, the three-band split and the
 * one-pole low-pass, and the same signals through their float forms one channel at a time. Each
 * lane must match its float result bit for bit, with no tolerance.
 */
#include "dsp/ChannelLanes.h"
#include "dsp/FloatTanh.h"
#include "dsp/InlineFilters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <tuple>

// The engine runs both channels of its per-sample filters and feed-forward curves in the lanes of
// one register, and relies on each lane giving the bits the float code gives: otherwise a channel
// would sound different inside the detector chain's loop and outside it, or mono and stereo apart.
namespace
{
using orlenta::dsp::ChannelLanes;
using orlenta::dsp::channelLanes;

// Comparing bits is stricter than comparing floats, where 0.0f and -0.0f count as equal.
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}
} // namespace

TEST (ChannelLanes, TanhInLanesGivesTheFloatBitsOnEveryBranch)
{
    namespace fm = orlenta::fastmath;
    // A fixed seed, so a failing pair comes up again on every run.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> wide (-12.0f, 12.0f); // both forms and the clamp at 10
    for (int n = 0; n < 20000; ++n)
    {
        // The second lane mostly stays within 0.6 of zero while the first spans 12 either way, so
        // one call often needs a different branch in each lane: 11 beside 0.4, for example. Every
        // seventh pair is a value and its negative.
        const float a = wide (random), b = n % 7 == 0 ? -a : 0.05f * wide (random);
        const auto lanes = fm::floatTanh (channelLanes (a, b));
        ASSERT_EQ (bitsOf (lanes[0]), bitsOf (fm::floatTanh (a))) << a;
        ASSERT_EQ (bitsOf (lanes[1]), bitsOf (fm::floatTanh (b))) << b;
    }
    // Exact values that random draws would hardly ever hit, both signs of zero among them.
    for (const float x : { 0.0f, -0.0f, 0.6f, -0.6f, 10.0f, -1.0e5f })
        EXPECT_EQ (bitsOf (fm::floatTanh (channelLanes (x, x))[1]), bitsOf (fm::floatTanh (x))) << x;
}

TEST (ChannelLanes, CrossoverAndOnePoleInLanesGiveEachChannelsBits)
{
    namespace filters = orlenta::filters;
    // left and right keep their own filter states; shared is given its lane states as arguments,
    // so all three need the same tuning.
    filters::ThreeBandSplit left, right, shared;
    for (auto* split : { &left, &right, &shared })
    {
        split->prepare (96000.0);
        split->lowMid.setCutoffFrequency (180.0f);
        split->midHigh.setCutoffFrequency (3000.0f);
        split->lowPhase.setCutoffFrequency (3000.0f);
    }
    filters::LinkwitzRiley::State<ChannelLanes> lowMid, midHigh, lowPhase;
    filters::OnePole highPass;
    highPass.prepare (96000.0);
    highPass.setCutoffFrequency (27.0f);
    const float gain = highPass.getGain();
    float leftState = 0.0f, rightState = 0.0f;
    ChannelLanes lanesState {};

    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < 4096; ++i)
    {
        // Independent draws at different levels, so swapped or mixed lanes would show up.
        const float x0 = noise (random), x1 = 0.3f * noise (random);
        float l0, m0, h0, l1, m1, h1;
        left.process (x0, l0, m0, h0);
        right.process (x1, l1, m1, h1);
        ChannelLanes low, mid, high;
        shared.process (channelLanes (x0, x1), low, mid, high, lowMid, midHigh, lowPhase);
        const std::tuple<ChannelLanes, float, float> bands[] = { { low, l0, l1 }, { mid, m0, m1 }, { high, h0, h1 } };
        for (const auto& [lanes, first, second] : bands)
        {
            ASSERT_EQ (bitsOf (lanes[0]), bitsOf (first)) << i;
            ASSERT_EQ (bitsOf (lanes[1]), bitsOf (second)) << i;
        }

        // The inputs were just found equal bit for bit, so a mismatch here comes from the one-pole
        // or its state. Each state must advance once per sample.
        const auto lowPassed = filters::onePoleLowPass (low, channelLanes (gain, gain), lanesState);
        ASSERT_EQ (bitsOf (lowPassed[0]), bitsOf (filters::onePoleLowPass (l0, gain, leftState))) << i;
        ASSERT_EQ (bitsOf (lowPassed[1]), bitsOf (filters::onePoleLowPass (l1, gain, rightState))) << i;
    }
}
