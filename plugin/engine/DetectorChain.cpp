// The detector chain's loop, compiled once per instruction set (see DetectorChain.h).

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/DetectorChain.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/VectorMath-inl.h"
#include "engine/DetectorChain.h"
#include "engine/SplitStep.h"

HWY_BEFORE_NAMESPACE();
namespace orlenta::engine::detector_chain::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;
namespace vm = orlenta::vectormath::HWY_NAMESPACE;

// Eight lanes in vectors of eight (AVX-512 and AVX2 with 256-bit vectors) or of one (the
// baseline, which Highway emulates lane by lane): the state of a run lives in these.
using D = hn::CappedTag<float, width>;
using V = hn::Vec<D>;
constexpr size_t lanesPerVector = hn::MaxLanes (D());
constexpr int numVectors = (int) (width / lanesPerVector);
using Pack = V[numVectors];

HWY_INLINE void load (D d, const Lanes& lanes, Pack& pack)
{
    for (int k = 0; k < numVectors; ++k)
        pack[k] = hn::Load (d, lanes.at + k * (int) lanesPerVector);
}

HWY_INLINE void store (D d, const Pack& pack, Lanes& lanes)
{
    for (int k = 0; k < numVectors; ++k)
        hn::Store (pack[k], d, lanes.at + k * (int) lanesPerVector);
}

// The same lanes of the other channel.
template <size_t lanes = lanesPerVector>
HWY_INLINE void otherChannel (const Pack& in, Pack& out)
{
    if constexpr (lanes == width)
        out[0] = hn::SwapAdjacentBlocks (in[0]);
    else
        for (int k = 0; k < numVectors; ++k)
            out[k] = in[(k + numVectors / 2) % numVectors];
}

// Each lane's channel's weighted average over its three bands.
template <size_t lanes = lanesPerVector>
HWY_INLINE V bandAverage (D d, const Pack& gains, int k)
{
    const auto w0 = hn::Set (d, bandWeights[0]), w1 = hn::Set (d, bandWeights[1]), w2 = hn::Set (d, bandWeights[2]);
    if constexpr (lanes >= (size_t) bandSlots)
    {
        const auto g = gains[k];
        return hn::MulAdd (w2, hn::Broadcast<2> (g),
                           hn::MulAdd (w1, hn::Broadcast<1> (g), hn::Mul (w0, hn::Broadcast<0> (g))));
    }
    else
    {
        static_assert (lanes == 1);
        const int first = k - k % bandSlots;
        return hn::MulAdd (w2, gains[first + 2], hn::MulAdd (w1, gains[first + 1], hn::Mul (w0, gains[first])));
    }
}

// A detector's level in dB from its input and mean square (already updated), by level shape.
template <LevelShape shape>
HWY_INLINE V levelDb (D d, V x, V meanSquare, V peakWeight)
{
    const auto floorDb = hn::Set (d, -120.0f);
    if constexpr (shape == LevelShape::peak)
        return hn::Max (floorDb, vm::DecibelsFromLevel (d, hn::Max (hn::Set (d, 1.0e-8f), x)));
    else if constexpr (shape == LevelShape::rms)
        return hn::Max (floorDb, vm::DecibelsFromPower (d, hn::Max (hn::Set (d, 1.0e-12f), meanSquare)));
    else
    {
        const auto rms = hn::Sqrt (hn::Max (hn::Set (d, 1.0e-12f), meanSquare));
        const auto level = hn::MulAdd (peakWeight, hn::Sub (hn::Max (hn::Set (d, 1.0e-8f), x), rms), rms);
        return hn::Max (floorDb, vm::DecibelsFromLevel (d, hn::Max (hn::Set (d, 1.0e-9f), level)));
    }
}

// A one-pole step toward x: the attack coefficient while the stored value is below it.
HWY_INLINE V follow (V x, V stored, V attack, V release)
{
    return hn::MulAdd (hn::Sub (stored, x), hn::IfThenElse (stored < x, attack, release), x);
}

// Nothing riding along.
struct NoSplit
{
    void beforeSample() noexcept {}
    void afterSample (int) noexcept {}
};

// Samples [begin, end) with the level shape, detector mode and warm-up known at compile time.
// While warming up, reductions fade in, the reference follows at its warm-up rate, and the first
// sample after a reset starts the ballistics and the reference. A sample of the split rides
// along with each sample of the chain.
template <LevelShape shape, bool mixBus, bool warmingUp, class Split>
HWY_NOINLINE void runSamples (const Constants& c, State& st, const Tile& tile, int begin, int end, Split& split)
{
    const D d;
    constexpr int n = (int) lanesPerVector;

    Pack ffMeanSquare, fbMeanSquare, ffLevel, fbLevel, level, reference, gain, activity, highPassState, feedback,
        applied, largestReduction, largestUpward;
    load (d, st.ffMeanSquare, ffMeanSquare);
    load (d, st.fbMeanSquare, fbMeanSquare);
    load (d, st.ffLevelDb, ffLevel);
    load (d, st.fbLevelDb, fbLevel);
    load (d, st.detectorLevelDb, level);
    load (d, st.referenceLevelDb, reference);
    load (d, st.gainDb, gain);
    load (d, st.activity, activity);
    load (d, st.highPassState, highPassState);
    load (d, st.feedbackLevel, feedback);
    load (d, st.appliedDb, applied);
    load (d, st.largestReductionDb, largestReduction);
    load (d, st.largestUpwardDb, largestUpward);

    const auto s = hn::Set (d, c.blendShape);
    const auto anchorOffset = hn::Set (d, c.anchorOffset), thresholdOffset = hn::Set (d, c.thresholdOffset);
    const auto levelLift = hn::Set (d, c.levelLift), halfKnee = hn::Set (d, c.halfKnee);
    const auto minusHalfKnee = hn::Set (d, -c.halfKnee), kneeFactor = hn::Set (d, c.kneeFactor);
    const auto slope = hn::Set (d, c.slope), upwardOffset = hn::Set (d, c.upwardOffset);
    const auto upwardFactor = hn::Set (d, c.upwardFactor), maxUpward = hn::Set (d, c.maxUpward);
    const auto lowestTarget = hn::Set (d, c.lowestTarget), highestTarget = hn::Set (d, c.highestTarget);
    const auto stereoPeakWeight = hn::Set (d, c.stereoPeakWeight);
    const auto zero = hn::Zero (d), one = hn::Set (d, 1.0f), half = hn::Set (d, 0.5f);

    for (int i = begin; i < end; ++i)
    {
        split.beforeSample();
        const auto link = hn::Set (d, tile.link[i]);
        float fade = 1.0f;
        if constexpr (warmingUp)
        {
            fade = 1.0f - (float) st.warmupRemaining / c.warmupLength;
            fade = fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
            --st.warmupRemaining;
        }

        // What the feedback detectors hear: last sample's band outputs, high-passed and
        // rectified, pulled toward their stereo value by the link.
        Pack partner;
        otherChannel (feedback, partner);

        for (int k = 0; k < numVectors; ++k)
        {
            const auto own = feedback[k], other = partner[k];
            const auto rms = hn::Sqrt (hn::Mul (hn::MulAdd (own, own, hn::Mul (other, other)), half));
            const auto stereo = hn::MulAdd (stereoPeakWeight, hn::Sub (hn::Max (own, other), rms), rms);
            const auto fbInput = hn::MulAdd (link, hn::Sub (stereo, own), own);

            const auto fbSquare = hn::Mul (fbInput, fbInput);
            fbMeanSquare[k] =
                hn::MulAdd (hn::Sub (fbMeanSquare[k], fbSquare), hn::Load (d, c.fbWindow.at + k * n), fbSquare);
            const auto fbDb = levelDb<shape> (d, fbInput, fbMeanSquare[k], hn::Load (d, c.fbPeakWeight.at + k * n));

            const auto ffInput = hn::Load (d, tile.ffInput[i].at + k * n);
            const auto ffSquare = hn::Mul (ffInput, ffInput);
            ffMeanSquare[k] =
                hn::MulAdd (hn::Sub (ffMeanSquare[k], ffSquare), hn::Load (d, c.ffWindow.at + k * n), ffSquare);
            const auto ffDb = levelDb<shape> (d, ffInput, ffMeanSquare[k], hn::Load (d, c.ffPeakWeight.at + k * n));

            // Ballistics; the first sample after a reset starts them, and the reference, at its
            // own levels.
            if constexpr (warmingUp)
                if (! st.primed)
                {
                    ffLevel[k] = ffDb;
                    fbLevel[k] = fbDb;
                    reference[k] = ffDb;
                }
            ffLevel[k] =
                follow (ffDb, ffLevel[k], hn::Load (d, c.ffAttack.at + k * n), hn::Load (d, c.ffRelease.at + k * n));
            fbLevel[k] =
                follow (fbDb, fbLevel[k], hn::Load (d, c.fbAttack.at + k * n), hn::Load (d, c.fbRelease.at + k * n));
            level[k] = hn::MulAdd (s, hn::Sub (ffLevel[k], fbLevel[k]), fbLevel[k]);
            const auto blended = hn::MulAdd (s, hn::Sub (ffDb, fbDb), fbDb);

            // The reference follows the level up quickly, sinks slowly, and freezes in silence.
            if constexpr (warmingUp)
                reference[k] =
                    hn::MulAdd (hn::Sub (reference[k], level[k]), hn::Load (d, c.referenceWarmup.at + k * n), level[k]);
            else
            {
                const auto coefficient =
                    hn::IfThenElse (level[k] > reference[k], hn::Load (d, c.referenceRise.at + k * n),
                                    hn::Load (d, c.referenceFall.at + k * n));
                const auto followed = hn::MulAdd (hn::Sub (reference[k], level[k]), coefficient, level[k]);
                reference[k] = hn::IfThenElse (blended > hn::Set (d, -65.0f), followed, reference[k]);
            }

            // Gain: soft-knee downward compression plus upward gain.
            const auto balance = hn::Load (d, tile.balanceDb[i].at + k * n);
            const auto anchor = hn::Max (hn::Sub (level[k], anchorOffset), reference[k]);
            const auto threshold =
                hn::Add (hn::Max (hn::Sub (level[k], hn::Set (d, 1.5f)), hn::Sub (anchor, balance)), thresholdOffset);
            const auto overshoot = hn::Sub (hn::Add (level[k], levelLift), threshold);
            const auto intoKnee = hn::Add (overshoot, halfKnee);
            const auto inKnee = hn::Mul (hn::Mul (intoKnee, intoKnee), kneeFactor);
            const auto downward = hn::IfThenElse (overshoot > halfKnee, hn::Mul (overshoot, slope),
                                                  hn::IfThenElseZero (overshoot > minusHalfKnee, inKnee));

            const auto upwardDistance =
                hn::Sub (hn::Sub (hn::Sub (anchor, upwardOffset), hn::Mul (hn::Set (d, 0.65f), balance)), level[k]);
            const auto presence =
                hn::Min (one, hn::Max (zero, hn::Mul (hn::Add (blended, hn::Set (d, 72.0f)), hn::Set (d, 0.05f))));
            activity[k] = follow (presence, activity[k], hn::Load (d, c.activityRise.at + k * n),
                                  hn::Load (d, c.activityFall.at + k * n));
            const auto a2 = hn::Mul (activity[k], activity[k]);
            const auto upwardGain =
                hn::Mul (hn::Mul (a2, a2), hn::Min (maxUpward, hn::Mul (upwardDistance, upwardFactor)));
            const auto upward = hn::IfThenElseZero (hn::And (upwardDistance > zero, a2 > zero), upwardGain);

            auto target = hn::Min (highestTarget, hn::Max (lowestTarget, hn::Add (downward, upward)));
            if constexpr (warmingUp)
                target = hn::IfThenElse (target < zero, hn::Mul (target, hn::Set (d, fade)), target);
            gain[k] = hn::MulAdd (hn::Sub (gain[k], target),
                                  hn::IfThenElse (target < gain[k], hn::Load (d, c.gainAttack.at + k * n),
                                                  hn::Load (d, c.gainRelease.at + k * n)),
                                  target);
        }
        if constexpr (warmingUp)
            st.primed = true;

        // The coupling: each band follows its channel's weighted average gain (the average of a
        // channel's three bands stays inside its block), reductions fade in along a Mix Bus
        // resync ramp, the meters keep their records, and the gains go linear onto the bands.
        const auto ramp = hn::Set (d, tile.ramp[i]);
        const auto lowFloorGain = hn::Set (d, tile.lowFloorGain[i]);
        for (int k = 0; k < numVectors; ++k)
        {
            const auto g = gain[k];
            const auto average = bandAverage (d, gain, k);
            const auto coupled = hn::MulAdd (hn::Load (d, c.couplingWeight.at + k * n), hn::Sub (average, g), g);
            if constexpr (mixBus)
                applied[k] = hn::MulAdd (hn::Sub (one, ramp), hn::Load (d, c.resyncStartDb.at + k * n),
                                         hn::IfThenElse (coupled < zero, hn::Mul (coupled, ramp), coupled));
            else
                applied[k] = coupled;

            const auto meterDb = hn::Max (hn::Load (d, c.meterFloorDb.at + k * n), applied[k]);
            largestReduction[k] = hn::Max (largestReduction[k], hn::Neg (meterDb));
            largestUpward[k] = hn::Max (largestUpward[k], meterDb);

            // Silent at or below -100 dB; the low band never below its floor.
            const auto linear =
                hn::IfThenElseZero (applied[k] > hn::Set (d, -100.0f), vm::GainFromDecibels (d, applied[k]));
            const auto floored =
                hn::Max (linear, hn::IfThenElseZero (hn::Load (d, c.meterFloorDb.at + k * n) > hn::Set (d, -1.0e29f),
                                                     lowFloorGain));
            const auto output = hn::Mul (floored, hn::Load (d, tile.bands[i].at + k * n));
            hn::Store (output, d, tile.outputs[i].at + k * n);

            // The feedback high-pass (a one-pole low-pass taken from the output) and rectifier.
            const auto v = hn::Mul (hn::Load (d, c.highPassGain.at + k * n), hn::Sub (output, highPassState[k]));
            const auto lowPassed = hn::Add (v, highPassState[k]);
            highPassState[k] = hn::Add (lowPassed, v);
            feedback[k] = hn::Abs (hn::Sub (output, lowPassed));
        }
        split.afterSample (i);
    }

    store (d, ffMeanSquare, st.ffMeanSquare);
    store (d, fbMeanSquare, st.fbMeanSquare);
    store (d, ffLevel, st.ffLevelDb);
    store (d, fbLevel, st.fbLevelDb);
    store (d, level, st.detectorLevelDb);
    store (d, reference, st.referenceLevelDb);
    store (d, gain, st.gainDb);
    store (d, activity, st.activity);
    store (d, highPassState, st.highPassState);
    store (d, feedback, st.feedbackLevel);
    store (d, applied, st.appliedDb);
    store (d, largestReduction, st.largestReductionDb);
    store (d, largestUpward, st.largestUpwardDb);
}

template <LevelShape shape, bool mixBus, class Split>
HWY_INLINE void runShape (const Constants& c, State& st, const Tile& tile, int begin, int end, Split* split)
{
    // The warm-up lasts a whole number of samples after a reset (what rides along waits for what
    // follows it); what follows runs without it.
    NoSplit none;
    if (st.warmupRemaining > 0 && begin < end)
    {
        const int warmEnd = end - begin > st.warmupRemaining ? begin + st.warmupRemaining : end;
        runSamples<shape, mixBus, true> (c, st, tile, begin, warmEnd, none);
        begin = warmEnd;
    }
    if (begin >= end)
        return;
    if (split != nullptr)
        runSamples<shape, mixBus, false> (c, st, tile, begin, end, *split);
    else
        runSamples<shape, mixBus, false> (c, st, tile, begin, end, none);
}

template <class Split>
HWY_INLINE void runChain (int shapeIndex, bool mixBus, const Constants& c, State& st, const Tile& tile, int begin,
                          int end, Split* split)
{
    auto withMode = [&] (auto shapeConstant) {
        constexpr auto shape = decltype (shapeConstant)::value;
        if (mixBus)
            runShape<shape, true> (c, st, tile, begin, end, split);
        else
            runShape<shape, false> (c, st, tile, begin, end, split);
    };
    switch ((LevelShape) shapeIndex)
    {
        case LevelShape::peak: withMode (std::integral_constant<LevelShape, LevelShape::peak> {}); break;
        case LevelShape::rms: withMode (std::integral_constant<LevelShape, LevelShape::rms> {}); break;
        case LevelShape::between: withMode (std::integral_constant<LevelShape, LevelShape::between> {}); break;
    }
}

void RunChainStereo (int shapeIndex, bool mixBus, const Constants& c, State& st, const Tile& tile, int begin, int end,
                     SplitStep<2>* split)
{
    runChain (shapeIndex, mixBus, c, st, tile, begin, end, split);
}

void RunChainMono (int shapeIndex, bool mixBus, const Constants& c, State& st, const Tile& tile, int begin, int end,
                   SplitStep<1>* split)
{
    runChain (shapeIndex, mixBus, c, st, tile, begin, end, split);
}

const char* TargetName() { return hwy::TargetName (HWY_TARGET); }
} // namespace orlenta::engine::detector_chain::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orlenta::engine::detector_chain
{
HWY_EXPORT (RunChainStereo);
HWY_EXPORT (RunChainMono);
HWY_EXPORT (TargetName);

void run (LevelShape shape, bool mixBus, const Constants& constants, State& state, const Tile& tile, int begin, int end,
          SplitStep<2>* split) noexcept
{
    HWY_DYNAMIC_DISPATCH (RunChainStereo) ((int) shape, mixBus, constants, state, tile, begin, end, split);
}

void run (LevelShape shape, bool mixBus, const Constants& constants, State& state, const Tile& tile, int begin, int end,
          SplitStep<1>* split) noexcept
{
    HWY_DYNAMIC_DISPATCH (RunChainMono) ((int) shape, mixBus, constants, state, tile, begin, end, split);
}

const char* targetName() noexcept { return HWY_DYNAMIC_DISPATCH (TargetName)(); }
} // namespace orlenta::engine::detector_chain
#endif
