/*
 * Holds the parameters to what hosts and saved automation rely on: their order, IDs, names and
 * defaults, the texts shown for values, and the mapping between values and the host's 0 to 1
 * scale. Expected figures come from parameterTable or stand in the tests, so changing a parameter
 * means changing them here on purpose.
 */
#include "helpers/EngineRig.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

using testing_helpers::parameterTable;

TEST (ParameterSet, ListsSeventeenParametersInTableOrderWithDefaults)
{
    TessaryAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 17);

    for (int i = 0; i < 17; ++i)
    {
        // The host's list holds a more general type; the cast reaches the ID, and a null result
        // stops the test before it is used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), parameterTable[i].id);
        EXPECT_EQ (parameter->getName (100), parameterTable[i].name);
        EXPECT_FLOAT_EQ (testing_helpers::getParameter (processor, parameterTable[i].id),
                         parameterTable[i].defaultValue)
            << parameterTable[i].id;
        // The link switch is the one parameter that hosts must not automate.
        EXPECT_EQ (parameter->isAutomatable(), juce::String (parameterTable[i].id) != "INPUT_OUTPUT_LINK")
            << parameterTable[i].id;
    }
}

TEST (ParameterSet, ValueTextsFollowTheirFormats)
{
    TessaryAudioProcessor processor;
    auto text = [&] (const char* id, float value) {
        auto* parameter = processor.valueTreeState.getParameter (id);
        // getText takes the 0 to 1 position, so the plain value is converted first; 100 is the
        // longest text allowed.
        return parameter->getText (parameter->convertTo0to1 (value), 100);
    };

    const struct
    {
        const char* id;
        float value;
        const char* expected;
    } cases[] = {
        { "FF_FB_BLEND", -0.4f, "50/50" },
        { "FF_FB_BLEND", 0.4f, "50/50" },
        { "FF_FB_BLEND", 0.5f, "FF 0.5 %" },
        { "FF_FB_BLEND", -0.5f, "FB 0.5 %" },
        { "FF_FB_BLEND", -100.0f, "FB 100.0 %" },
        { "FF_FB_BLEND", 40.0f, "FF 40.0 %" },
        { "LOW_MID_HZ", 180.0f, "180 Hz" },
        { "MID_HIGH_HZ", 3000.0f, "3000 Hz" },
        { "INPUT", 0.0f, "0.0 dB" },
        { "INPUT", -18.0f, "-18.0 dB" },
        { "OUTPUT", 12.0f, "12.0 dB" },
        { "ADAPT", 65.0f, "65.0 %" },
        { "MODE", 2.0f, "Loud" },
        { "DETECTOR_TYPE", 1.0f, "RMS" },
        { "GAIN_COMP_MODE", 2.0f, "Both" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (c.id, c.value), c.expected) << c.id << " " << c.value;
}

TEST (ParameterSet, CrossoverSnapsToWholeHertz)
{
    TessaryAudioProcessor processor;
    // 180.4 lies between two steps of 1 Hz and must be stored as 180, not merely shown so.
    testing_helpers::setParameter (processor, "LOW_MID_HZ", 180.4f);
    EXPECT_FLOAT_EQ (testing_helpers::getParameter (processor, "LOW_MID_HZ"), 180.0f);

    // The skews put the defaults near the middle of the controls' travel.
    auto* lowMid = processor.valueTreeState.getParameter ("LOW_MID_HZ");
    EXPECT_NEAR (lowMid->convertTo0to1 (180.0f), 0.528f, 0.001f);
    EXPECT_NEAR (processor.valueTreeState.getParameter ("MID_HIGH_HZ")->convertTo0to1 (3000.0f), 0.556f, 0.001f);
}
