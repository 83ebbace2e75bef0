#include "engine/AdaptiveBandDynamics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// An independent model of one band's detector and gain computer, written out from the
// formulas in double precision and kept deliberately plain: tables of constants by mode and
// type, one branch per rule. Stepping the engine's AdaptiveBandDynamics next to it through a
// short sequence with a level step makes a wrong constant, a swapped branch or a missing
// limit show up as a mismatch at the sample where it matters.

namespace
{
using namespace orlenta::engine;
using Dynamics = AdaptiveBandDynamics;

double smoothstep (double t) { return t * t * (3.0 - 2.0 * t); }
double clamp (double lo, double hi, double v) { return std::min (hi, std::max (lo, v)); }

struct ModelDetector
{
    explicit ModelDetector (double r)
        : rate (r), warmupLength (std::max (1, (int) std::lround (0.1 * r))), warmupRemaining (warmupLength)
    {}

    double coefficient (double ms) const { return std::exp (-1.0 / (std::max (0.05, ms) * 0.001 * rate)); }

    double step (double ffIn, double fbIn, double blend, const ModeProfile& p, double adapt, bool mixBus, int type,
                 int band, double balanceDb)
    {
        // Level times by detector mode, then by band.
        double at = std::max (mixBus ? 10.0 : 1.0, p.attackMs * (mixBus ? 1.35 : 0.75));
        double rt = std::max (mixBus ? 100.0 : 40.0, p.releaseMs * (mixBus ? 1.25 : 0.8));
        if (band == 0)
        {
            at = std::max (12.0, at * 1.45);
            rt = std::max (140.0, rt * 1.55);
        }
        if (band == 2)
        {
            at = std::max (1.0, at * 0.75);
            rt = std::max (35.0, rt * 0.82);
        }

        // [type][mixBus] = { FF window, FB window, FF peak weight, FB peak weight }
        static const double windows[3][2][4] = { { { 1.5, 6, 1, 1 }, { 4, 12, 1, 1 } },
                                                 { { 12, 90, 0, 0 }, { 180, 700, 0, 0 } },
                                                 { { 80, 250, 0.1, 0.04 }, { 300, 900, 0.05, 0.02 } } };
        const auto& w = windows[type][mixBus ? 1 : 0];
        const double bandScale[3] = { 1.8, 1.0, 0.75 };

        auto levelDb = [&] (double x, double& meanSquare, double windowMs, double peakWeight) {
            meanSquare = x * x + (meanSquare - x * x) * coefficient (bandScale[band] * windowMs);
            const double rms = std::sqrt (std::max (1e-12, meanSquare));
            return std::max (-120.0,
                             20.0 * std::log10 (std::max (1e-9, rms + peakWeight * (std::max (1e-8, x) - rms))));
        };
        const double dA = levelDb (ffIn, ffMeanSquare, w[0], w[2]);
        const double dB = levelDb (fbIn, fbMeanSquare, w[1], w[3]);

        const double s = smoothstep (clamp (0.0, 1.0, blend));
        const double lb = dB + s * (dA - dB);

        if (! primed)
        {
            reference = dA;
            ff = dA;
            fb = dB;
            primed = true;
        }
        ff = dA + (ff - dA) * (ff < dA ? coefficient (at) : coefficient (rt));
        const double fbAttack = mixBus ? 1.8 : 2.6, fbRelease = mixBus ? 1.7 : 2.2;
        fb = dB + (fb - dB) * (fb < dB ? coefficient (at * fbAttack) : coefficient (rt * fbRelease));
        level = fb + s * (ff - fb);

        if (warmupRemaining > 0)
            reference = level + (reference - level) * coefficient (mixBus ? 40.0 : 22.0);
        else if (lb > -65.0)
            reference =
                level
                + (reference - level)
                      * (level > reference ? coefficient (mixBus ? 8.0 : 4.0) : coefficient (mixBus ? 450.0 : 120.0));

        // Gain half.
        const double bal = clamp (-2.7, 2.7, balanceDb);
        const double anchor = std::max (level - (mixBus ? 10.0 : 12.0), reference);
        const double k = clamp (0.0, 1.0, adapt) * p.adaptDepth;
        const double knee = mixBus ? std::max (10.0, (double) p.kneeDb) : std::min (5.0, (double) p.kneeDb);
        // c1..c6
        const double c[6] = { mixBus ? 3.0 : 4.2,   mixBus ? 6.0 : 8.0,  mixBus ? 1.6 : 2.0,
                              mixBus ? -0.2 : -0.6, mixBus ? 0.35 : 0.5, mixBus ? 4.0 : 6.0 };

        const double threshold = std::max (level - 1.5, anchor - bal) + p.thresholdOffsetDb + 4.0 * (1.0 - k) - c[0] * k
                                 + (c[2] + s * (c[3] - c[2]));
        const double overshoot = level + c[1] * k - threshold;

        double down = 0.0;
        if (overshoot > -knee / 2.0)
        {
            const double r = std::max (1.1, (1.0 + c[4] * k) * p.ratio);
            const double re = std::max (1.1, (0.84 + 0.26 * s) * r);
            const double slope = 1.0 / re - 1.0;
            down = overshoot > knee / 2.0 ? overshoot * slope
                                          : std::pow (overshoot + knee / 2.0, 2.0) * slope / (2.0 * knee);
        }

        const double distance = anchor - (3.0 * k + p.upwardOffsetDb) - 0.65 * bal - level;
        const double presence = clamp (0.0, 1.0, (lb + 72.0) / 20.0);
        activity = presence + (activity - presence) * (activity < presence ? coefficient (140.0) : coefficient (280.0));

        double up = 0.0;
        if (distance > 0.0 && activity * activity > 0.0)
            up = std::pow (activity, 4.0)
                 * std::min ((double) p.maxUpwardDb,
                             distance * (1.0 - 1.0 / std::max (1.01, (1.0 - 0.25 * k) * p.upwardRatio)));

        const double lowest = -(p.maxReductionDb + c[5] * k), highest = std::max (0.5, (1.0 - 0.3 * k) * p.maxUpwardDb);
        limitedBelow += down + up < lowest ? 1 : 0;
        limitedAbove += down + up > highest ? 1 : 0;
        double target = clamp (lowest, highest, down + up);
        if (warmupRemaining > 0)
        {
            if (target < 0.0)
                target *= clamp (0.0, 1.0, 1.0 - (double) warmupRemaining / std::max (1, warmupLength));
            --warmupRemaining;
        }

        double ga = std::max (mixBus ? 10.0 : 2.0, p.gainAttackMs * (mixBus ? 1.4 : 0.75));
        double gr = std::max (mixBus ? 100.0 : 35.0, p.gainReleaseMs * (mixBus ? 1.35 : 0.8));
        if (band == 0)
        {
            ga = std::max (12.0, ga * 1.35);
            gr = std::max (140.0, gr * 1.55);
        }
        if (band == 2)
        {
            ga = std::max (1.5, ga * 0.78);
            gr = std::max (30.0, gr * 0.82);
        }
        const double q0 = mixBus ? 1.8 : 2.2, q1 = mixBus ? 1.6 : 1.9;
        ga *= q0 + s * (1.0 - q0);
        gr *= q1 + s * (1.0 - q1);

        gain = target + (gain - target) * (target < gain ? coefficient (ga) : coefficient (gr));
        return gain;
    }

    double rate;
    int warmupLength, warmupRemaining;
    double ffMeanSquare = 1e-8, fbMeanSquare = 1e-8, ff = -30, fb = -30, level = -30, reference = -30, activity = 0,
           gain = 0;
    bool primed = false;
    int limitedBelow = 0, limitedAbove = 0;
};

// Profiles that make every rule bind somewhere: a real mode, one whose times sit below every
// minimum, and one with small limits so that both ends of the gain range are reached.
const ModeProfile& loudProfile() { return modeProfile (2); }
const ModeProfile tinyTimes { 5.8f, 1.85f, 0.1f, 0.2f, 0.1f, 0.2f, 20.0f, -0.5f, 8.5f, 0.72f, 22.0f, 10.0f, 0.0f };
const ModeProfile tightLimits { 9.0f, 3.0f, 40.0f, 60.0f, 20.0f, 40.0f, 3.0f, -3.0f, 4.0f, 0.9f, 0.6f, 2.0f, 0.0f };

// A quiet start, a loud step inside the warm-up that outlasts it, a drop to a quiet passage
// (upward gain) and near-silence (presence gone, reference frozen).
double feedForwardInput (int i)
{
    const double level = i < 6 ? 0.05 : (i < 60 ? 0.9 : (i < 100 ? 0.006 : 0.0002));
    return level * (1.0 + 0.35 * std::sin (1.7 * i));
}
double feedbackInput (int i) { return 0.6 * feedForwardInput (i - 1) * (1.0 + 0.2 * std::cos (0.9 * i)); }
double balanceAt (int i) { return 3.4 * std::sin (0.45 * i); } // crosses both limits of +-2.7 dB

constexpr double rate = 100.0; // 10 ms per sample: a 10-sample warm-up and times that matter
constexpr int numSteps = 120;
} // namespace

TEST (GainComputer, ProcessDetectorMatchesTheFormulasStepByStep)
{
    struct Case
    {
        const char* name;
        const ModeProfile* profile;
    };
    const Case profiles[] = { { "Loud", &loudProfile() },
                              { "tiny times", &tinyTimes },
                              { "tight limits", &tightLimits } };

    int reductions = 0, upwardGains = 0, limitedBelow = 0, limitedAbove = 0;

    for (bool mixBus : { false, true })
        for (int type = 0; type < 3; ++type)
            for (int band = 0; band < 3; ++band)
                for (const auto& profileCase : profiles)
                    for (double blend : { 0.0, 0.35, 1.0 })
                    {
                        Dynamics engine;
                        engine.initialise (rate);
                        ModelDetector model (rate);
                        const auto& profile = *profileCase.profile;
                        const double adapt = 0.8;

                        for (int i = 0; i < numSteps; ++i)
                        {
                            const double expected = model.step (feedForwardInput (i), feedbackInput (i), blend, profile,
                                                                adapt, mixBus, type, band, balanceAt (i));
                            const float actual = engine.processDetector (
                                (float) feedForwardInput (i), (float) feedbackInput (i), (float) blend, profile,
                                (float) adapt, mixBus ? DetectorMode::mixBus : DetectorMode::instrument,
                                (DetectorType) type, band, (float) balanceAt (i));

                            const auto where = ::testing::Message()
                                               << (mixBus ? "Mix Bus" : "Instrument") << ", type " << type << ", band "
                                               << band << ", " << profileCase.name << ", blend " << blend << ", step "
                                               << i;
                            ASSERT_NEAR (engine.ffLevelDb, model.ff, 2e-3) << where;
                            ASSERT_NEAR (engine.fbLevelDb, model.fb, 2e-3) << where;
                            ASSERT_NEAR (engine.detectorLevelDb, model.level, 2e-3) << where;
                            ASSERT_NEAR (engine.referenceLevelDb, model.reference, 2e-3) << where;
                            ASSERT_NEAR (engine.activity, model.activity, 1e-5) << where;
                            ASSERT_NEAR (actual, expected, 1e-3) << where;
                            ASSERT_EQ (engine.warmupRemaining, model.warmupRemaining) << where;

                            reductions += expected < -0.5 ? 1 : 0;
                            upwardGains += expected > 0.5 ? 1 : 0;
                        }
                        limitedBelow += model.limitedBelow;
                        limitedAbove += model.limitedAbove;
                    }

    // The sequence really exercises both directions of the gain computer and both limits.
    EXPECT_GT (reductions, 500);
    EXPECT_GT (upwardGains, 500);
    EXPECT_GT (limitedBelow, 50);
    EXPECT_GT (limitedAbove, 50);
}

// Hand-worked numbers for one step, independent of the model above: Peak detection makes the
// level the rectified input itself, so the first sample after a reset is exact in closed form.
TEST (GainComputer, FirstStepAfterAResetWorkedByHand)
{
    Dynamics d;
    d.initialise (96000.0);
    const auto& profile = modeProfile (3); // Aggressive
    const float gain =
        d.processDetector (0.5f, 0.25f, 1.0f, profile, 1.0f, DetectorMode::instrument, DetectorType::peak, 1, 0.0f);

    // Peak weights 1: level = max(1e-8, x) exactly; fully feed-forward, so G = FF level.
    const double dA = 20.0 * std::log10 (0.5), dB = 20.0 * std::log10 (0.25);
    EXPECT_NEAR (d.ffLevelDb, dA, 1e-4);
    EXPECT_NEAR (d.fbLevelDb, dB, 1e-4);
    EXPECT_NEAR (d.detectorLevelDb, dA, 1e-4);
    EXPECT_NEAR (d.referenceLevelDb, dA, 1e-4);

    // K = 0.64; T = max(G - 1.5, G) + (-1.5) + 4 (0.36) - 4.2 (0.64) + (-0.6) = G - 3.348;
    // L = 8 (0.64) + 3.348 = 8.468 > M/2 = 2.5 (M = min(5, 9));
    // r = 1.32 * 7.8 = 10.296, re = 1.1 r = 11.3256, V = L (1/re - 1) = -7.7203 dB;
    // first warm-up step: V (1 - 9600/9600) = 0, so the smoothed gain stays at 0.
    EXPECT_EQ (gain, 0.0f);
    EXPECT_EQ (d.warmupRemaining, 9599);

    // Continue at the same input until the warm-up is over; the target then is -7.7203 dB.
    // The gain smoother (Aggressive, Instrument, mid, feed-forward: attack 7 * 0.75 = 5.25 ms)
    // has long converged after 0.2 s.
    float g = gain;
    for (int i = 1; i < 19200; ++i)
        g = d.processDetector (0.5f, 0.25f, 1.0f, profile, 1.0f, DetectorMode::instrument, DetectorType::peak, 1, 0.0f);
    const double re = 1.1 * (1.0 + 0.5 * 0.64) * 7.8;
    EXPECT_NEAR (g, 8.468 * (1.0 / re - 1.0), 1e-3);
}

// Steady settings must cost no exponentials: each slot keeps its coefficient until the time
// asked of it changes.
TEST (GainComputer, CoefficientsAreCachedPerSlotAndRecomputedOnlyWhenTheirTimeChanges)
{
    Dynamics d;
    d.initialise (48000.0);
    for (float t : d.cachedTimeMs)
        EXPECT_EQ (t, -1.0f);

    const auto& profile = modeProfile (1); // Punchy
    // ADAPT 0 keeps the target at 0 dB, so the gain smoother always takes its release slot.
    auto run = [&] (float ffInput, float blend) {
        return d.processDetector (ffInput, 0.1f, blend, profile, 0.0f, DetectorMode::instrument, DetectorType::rms, 1,
                                  0.0f);
    };
    run (0.3f, 1.0f);

    // The FF window of the mid band, RMS, Instrument: 12 ms.
    EXPECT_FLOAT_EQ (d.cachedTimeMs[Dynamics::ffWindow], 12.0f);
    EXPECT_NEAR (d.cachedCoefficient[Dynamics::ffWindow], std::exp (-1.0 / (0.012 * 48000.0)), 1e-7);
    EXPECT_FLOAT_EQ (d.cachedTimeMs[Dynamics::fbWindow], 90.0f);

    // A planted coefficient survives as long as the time stays the same: nothing recomputes it.
    d.cachedCoefficient[Dynamics::ffWindow] = 0.5f;
    const float before = d.ffMeanSquare;
    run (0.3f, 1.0f);
    EXPECT_NEAR (d.ffMeanSquare, 0.09f + (before - 0.09f) * 0.5f, 1e-7);

    // The gain times follow the blend (Punchy release 100 ms, times 0.8, times 1.9 at full
    // feedback); the window times do not, so their planted coefficient stays.
    EXPECT_FLOAT_EQ (d.cachedTimeMs[Dynamics::gainRelease], 80.0f);
    run (0.3f, 0.0f);
    EXPECT_FLOAT_EQ (d.cachedTimeMs[Dynamics::gainRelease], 152.0f);
    EXPECT_NEAR (d.cachedCoefficient[Dynamics::gainRelease], std::exp (-1.0 / (0.152 * 48000.0)), 1e-7);
    EXPECT_EQ (d.cachedCoefficient[Dynamics::ffWindow], 0.5f);

    // Times are raised to 0.05 ms before use.
    Dynamics fast;
    fast.initialise (48000.0);
    EXPECT_FLOAT_EQ (fast.coefficient (Dynamics::ffWindow, 0.001f), (float) std::exp (-1.0 / (0.05e-3 * 48000.0)));
}
