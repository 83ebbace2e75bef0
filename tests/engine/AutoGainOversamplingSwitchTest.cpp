#include "DemoSignal.h"
#include "helpers/EngineRig.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

// Auto gain across an OVERSAMPLING change, with AUTO_GAIN on as it is by default. The path
// switch fades the processed side out, starts the new path's stages from nothing and fades it
// back in; auto gain keeps its correction through the change, so the listener hears neither a
// jump in loudness nor a click, and afterwards the correction goes where it would have been on
// the new path all along.

using namespace testing_helpers;
using orlenta::engine::OversamplingPath;
using SwitchState = orlenta::engine::OversamplingSwitch::SwitchState;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// The demo programme through an engine in Aggressive (plenty for auto gain to correct),
// block by block, with OVERSAMPLING switched from 2x to 4x before block `switchBlock` (if any).
// After every block: the correction applied, and the oversampling switch as it stands.
struct Render
{
    juce::AudioBuffer<float> output;
    std::vector<float> correctionDb;
    std::vector<OversamplingPath> path;
    std::vector<SwitchState> state;
};

Render render (const juce::AudioBuffer<float>& programme, float oversampling, int switchBlock = -1)
{
    EngineRig rig ({ { "MODE", 3.0f }, { "OVERSAMPLING", oversampling } });
    rig.prepare (rate, block);

    Render r;
    r.output.makeCopyOf (programme);
    for (int start = 0, k = 0; start + block <= r.output.getNumSamples(); start += block, ++k)
    {
        if (k == switchBlock)
            rig.set ("OVERSAMPLING", 1.0f);
        juce::AudioBuffer<float> chunk (r.output.getArrayOfWritePointers(), 2, start, block);
        rig.process (chunk);
        r.correctionDb.push_back (rig->getAutoGainCorrectionDb());
        r.path.push_back (rig->getOversampling().activePath());
        r.state.push_back (rig->getOversampling().state());
    }
    return r;
}

// Twelve seconds of programme switched to 4x after six, and the same on the 4x path alone.
struct SwitchRun
{
    static constexpr int switchBlock = (int) (6.0 * rate) / block;

    juce::AudioBuffer<float> programme = DemoSignal::generate (rate, 12.0);
    Render switched = render (programme, 0.0f, switchBlock);
    Render fourTimesOnly = render (programme, 1.0f);

    // The first block on the new path (the processed side had faded out), and the first after
    // the change that is idle again (faded back in).
    size_t switchedAt = firstBlock ((size_t) switchBlock,
                                    [this] (size_t k) { return switched.path[k] == OversamplingPath::fourTimes; });
    size_t idleAgain = firstBlock (switchedAt, [this] (size_t k) { return switched.state[k] == SwitchState::idle; });

    template <typename Predicate>
    size_t firstBlock (size_t from, Predicate holds) const
    {
        while (from < switched.path.size() && ! holds (from))
            ++from;
        return from;
    }
};

const SwitchRun& switchRun()
{
    static const SwitchRun run;
    return run;
}
} // namespace

TEST (AutoGain, OversamplingSwitchNeitherJumpsNorClicks)
{
    const auto& run = switchRun();
    const auto& correction = run.switched.correctionDb;
    const auto switchBlock = (size_t) SwitchRun::switchBlock;
    ASSERT_EQ (run.switched.path[switchBlock - 1], OversamplingPath::twoTimes);
    ASSERT_LT (run.idleAgain, correction.size()) << "the switch must have finished";

    // Right after the switch the correction is where it was just before it, and it stays there
    // through the whole change (a restart would take it back to 0 dB).
    const float before = correction[switchBlock - 1];
    ASSERT_GT (std::abs (before), 1.0f) << "auto gain must have something to correct";
    EXPECT_NEAR (correction[run.switchedAt], before, 0.05f);
    for (size_t k = switchBlock; k <= run.idleAgain; ++k)
        EXPECT_NEAR (correction[k], before, 0.25f) << "block " << k - switchBlock << " of the change";

    // No click: around the change the output steps no further than the programme itself (the
    // dry side it fades to) or the 4x path's output do there, plus what the 25 ms fades add.
    const int from = SwitchRun::switchBlock * block, to = (int) (run.idleAgain + 1) * block + (int) (0.1 * rate);
    const int latency = 1024; // more than the processor's: the dry window covers the delayed input
    for (int c = 0; c < 2; ++c)
    {
        const float own = juce::jmax (largestStep (run.programme, c, from - latency, to),
                                      largestStep (run.fourTimesOnly.output, c, from, to));
        EXPECT_LT (largestStep (run.switched.output, c, from, to), 1.1f * own + 0.002f) << "channel " << c;
    }
}

// After the change the correction follows what the new path alone settles at. (Seeding the
// averages afresh from the new path's first chunks, about 4 dB too quiet while its oversampler,
// lookahead and detectors start, swelled the correction by 1.2 dB over 2.5 s.)
TEST (AutoGain, OversamplingSwitchSettlesWhereTheNewPathAloneSettles)
{
    const auto& run = switchRun();
    const auto& correction = run.switched.correctionDb;
    const auto& reference = run.fourTimesOnly.correctionDb;

    float largestDeviation = 0.0f;
    for (size_t k = run.idleAgain; k < correction.size(); ++k)
        largestDeviation = juce::jmax (largestDeviation, std::abs (correction[k] - reference[k]));
    EXPECT_LT (largestDeviation, 0.3f) << "after the change, against the 4x path alone";
    EXPECT_NEAR (correction.back(), reference.back(), 0.1f) << "six seconds after the switch";
}
