#include "helpers/ProcessorHelpers.h"
#include "helpers/TestAccess.h"

#include <gtest/gtest.h>

using namespace testing_helpers;
using Access = TessaryTestAccess;

TEST (Snapshot, ConvertsParametersToEngineUnits)
{
    TessaryAudioProcessor processor;
    setParameter (processor, "LOW_MID_HZ", 700.0f);
    setParameter (processor, "MID_HIGH_HZ", 1200.0f);
    setParameter (processor, "INPUT", -18.0f);
    setParameter (processor, "OUTPUT", 12.0f);
    Access::updateSnapshot (processor);

    EXPECT_FLOAT_EQ (Access::lowMidHz (processor), 700.0f);
    EXPECT_FLOAT_EQ (Access::midHighHz (processor), 1200.0f); // 300 Hz apart already
    EXPECT_NEAR (Access::inputGain (processor), 0.1259f, 1.0e-4f);
    EXPECT_NEAR (Access::outputGain (processor), 3.981f, 1.0e-3f);

    for (auto [blend, expected] : { std::pair { -100.0f, 0.0f }, { 0.0f, 0.5f }, { 100.0f, 1.0f }, { -50.0f, 0.25f } })
    {
        setParameter (processor, "FF_FB_BLEND", blend);
        Access::updateSnapshot (processor);
        EXPECT_FLOAT_EQ (Access::ffFbBlend (processor), expected) << blend;
    }
}

TEST (Snapshot, ModeProfilesCarryTheirConstants)
{
    const auto& aggressive = TessaryAudioProcessor::modeProfile (3);
    EXPECT_FLOAT_EQ (aggressive.ratio, 7.8f);
    EXPECT_FLOAT_EQ (aggressive.makeupDb, 4.0f);
    EXPECT_FLOAT_EQ (TessaryAudioProcessor::modeConstants (3).lowBandFloorDb, -9.0f);

    const float ratios[] = { 2.2f, 3.8f, 5.8f, 7.8f };
    const float makeups[] = { 0.0f, 1.6f, 2.8f, 4.0f };
    const float floors[] = { -12.0f, -11.0f, -10.0f, -9.0f };
    for (int mode = 0; mode < 4; ++mode)
    {
        EXPECT_FLOAT_EQ (TessaryAudioProcessor::modeProfile (mode).ratio, ratios[mode]);
        EXPECT_FLOAT_EQ (TessaryAudioProcessor::modeProfile (mode).makeupDb, makeups[mode]);
        EXPECT_FLOAT_EQ (TessaryAudioProcessor::modeConstants (mode).lowBandFloorDb, floors[mode]);
    }

    TessaryAudioProcessor processor;
    setParameter (processor, "MODE", 3.0f);
    Access::updateSnapshot (processor);
    EXPECT_EQ (Access::modeIndex (processor), 3);
}
