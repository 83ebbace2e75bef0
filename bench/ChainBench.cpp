// orlenta-bench-chain: the detector chain alone (engine/DetectorChain.h), in nanoseconds per
// oversampled sample, next to its dependency floor: a loop of only the operations on the path
// from one sample's output to the next sample's gain (the feedback glue, the feedback detector,
// the ballistics and reference, the gain computer, the coupling, the exponential and the
// high-pass), with the feed-forward detectors, the meters and the stores left out. The chain
// cannot run faster than that path's latency; the gap between the two is what independent work
// in the same loop still costs.
//
//   orlenta-bench-chain [rounds]

#undef HWY_TARGET_INCLUDE
// Names this file for foreach_target.h, which includes it again for each further SIMD target being
// built. Everything down to HWY_AFTER_NAMESPACE is therefore compiled several times and must
// tolerate that, while the part under HWY_ONCE is compiled a single time. The name has to resolve
// on the include path.
#define HWY_TARGET_INCLUDE "ChainBench.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/VectorMath-inl.h"
#include "engine/DetectorChain.h"

// Code from here to HWY_AFTER_NAMESPACE is compiled with the current target's instruction set, so
// the vector operations below have to stay between the two macros.
HWY_BEFORE_NAMESPACE();
namespace chain_floor::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;
namespace vm = orlenta::vectormath::HWY_NAMESPACE;
using orlenta::engine::detector_chain::Constants;
using orlenta::engine::detector_chain::Lanes;
using orlenta::engine::detector_chain::State;
using orlenta::engine::detector_chain::Tile;

// The dependency path of the RMS detector in Instrument mode, eight lanes at a time (the
// baseline's one-lane vectors are not measured: the floor is for the SIMD paths).
template <size_t lanes>
float pathOf (const Constants& c, const State& st, const Tile& tile, int count, int repeats)
{
    using D = hn::CappedTag<float, lanes>;
    const D d;
    // The test depends on the template parameter, so on narrower targets the loop is not even
    // instantiated. It needs two blocks of four floats to swap between channels, and those targets
    // return 0 without running it.
    if constexpr (hn::MaxLanes (D()) < 8)
        return 0.0f;
    else
    {
        // The state is copied into local vectors and never written back, so every call starts from
        // the same values. Load requires the arrays to be aligned to the vector size.
        auto feedback = hn::Load (d, st.feedbackLevel.at), meanSquare = hn::Load (d, st.fbMeanSquare.at);
        auto fbLevel = hn::Load (d, st.fbLevelDb.at), reference = hn::Load (d, st.referenceLevelDb.at);
        auto gain = hn::Load (d, st.gainDb.at), activity = hn::Load (d, st.activity.at);
        auto highPassState = hn::Load (d, st.highPassState.at);
        const auto s = hn::Set (d, c.blendShape), half = hn::Set (d, 0.5f), zero = hn::Zero (d),
                   one = hn::Set (d, 1.0f);
        // The vectors carry over from one repeat to the next, so the chain of dependencies also
        // runs across tile ends: 20000 repeats of 64 samples are one chain of 1,280,000 steps.
        for (int r = 0; r < repeats; ++r)
            for (int i = 0; i < count; ++i)
            {
                // Swaps lanes 0 to 3 with lanes 4 to 7, which puts the same slot of the other
                // channel beside each lane.
                const auto other = hn::SwapAdjacentBlocks (feedback);
                const auto rms = hn::Sqrt (hn::Mul (hn::MulAdd (feedback, feedback, hn::Mul (other, other)), half));
                // Moves from the RMS of both channels towards the larger one. With 0.6 and 0.8 the
                // RMS is 0.707, and a weight of 0.3 gives 0.707 + 0.3 * 0.093 = 0.735.
                const auto stereo =
                    hn::MulAdd (hn::Set (d, c.stereoPeakWeight), hn::Sub (hn::Max (feedback, other), rms), rms);
                // A link of 0 keeps the channel's own level and 1 takes the shared one. At 0.5 the
                // channel at 0.6 gets 0.6 + 0.5 * 0.135 = 0.668.
                const auto x = hn::MulAdd (hn::Set (d, tile.link[i]), hn::Sub (stereo, feedback), feedback);
                const auto x2 = hn::Mul (x, x);
                // One-pole smoothing written as (old - new) * k + new, so k is the share of the
                // old value that is kept: 0 jumps to the input, 1 holds. The level, reference,
                // activity and gain steps below use the same form.
                meanSquare = hn::MulAdd (hn::Sub (meanSquare, x2), hn::Load (d, c.fbWindow.at), x2);
                // The inner limit keeps zero out of the logarithm. The outer one holds the result
                // at -120 dB or above even if the approximation lands slightly lower.
                const auto fbDb = hn::Max (hn::Set (d, -120.0f),
                                           vm::DecibelsFromPower (d, hn::Max (hn::Set (d, 1.0e-12f), meanSquare)));
                fbLevel = hn::MulAdd (
                    hn::Sub (fbLevel, fbDb),
                    hn::IfThenElse (fbLevel < fbDb, hn::Load (d, c.fbAttack.at), hn::Load (d, c.fbRelease.at)), fbDb);
                const auto ffDb = hn::Load (d, tile.ffInput[i].at); // stands for the feed-forward level
                // The same blend is made twice: this one from the smoothed feedback level, which
                // drives the gain, and the next from the unsmoothed one, which decides whether
                // there is programme at all. A blendShape of 0 is pure feedback, 1 pure
                // feed-forward.
                const auto level = hn::MulAdd (s, hn::Sub (ffDb, fbLevel), fbLevel);
                const auto blended = hn::MulAdd (s, hn::Sub (ffDb, fbDb), fbDb);
                const auto coefficient = hn::IfThenElse (level > reference, hn::Load (d, c.referenceRise.at),
                                                         hn::Load (d, c.referenceFall.at));
                // At or below -65 dB the reference holds its value, so a pause does not pull it
                // down.
                reference = hn::IfThenElse (blended > hn::Set (d, -65.0f),
                                            hn::MulAdd (hn::Sub (reference, level), coefficient, level), reference);
                const auto balance = hn::Load (d, tile.balanceDb[i].at);
                // The anchor follows the reference but never lies more than anchorOffset below the
                // level.
                const auto anchor = hn::Max (hn::Sub (level, hn::Set (d, c.anchorOffset)), reference);
                // The first term limits the overshoot. With a level of -20, an anchor of -24 and
                // no balance, the maximum is -21.5, so the level stands 1.5 dB above it rather
                // than 4, before thresholdOffset and levelLift.
                const auto threshold = hn::Add (hn::Max (hn::Sub (level, hn::Set (d, 1.5f)), hn::Sub (anchor, balance)),
                                                hn::Set (d, c.thresholdOffset));
                const auto overshoot = hn::Sub (hn::Add (level, hn::Set (d, c.levelLift)), threshold);
                const auto intoKnee = hn::Add (overshoot, hn::Set (d, c.halfKnee));
                // Soft knee: a straight line above +halfKnee, a parabola between -halfKnee and
                // +halfKnee, nothing below. The pieces meet at the upper edge only if kneeFactor
                // is slope / (4 * halfKnee); with a halfKnee of 3 that is slope / 12.
                const auto downward = hn::IfThenElse (
                    overshoot > hn::Set (d, c.halfKnee), hn::Mul (overshoot, hn::Set (d, c.slope)),
                    hn::IfThenElseZero (overshoot > hn::Set (d, -c.halfKnee),
                                        hn::Mul (hn::Mul (intoKnee, intoKnee), hn::Set (d, c.kneeFactor))));
                // Rises from 0 at -72 dB to 1 at -52 dB; -62 dB gives 10 * 0.05 = 0.5.
                const auto presence =
                    hn::Min (one, hn::Max (zero, hn::Mul (hn::Add (blended, hn::Set (d, 72.0f)), hn::Set (d, 0.05f))));
                activity = hn::MulAdd (hn::Sub (activity, presence),
                                       hn::IfThenElse (activity < presence, hn::Load (d, c.activityRise.at),
                                                       hn::Load (d, c.activityFall.at)),
                                       presence);
                const auto a2 = hn::Mul (activity, activity);
                const auto distance = hn::Sub (hn::Sub (anchor, hn::Set (d, c.upwardOffset)), level);
                // The lift is scaled by the fourth power of activity, so it fades quickly when the
                // programme stops: an activity of 0.5 leaves one sixteenth. A distance of zero or
                // less must give no lift, since the Min alone would let a negative one through.
                const auto upward = hn::IfThenElseZero (
                    hn::And (distance > zero, a2 > zero),
                    hn::Mul (hn::Mul (a2, a2),
                             hn::Min (hn::Set (d, c.maxUpward), hn::Mul (distance, hn::Set (d, c.upwardFactor)))));
                const auto target = hn::Min (hn::Set (d, c.highestTarget),
                                             hn::Max (hn::Set (d, c.lowestTarget), hn::Add (downward, upward)));
                // A falling gain uses the attack coefficient, a rising one the release.
                gain = hn::MulAdd (
                    hn::Sub (gain, target),
                    hn::IfThenElse (target < gain, hn::Load (d, c.gainAttack.at), hn::Load (d, c.gainRelease.at)),
                    target);
                // Broadcast works inside each block of four, so each channel averages its own
                // first three lanes; the fourth is left out. The weights add up to 1: gains of -6,
                // -2 and 0 dB average -2.86 dB, and a coupling weight of 0.5 then moves the first
                // to -4.43 dB.
                const auto average = hn::MulAdd (hn::Set (d, 0.25f), hn::Broadcast<2> (gain),
                                                 hn::MulAdd (hn::Set (d, 0.41f), hn::Broadcast<1> (gain),
                                                             hn::Mul (hn::Set (d, 0.34f), hn::Broadcast<0> (gain))));
                const auto coupled = hn::MulAdd (hn::Load (d, c.couplingWeight.at), hn::Sub (average, gain), gain);
                // A gain of -100 dB or less becomes exactly zero.
                const auto linear =
                    hn::IfThenElseZero (coupled > hn::Set (d, -100.0f), vm::GainFromDecibels (d, coupled));
                const auto output = hn::Mul (linear, hn::Load (d, tile.bands[i].at));
                // One-pole high-pass: the low-passed part is subtracted from the output, and the
                // state advances by twice v.
                const auto v = hn::Mul (hn::Load (d, c.highPassGain.at), hn::Sub (output, highPassState));
                const auto lowPassed = hn::Add (v, highPassState);
                highPassState = hn::Add (lowPassed, v);
                // This closes the loop: the next sample's detector needs this value, so no step
                // can start before the previous one has finished.
                feedback = hn::Abs (hn::Sub (output, lowPassed));
            }
        // The sum has no meaning of its own; returning it keeps the compiler from dropping the
        // loop.
        return hn::GetLane (hn::Add (feedback, hn::Add (gain, reference)));
    }
}

// A plain function for the dispatch table, which cannot take the template itself. The cap of eight
// keeps wider targets on the same lane layout.
float DependencyPath (const Constants& c, const State& st, const Tile& tile, int count, int repeats)
{
    return pathOf<hn::MaxLanes (hn::CappedTag<float, 8>())> (c, st, tile, count, repeats);
}
} // namespace chain_floor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
# include "ThreadTiming.h"
# include "engine/AdaptiveBandDynamics.h"
# include "engine/DetectorChainConstants.h"

# include <algorithm>
# include <cmath>
# include <cstdio>
# include <random>
# include <vector>

namespace chain_floor
{
// Builds the table of per-target versions, so it must stand in the namespace that encloses
// HWY_NAMESPACE and be compiled once.
HWY_EXPORT (DependencyPath);
}

namespace
{
using namespace orlenta::engine;
using bench_timing::medianNanosecondsPerSample;
using detector_chain::chainLane;
using detector_chain::Lanes;

constexpr int tileLength = 64;
constexpr double oversampledRate = 96000.0;

// The chain set up as the engine sets it up for MODE Transparent, Instrument, at 96 kHz (48 kHz
// at 2x), with a tile of a drum-like programme: bursts of noise in each band.
struct Setup
{
    detector_chain::Constants constants {};
    detector_chain::State state {};
    Lanes ffInput[tileLength], balance[tileLength], bands[tileLength], outputs[tileLength];
    float link[tileLength], ramp[tileLength], lowFloorGain[tileLength];

    Setup (DetectorType type, DetectorMode mode)
    {
        const auto& profile = modeProfile (0);
        const auto shared = detector_lanes::makeShared (profile, 0.5f, 0.5f, mode == DetectorMode::mixBus);
        auto& c = constants;
        for (int channel = 0; channel < 2; ++channel)
            for (int slot = 0; slot < detector_chain::bandSlots; ++slot)
            {
                // Slots beyond the bands borrow band 1's coefficients so that their lanes hold
                // ordinary numbers; their coupling weight is 0.
                const int band = slot < numBands ? slot : 1, l = chainLane (channel, slot);
                AdaptiveBandDynamics dynamics;
                dynamics.initialise (oversampledRate);
                detector_lanes::Coefficients<1> k;
                detector_lanes::prepareLane (k, 0, dynamics, profile, mode, type, band);
                detector_lanes::prepareGainTimes (k, 0, dynamics, profile, mode, band, shared.blendShape);
                c.ffWindow.at[l] = k.ffWindow[0];
                c.fbWindow.at[l] = k.fbWindow[0];
                c.ffPeakWeight.at[l] = k.ffPeakWeight[0];
                c.fbPeakWeight.at[l] = k.fbPeakWeight[0];
                c.ffAttack.at[l] = k.ffAttack[0];
                c.ffRelease.at[l] = k.ffRelease[0];
                c.fbAttack.at[l] = k.fbAttack[0];
                c.fbRelease.at[l] = k.fbRelease[0];
                c.referenceRise.at[l] = k.referenceRise[0];
                c.referenceFall.at[l] = k.referenceFall[0];
                c.activityRise.at[l] = k.activityRise[0];
                c.activityFall.at[l] = k.activityFall[0];
                c.gainAttack.at[l] = k.gainAttack[0];
                c.gainRelease.at[l] = k.gainRelease[0];
                c.couplingWeight.at[l] = slot < numBands ? 0.5f : 0.0f;
                c.highPassGain.at[l] = 0.0009f;
                c.meterFloorDb.at[l] = band == 0 ? -9.0f : -1.0e30f;
                // The starting values agree with each other: a mean square of 0.01 is -20 dB, the
                // level set below.
                state.ffMeanSquare.at[l] = state.fbMeanSquare.at[l] = 0.01f;
                state.ffLevelDb.at[l] = state.fbLevelDb.at[l] = state.referenceLevelDb.at[l] = -20.0f;
                state.detectorLevelDb.at[l] = -20.0f;
                state.activity.at[l] = 1.0f;
            }
        detector_chain::foldShared (c, shared);
        // Set after foldShared, so these values stand whatever it wrote to the constants.
        c.stereoPeakWeight = 0.3f;
        c.warmupLength = 9600.0f;

        // The fixed seed gives every Setup the same noise, so the cases differ by their settings
        // and not by their programme.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int i = 0; i < tileLength; ++i)
        {
            for (int l = 0; l < detector_chain::width; ++l)
            {
                // Every fourth lane is silent. The others peak at 0.3 for the first 16 samples and
                // at 0.06 for the remaining 48.
                const float x = (l % 4 == 3) ? 0.0f : 0.3f * noise (random) * (i < 16 ? 1.0f : 0.2f);
                bands[i].at[l] = x;
                ffInput[i].at[l] = std::abs (x);
                balance[i].at[l] = 0.5f * noise (random);
            }
            link[i] = 0.5f;
            ramp[i] = 1.0f;
            lowFloorGain[i] = 0.35f;
        }
    }

    // The tile refers to this object's arrays, so the Setup must outlive it and stay where it is.
    detector_chain::Tile tile() { return { ffInput, balance, bands, link, ramp, lowFloorGain, outputs }; }
};

} // namespace

int main (int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, which the lower limit turns into one round.
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 15;
    constexpr int tiles = 20000;
    std::printf ("detector chain (%s), ns per oversampled sample, median of %d rounds of %d tiles of %d\n",
                 detector_chain::targetName(), rounds, tiles, tileLength);

    const struct
    {
        const char* name;
        DetectorType type;
        DetectorMode mode;
    } cases[] = { { "RMS, Instrument", DetectorType::rms, DetectorMode::instrument },
                  { "Peak, Instrument", DetectorType::peak, DetectorMode::instrument },
                  { "Loudness, Instrument", DetectorType::loudness, DetectorMode::instrument },
                  { "RMS, Mix Bus", DetectorType::rms, DetectorMode::mixBus } };

    double rmsChain = 0.0;
    for (const auto& c : cases)
    {
        // A new Setup for each case, so none begins with the state another has left behind.
        Setup setup (c.type, c.mode);
        const auto tile = setup.tile();
        const auto shape = detector_lanes::levelShapeOf (c.type);
        const double ns = medianNanosecondsPerSample (
            [&] {
                for (int t = 0; t < tiles; ++t)
                    detector_chain::run (shape, c.mode == DetectorMode::mixBus, setup.constants, setup.state, tile, 0,
                                         tileLength);
            },
            tiles * tileLength, rounds);
        if (c.type == DetectorType::rms && c.mode == DetectorMode::instrument)
            rmsChain = ns;
        std::printf ("  %-22s %6.2f\n", c.name, ns);
    }

    Setup setup (DetectorType::rms, DetectorMode::instrument);
    const auto tile = setup.tile();
    // Reading and writing a volatile makes each round's result count as used.
    volatile float sink = 0.0f;
    // The repeats run inside the dispatched function, so a round pays for one dispatch, whereas
    // the chain above is called once per tile. Both divide by the same number of samples, which
    // makes the ratio below meaningful.
    const double floor = medianNanosecondsPerSample (
        [&] {
            sink = sink
                   + HWY_DYNAMIC_DISPATCH (chain_floor::DependencyPath) (setup.constants, setup.state, tile, tileLength,
                                                                         tiles);
        },
        tiles * tileLength, rounds);
    // The ratio divides by the floor, hence the test. A chain at 6.0 ns over a floor of 4.0 ns
    // prints 1.50.
    if (floor > 0.0)
        std::printf ("  %-22s %6.2f   (RMS, Instrument: chain at %.2f x its floor)\n", "dependency floor", floor,
                     rmsChain / floor);
    else
        std::printf ("  dependency floor: measured on the SIMD paths only\n");
    return 0;
}
#endif
