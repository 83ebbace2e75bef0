#include "engine/ParameterSnapshot.h"
#include "helpers/EngineRig.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;
using namespace orlenta::engine;

TEST (Snapshot, ConvertsParametersToEngineUnits)
{
    TessaryAudioProcessor processor;
    ParameterSnapshot snapshot (TessaryAudioProcessor::takeParameterHandles (processor.valueTreeState));
    setParameter (processor, "LOW_MID_HZ", 700.0f);
    setParameter (processor, "MID_HIGH_HZ", 1200.0f);
    setParameter (processor, "INPUT", -18.0f);
    setParameter (processor, "OUTPUT", 12.0f);
    snapshot.read();

    EXPECT_FLOAT_EQ (snapshot.lowMidHz, 700.0f);
    EXPECT_FLOAT_EQ (snapshot.midHighHz, 1200.0f); // 300 Hz apart already
    EXPECT_NEAR (snapshot.inputGain, 0.1259f, 1.0e-4f);
    EXPECT_NEAR (snapshot.outputGain, 3.981f, 1.0e-3f);

    for (auto [blend, expected] : { std::pair { -100.0f, 0.0f }, { 0.0f, 0.5f }, { 100.0f, 1.0f }, { -50.0f, 0.25f } })
    {
        setParameter (processor, "FF_FB_BLEND", blend);
        snapshot.read();
        EXPECT_FLOAT_EQ (snapshot.ffFbBlend, expected) << blend;
    }

    // GAIN_COMP_MODE's choices, by the names the host shows, in the engine's terms.
    auto* compensation =
        dynamic_cast<juce::AudioParameterChoice*> (processor.valueTreeState.getParameter ("GAIN_COMP_MODE"));
    ASSERT_NE (compensation, nullptr);
    for (auto [name, expected] : { std::pair { "Downward Comp", GainCompMode::downwardOnly },
                                   { "Upward Comp", GainCompMode::upwardOnly },
                                   { "Both", GainCompMode::both } })
    {
        const int index = compensation->choices.indexOf (name);
        ASSERT_GE (index, 0) << name;
        setParameter (processor, "GAIN_COMP_MODE", (float) index);
        snapshot.read();
        EXPECT_EQ (snapshot.gainCompMode, expected) << name;
    }
}

TEST (Snapshot, ModeProfilesCarryTheirConstants)
{
    const auto& aggressive = modeProfile (3);
    EXPECT_FLOAT_EQ (aggressive.ratio, 7.8f);
    EXPECT_FLOAT_EQ (aggressive.makeupDb, 4.0f);
    EXPECT_FLOAT_EQ (modeConstants (3).lowBandFloorDb, -9.0f);

    const float ratios[] = { 2.2f, 3.8f, 5.8f, 7.8f };
    const float makeups[] = { 0.0f, 1.6f, 2.8f, 4.0f };
    const float floors[] = { -12.0f, -11.0f, -10.0f, -9.0f };
    for (int mode = 0; mode < 4; ++mode)
    {
        EXPECT_FLOAT_EQ (modeProfile (mode).ratio, ratios[mode]);
        EXPECT_FLOAT_EQ (modeProfile (mode).makeupDb, makeups[mode]);
        EXPECT_FLOAT_EQ (modeConstants (mode).lowBandFloorDb, floors[mode]);
    }

    TessaryAudioProcessor processor;
    ParameterSnapshot snapshot (TessaryAudioProcessor::takeParameterHandles (processor.valueTreeState));
    setParameter (processor, "MODE", 3.0f);
    snapshot.read();
    EXPECT_EQ (snapshot.modeIndex, 3);
}

// MODE changes the make-up gain by up to 4 dB and the drive and low-band floor with it; on a
// loud bass note those steps, taken at once, click. They glide instead, so the output moves
// no faster than the steady note does.
TEST (Snapshot, SwitchingModeGlidesMakeUpDriveAndFloor)
{
    EngineRig rig ({ { "AUTO_GAIN", 0.0f }, { "MODE", 0.0f } }); // Transparent: 0 dB make-up
    rig.prepare (48000.0, 64);

    auto audio = makeSignal (2, 48000, [] (int, int i) {
        return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * i / 48000.0);
    });
    juce::AudioBuffer<float> before (audio.getArrayOfWritePointers(), 2, 0, 24000);
    rig.process (before);
    rig.set ("MODE", 3.0f); // Aggressive: +4 dB make-up
    juce::AudioBuffer<float> after (audio.getArrayOfWritePointers(), 2, 24000, 24000);
    rig.process (after);

    // The steady bass before the switch moves by about 0.005 per sample; a 4 dB step at its
    // peaks would move by over 0.1.
    const float steadyStep = largestStep (audio, 0, 12000, 24000);
    EXPECT_LT (largestStep (audio, 0, 24000, 24000 + 4800), steadyStep * 2.0f);
}
