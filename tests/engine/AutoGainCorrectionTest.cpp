#include "helpers/ProcessorHelpers.h"
#include "helpers/TestAccess.h"

#include <gtest/gtest.h>

using namespace testing_helpers;
using Access = TessaryTestAccess;

// The end-of-chunk correction update, fed with chosen per-chunk loudness sums so that the
// processing's loudness change is exactly known.
namespace
{
constexpr double rate = 48000.0;
constexpr int chunk = 512;

double powerOf (double db) { return std::pow (10.0, db / 10.0); }

struct Rig
{
    explicit Rig (const char* compensation)
    {
        auto* choice =
            dynamic_cast<juce::AudioParameterChoice*> (processor.valueTreeState.getParameter ("GAIN_COMP_MODE"));
        const int index = choice->choices.indexOf (compensation);
        EXPECT_GE (index, 0) << compensation;
        setParameter (processor, "GAIN_COMP_MODE", (float) index);
        prepare (processor, rate, chunk);
    }

    // Stereo chunks whose K-weighted input and processed powers sit at the given levels.
    void run (double seconds, double inputDb, double processedDb)
    {
        const int n = chunk * 2;
        for (int k = 0; k < (int) (seconds * rate / chunk); ++k)
        {
            Access::updateAutoGain (processor, n * powerOf (inputDb), n * powerOf (processedDb), chunk, 2);
            history.push_back (Access::autoGainCorrectionDb (processor));
        }
    }

    TessaryAudioProcessor processor;
    std::vector<float> history;
};
} // namespace

// GAIN_COMP_MODE picks which direction is compensated; the target is limited to -6..+8 dB and
// the correction never overshoots it on the way.
TEST (AutoGain, CorrectionSettlesPerCompensationModeWithinItsLimits)
{
    struct Case
    {
        const char* mode;
        double changeDb; // loudness change of the processing
        float expected;
    };
    const Case cases[] = {
        { "Downward Comp", -3.0, 3.0f },  { "Upward Comp", -3.0, 0.0f },  { "Both", -3.0, 3.0f },
        { "Both", 12.0, -6.0f },          { "Upward Comp", 12.0, -6.0f }, { "Downward Comp", 12.0, 0.0f },
        { "Downward Comp", -14.0, 8.0f }, { "Both", 4.5, -4.5f },
    };

    for (const auto& c : cases)
    {
        Rig rig (c.mode);
        rig.run (30.0, -20.0, -20.0 + c.changeDb);
        EXPECT_NEAR (rig.history.back(), c.expected, 0.01f) << c.mode << ", change " << c.changeDb << " dB";
        for (const float value : rig.history)
            ASSERT_LE (std::abs (value), std::abs (c.expected) + 1.0e-4f) << c.mode << ", change " << c.changeDb;
    }
}

// After a restart the target may run at most 6 dB/s ahead of the correction for 650 ms, so
// the correction hardly moves then; afterwards it rises with 1.5 s and falls with 2.5 s.
TEST (AutoGain, CorrectionWaitsOutTheStartThenRisesWith15sAndFallsWith25s)
{
    Rig rig ("Downward Comp");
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
        Rig rig ("Downward Comp");
        rig.run (2.0, c.inputDb, c.processedDb);
        if (c.holds)
            EXPECT_EQ (rig.history.back(), 0.0f) << c.inputDb << " / " << c.processedDb;
        else
            EXPECT_GT (rig.history.back(), 1.0f) << c.inputDb << " / " << c.processedDb;
    }

    // Silence after programme: both averages fade out together (the correction keeps its
    // course), and once they are below the gate the correction stays exactly where it is.
    Rig rig ("Downward Comp");
    rig.run (1.5, -20.0, -23.0);
    rig.run (30.0, -200.0, -200.0);
    const float frozen = rig.history.back();
    EXPECT_GT (frozen, 1.0f);
    rig.run (5.0, -200.0, -200.0);
    EXPECT_EQ (rig.history.back(), frozen);
}
