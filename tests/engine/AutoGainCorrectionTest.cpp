#include "engine/AutoGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using orlenta::engine::GainCompMode;

// The end-of-chunk correction update, fed with chosen per-chunk loudness sums so that the
// processing's loudness change is exactly known.
namespace
{
constexpr double rate = 48000.0;
constexpr int chunk = 512;

double powerOf (double db) { return std::pow (10.0, db / 10.0); }

// Auto gain as the processor starts it (switched on, nothing in the alignment ring), fed
// stereo chunks under one GAIN_COMP_MODE.
struct Rig
{
    explicit Rig (GainCompMode compensation) : mode (compensation)
    {
        autoGain.prepare (rate);
        autoGain.restart (true, 0);
    }

    // Stereo chunks whose K-weighted input and processed powers sit at the given levels.
    void run (double seconds, double inputDb, double processedDb)
    {
        const int n = chunk * 2;
        for (int k = 0; k < (int) (seconds * rate / chunk); ++k)
        {
            autoGain.updateWithSums (n * powerOf (inputDb), n * powerOf (processedDb), chunk, 2, mode);
            history.push_back (autoGain.correctionDb());
        }
    }

    orlenta::engine::AutoGain autoGain;
    GainCompMode mode;
    std::vector<float> history;
};
} // namespace

// GAIN_COMP_MODE picks which direction is compensated; the target is limited to -6..+8 dB and
// the correction never overshoots it on the way.
TEST (AutoGain, CorrectionSettlesPerCompensationModeWithinItsLimits)
{
    struct Case
    {
        GainCompMode mode;
        double changeDb; // loudness change of the processing
        float expected;
    };
    constexpr auto downward = GainCompMode::downwardOnly, upward = GainCompMode::upwardOnly, both = GainCompMode::both;
    const Case cases[] = {
        { downward, -3.0, 3.0f }, { upward, -3.0, 0.0f },   { both, -3.0, 3.0f },      { both, 12.0, -6.0f },
        { upward, 12.0, -6.0f },  { downward, 12.0, 0.0f }, { downward, -14.0, 8.0f }, { both, 4.5, -4.5f },
    };

    for (const auto& c : cases)
    {
        Rig rig (c.mode);
        rig.run (30.0, -20.0, -20.0 + c.changeDb);
        const int mode = (int) c.mode;
        EXPECT_NEAR (rig.history.back(), c.expected, 0.01f) << "mode " << mode << ", change " << c.changeDb << " dB";
        for (const float value : rig.history)
            ASSERT_LE (std::abs (value), std::abs (c.expected) + 1.0e-4f)
                << "mode " << mode << ", change " << c.changeDb;
    }
}

// After a restart the target may run at most 6 dB/s ahead of the correction for 650 ms, so
// the correction hardly moves then; afterwards it rises with 1.5 s and falls with 2.5 s.
TEST (AutoGain, CorrectionWaitsOutTheStartThenRisesWith15sAndFallsWith25s)
{
    Rig rig (GainCompMode::downwardOnly);
    rig.run (0.65, -20.0, -23.0); // +3 dB wanted, averages exact from the first chunk
    EXPECT_LT (rig.history.back(), 0.05f);
    EXPECT_GT (rig.history.back(), 0.0f);

    rig.run (1.5, -20.0, -23.0);
    EXPECT_NEAR (rig.history.back(), 3.0 * (1.0 - std::exp (-1.0)), 0.03);
    rig.run (20.0, -20.0, -23.0);
    EXPECT_NEAR (rig.history.back(), 3.0f, 1.0e-3f);

    // The processing now raises the loudness: "Downward Comp" wants 0 dB as soon as the
    // averages have crossed (a chunk or two), and the correction falls with 2.5 s.
    rig.run (2.5, -20.0, -3.0);
    EXPECT_NEAR (rig.history.back(), 3.0 * std::exp (-1.0), 0.03);
}

// Below -65 dB of averaged input loudness, or -115 dB of processed loudness, the measurement
// says nothing and the correction holds.
TEST (AutoGain, QuietInputOrSilentProcessedSideHoldsTheCorrection)
{
    struct Case
    {
        double inputDb, processedDb;
        bool holds;
    };
    const Case cases[] = {
        { -70.0, -73.0, true }, { -64.0, -67.0, false }, { -20.0, -116.0, true }, { -20.0, -114.0, false }
    };

    for (const auto& c : cases)
    {
        Rig rig (GainCompMode::downwardOnly);
        rig.run (2.0, c.inputDb, c.processedDb);
        if (c.holds)
            EXPECT_EQ (rig.history.back(), 0.0f) << c.inputDb << " / " << c.processedDb;
        else
            EXPECT_GT (rig.history.back(), 1.0f) << c.inputDb << " / " << c.processedDb;
    }

    // Silence after programme: both averages fade out together (the correction keeps its
    // course), and once they are below the gate the correction stays exactly where it is.
    Rig rig (GainCompMode::downwardOnly);
    rig.run (1.5, -20.0, -23.0);
    rig.run (30.0, -200.0, -200.0);
    const float frozen = rig.history.back();
    EXPECT_GT (frozen, 1.0f);
    rig.run (5.0, -200.0, -200.0);
    EXPECT_EQ (rig.history.back(), frozen);
}
