#include "helpers/ProcessorHelpers.h"
#include "render/DemoSignal.h"
#include "render/RenderJob.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

// The renderer's report ends with the correction auto gain applied at the end of the render.
TEST (RenderReport, EndsWithTheAppliedAutoGainCorrection)
{
    const auto programme = DemoSignal::generate (48000.0, 4.0);
    for (const bool autoGain : { true, false })
    {
        TessaryAudioProcessor processor;
        setParameter (processor, "MODE", 3.0f); // Aggressive: plenty for auto gain to correct
        setParameter (processor, "AUTO_GAIN", autoGain ? 1.0f : 0.0f);
        RenderReport report;
        renderThrough (processor, programme, 48000.0, 512, report);

        const float applied = processor.getEngine().getAutoGain().appliedCorrectionDb();
        if (autoGain)
        {
            EXPECT_GT (std::abs (applied), 0.5f);
            EXPECT_EQ (report.autoGainCorrectionDb, applied);
        }
        else
        {
            EXPECT_EQ (report.autoGainCorrectionDb, 0.0f);
        }
        EXPECT_TRUE (formatReport (report).contains (
            "auto gain    " + juce::String (report.autoGainCorrectionDb, 1).paddedLeft (' ', 7) + " dB"));
    }
}
