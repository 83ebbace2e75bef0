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

// A run's state, held in registers while the run lasts.
struct Registers
{
    Pack ffMeanSquare, fbMeanSquare, ffLevel, fbLevel, level, reference, gain, activity, highPassState, feedback,
        applied, largestReduction, largestUpward;
};

// Each of the state's lane sets with the registers that hold it during a run.
template <class Visit>
HWY_INLINE void forEachRegister (State& st, Registers& r, Visit visit)
{
    visit (st.ffMeanSquare, r.ffMeanSquare);
    visit (st.fbMeanSquare, r.fbMeanSquare);
    visit (st.ffLevelDb, r.ffLevel);
    visit (st.fbLevelDb, r.fbLevel);
    visit (st.detectorLevelDb, r.level);
    visit (st.referenceLevelDb, r.reference);
    visit (st.gainDb, r.gain);
    visit (st.activity, r.activity);
    visit (st.highPassState, r.highPassState);
    visit (st.feedbackLevel, r.feedback);
    visit (st.appliedDb, r.applied);
    visit (st.largestReductionDb, r.largestReduction);
    visit (st.largestUpwardDb, r.largestUpward);
}

// The constants shared by every lane, broadcast once per run.
struct Broadcast
{
    explicit Broadcast (D d, const Constants& c)
        : s (hn::Set (d, c.blendShape))
        , anchorOffset (hn::Set (d, c.anchorOffset))
        , thresholdOffset (hn::Set (d, c.thresholdOffset))
        , levelLift (hn::Set (d, c.levelLift))
        , halfKnee (hn::Set (d, c.halfKnee))
        , minusHalfKnee (hn::Set (d, -c.halfKnee))
        , kneeFactor (hn::Set (d, c.kneeFactor))
        , slope (hn::Set (d, c.slope))
        , upwardOffset (hn::Set (d, c.upwardOffset))
        , upwardFactor (hn::Set (d, c.upwardFactor))
        , maxUpward (hn::Set (d, c.maxUpward))
        , lowestTarget (hn::Set (d, c.lowestTarget))
        , highestTarget (hn::Set (d, c.highestTarget))
        , stereoPeakWeight (hn::Set (d, c.stereoPeakWeight))
        , zero (hn::Zero (d))
        , one (hn::Set (d, 1.0f))
        , half (hn::Set (d, 0.5f))
    {}

    V s, anchorOffset, thresholdOffset, levelLift, halfKnee, minusHalfKnee, kneeFactor, slope, upwardOffset,
        upwardFactor, maxUpward, lowestTarget, highestTarget, stereoPeakWeight, zero, one, half;
};

// Vector k of sample i: what the feedback detectors hear (last sample's band outputs, high-passed
// and rectified, pulled toward their stereo value by the link), both detectors' levels and
// ballistics, the blended level and the reference. Returns the blended instantaneous level.
template <LevelShape shape, bool warmingUp>
HWY_INLINE V detect (D d, const Constants& c, const Broadcast& b, const Tile& tile, int i, int k, V link, V other,
                     bool primed, Registers& r)
{
    constexpr int n = (int) lanesPerVector;
    const auto own = r.feedback[k];
    const auto rms = hn::Sqrt (hn::Mul (hn::MulAdd (own, own, hn::Mul (other, other)), b.half));
    const auto stereo = hn::MulAdd (b.stereoPeakWeight, hn::Sub (hn::Max (own, other), rms), rms);
    const auto fbInput = hn::MulAdd (link, hn::Sub (stereo, own), own);

    const auto fbSquare = hn::Mul (fbInput, fbInput);
    r.fbMeanSquare[k] =
        hn::MulAdd (hn::Sub (r.fbMeanSquare[k], fbSquare), hn::Load (d, c.fbWindow.at + k * n), fbSquare);
    const auto fbDb = levelDb<shape> (d, fbInput, r.fbMeanSquare[k], hn::Load (d, c.fbPeakWeight.at + k * n));

    const auto ffInput = hn::Load (d, tile.ffInput[i].at + k * n);
    const auto ffSquare = hn::Mul (ffInput, ffInput);
    r.ffMeanSquare[k] =
        hn::MulAdd (hn::Sub (r.ffMeanSquare[k], ffSquare), hn::Load (d, c.ffWindow.at + k * n), ffSquare);
    const auto ffDb = levelDb<shape> (d, ffInput, r.ffMeanSquare[k], hn::Load (d, c.ffPeakWeight.at + k * n));

    // Ballistics; the first sample after a reset starts them, and the reference, at its own levels.
    if constexpr (warmingUp)
        if (! primed)
        {
            r.ffLevel[k] = ffDb;
            r.fbLevel[k] = fbDb;
            r.reference[k] = ffDb;
        }
    r.ffLevel[k] =
        follow (ffDb, r.ffLevel[k], hn::Load (d, c.ffAttack.at + k * n), hn::Load (d, c.ffRelease.at + k * n));
    r.fbLevel[k] =
        follow (fbDb, r.fbLevel[k], hn::Load (d, c.fbAttack.at + k * n), hn::Load (d, c.fbRelease.at + k * n));
    r.level[k] = hn::MulAdd (b.s, hn::Sub (r.ffLevel[k], r.fbLevel[k]), r.fbLevel[k]);
    const auto blended = hn::MulAdd (b.s, hn::Sub (ffDb, fbDb), fbDb);

    // The reference follows the level up quickly, sinks slowly, and freezes in silence.
    if constexpr (warmingUp)
        r.reference[k] =
            hn::MulAdd (hn::Sub (r.reference[k], r.level[k]), hn::Load (d, c.referenceWarmup.at + k * n), r.level[k]);
    else
    {
        const auto coefficient = hn::IfThenElse (r.level[k] > r.reference[k], hn::Load (d, c.referenceRise.at + k * n),
                                                 hn::Load (d, c.referenceFall.at + k * n));
        const auto followed = hn::MulAdd (hn::Sub (r.reference[k], r.level[k]), coefficient, r.level[k]);
        r.reference[k] = hn::IfThenElse (blended > hn::Set (d, -65.0f), followed, r.reference[k]);
    }
    return blended;
}

// Vector k of sample i: soft-knee downward compression plus upward gain, toward which the gain
// moves; while warming up, reductions fade in.
template <bool warmingUp>
HWY_INLINE void computeGain (D d, const Constants& c, const Broadcast& b, const Tile& tile, int i, int k, V blended,
                             float fade, Registers& r)
{
    constexpr int n = (int) lanesPerVector;
    const auto level = r.level[k];
    const auto balance = hn::Load (d, tile.balanceDb[i].at + k * n);
    const auto anchor = hn::Max (hn::Sub (level, b.anchorOffset), r.reference[k]);
    const auto threshold =
        hn::Add (hn::Max (hn::Sub (level, hn::Set (d, 1.5f)), hn::Sub (anchor, balance)), b.thresholdOffset);
    const auto overshoot = hn::Sub (hn::Add (level, b.levelLift), threshold);
    const auto intoKnee = hn::Add (overshoot, b.halfKnee);
    const auto inKnee = hn::Mul (hn::Mul (intoKnee, intoKnee), b.kneeFactor);
    const auto downward = hn::IfThenElse (overshoot > b.halfKnee, hn::Mul (overshoot, b.slope),
                                          hn::IfThenElseZero (overshoot > b.minusHalfKnee, inKnee));

    const auto upwardDistance =
        hn::Sub (hn::Sub (hn::Sub (anchor, b.upwardOffset), hn::Mul (hn::Set (d, 0.65f), balance)), level);
    const auto presence =
        hn::Min (b.one, hn::Max (b.zero, hn::Mul (hn::Add (blended, hn::Set (d, 72.0f)), hn::Set (d, 0.05f))));
    r.activity[k] = follow (presence, r.activity[k], hn::Load (d, c.activityRise.at + k * n),
                            hn::Load (d, c.activityFall.at + k * n));
    const auto a2 = hn::Mul (r.activity[k], r.activity[k]);
    const auto upwardGain = hn::Mul (hn::Mul (a2, a2), hn::Min (b.maxUpward, hn::Mul (upwardDistance, b.upwardFactor)));
    const auto upward = hn::IfThenElseZero (hn::And (upwardDistance > b.zero, a2 > b.zero), upwardGain);

    auto target = hn::Min (b.highestTarget, hn::Max (b.lowestTarget, hn::Add (downward, upward)));
    if constexpr (warmingUp)
        target = hn::IfThenElse (target < b.zero, hn::Mul (target, hn::Set (d, fade)), target);
    r.gain[k] = hn::MulAdd (hn::Sub (r.gain[k], target),
                            hn::IfThenElse (target < r.gain[k], hn::Load (d, c.gainAttack.at + k * n),
                                            hn::Load (d, c.gainRelease.at + k * n)),
                            target);
}

// Vector k of sample i: the coupling (each band follows its channel's weighted average gain, so
// the average of a channel's three bands stays inside its block), reductions faded in along a
// Mix Bus resync ramp, the meters' records, the gains linear onto the bands, and the feedback
// high-pass and rectifier on the output.
template <bool mixBus>
HWY_INLINE void coupleAndApply (D d, const Constants& c, const Broadcast& b, const Tile& tile, int i, int k, V ramp,
                                V lowFloorGain, Registers& r)
{
    constexpr int n = (int) lanesPerVector;
    const auto g = r.gain[k];
    const auto average = bandAverage (d, r.gain, k);
    const auto coupled = hn::MulAdd (hn::Load (d, c.couplingWeight.at + k * n), hn::Sub (average, g), g);
    if constexpr (mixBus)
        r.applied[k] = hn::MulAdd (hn::Sub (b.one, ramp), hn::Load (d, c.resyncStartDb.at + k * n),
                                   hn::IfThenElse (coupled < b.zero, hn::Mul (coupled, ramp), coupled));
    else
        r.applied[k] = coupled;

    const auto meterDb = hn::Max (hn::Load (d, c.meterFloorDb.at + k * n), r.applied[k]);
    r.largestReduction[k] = hn::Max (r.largestReduction[k], hn::Neg (meterDb));
    r.largestUpward[k] = hn::Max (r.largestUpward[k], meterDb);

    // Silent at or below -100 dB; the low band never below its floor.
    const auto linear =
        hn::IfThenElseZero (r.applied[k] > hn::Set (d, -100.0f), vm::GainFromDecibels (d, r.applied[k]));
    const auto floored = hn::Max (
        linear, hn::IfThenElseZero (hn::Load (d, c.meterFloorDb.at + k * n) > hn::Set (d, -1.0e29f), lowFloorGain));
    const auto output = hn::Mul (floored, hn::Load (d, tile.bands[i].at + k * n));
    hn::Store (output, d, tile.outputs[i].at + k * n);

    // The feedback high-pass (a one-pole low-pass taken from the output) and rectifier.
    const auto v = hn::Mul (hn::Load (d, c.highPassGain.at + k * n), hn::Sub (output, r.highPassState[k]));
    const auto lowPassed = hn::Add (v, r.highPassState[k]);
    r.highPassState[k] = hn::Add (lowPassed, v);
    r.feedback[k] = hn::Abs (hn::Sub (output, lowPassed));
}

// Samples [begin, end) with the level shape, detector mode and warm-up known at compile time.
// While warming up, reductions fade in, the reference follows at its warm-up rate, and the first
// sample after a reset starts the ballistics and the reference. A sample of the split rides
// along with each sample of the chain.
template <LevelShape shape, bool mixBus, bool warmingUp, class Split>
HWY_NOINLINE void runSamples (const Constants& c, State& st, const Tile& tile, int begin, int end, Split& split)
{
    const D d;
    Registers r;
    forEachRegister (st, r, [d] (const Lanes& lanes, Pack& pack) { load (d, lanes, pack); });
    const Broadcast b (d, c);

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

        Pack partner;
        otherChannel (r.feedback, partner);
        for (int k = 0; k < numVectors; ++k)
        {
            const auto blended = detect<shape, warmingUp> (d, c, b, tile, i, k, link, partner[k], st.primed, r);
            computeGain<warmingUp> (d, c, b, tile, i, k, blended, fade, r);
        }
        if constexpr (warmingUp)
            st.primed = true;

        const auto ramp = hn::Set (d, tile.ramp[i]);
        const auto lowFloorGain = hn::Set (d, tile.lowFloorGain[i]);
        for (int k = 0; k < numVectors; ++k)
            coupleAndApply<mixBus> (d, c, b, tile, i, k, ramp, lowFloorGain, r);
        split.afterSample (i);
    }

    forEachRegister (st, r, [d] (Lanes& lanes, const Pack& pack) { store (d, pack, lanes); });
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
