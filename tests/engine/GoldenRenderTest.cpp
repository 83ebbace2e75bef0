#include "DemoSignal.h"
#include "RenderJob.h"

#include <gtest/gtest.h>

// The shipping engine computes its per-sample logarithms, exponentials and hyperbolic
// tangents with the approximations of dsp/FastMath.h. orlenta-reference-render is the same
// engine code built with the C library's functions; on the demo programme the two renders
// must agree to within -100 dBFS peak in every mode, at both oversampling factors and with
// the Mix Bus detectors.

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 6.0;

using Settings = std::vector<std::pair<juce::String, juce::String>>;

juce::AudioBuffer<float> renderHere (const Settings& settings)
{
    TessaryAudioProcessor processor;
    EXPECT_TRUE (applyParameterSettings (processor, settings).isEmpty());
    RenderReport report;
    return renderThrough (processor, DemoSignal::generate (rate, seconds), rate, 512, report);
}

// The reference programs write raw floats, channel after channel; an empty buffer on failure.
juce::AudioBuffer<float> renderWithProgram (const char* program, const Settings& settings, int numChannels,
                                            int numSamples)
{
    const auto file = juce::File::createTempFile ("orlenta-reference.raw");
    juce::StringArray command { program, file.getFullPathName(), juce::String (seconds) };
    for (const auto& [id, value] : settings)
        command.add (id + "=" + value);

    juce::ChildProcess child;
    juce::AudioBuffer<float> result;
    if (child.start (command, juce::ChildProcess::wantStdErr) && child.waitForProcessToFinish (120000)
        && child.getExitCode() == 0)
    {
        juce::MemoryBlock data;
        if (file.loadFileAsData (data) && data.getSize() == sizeof (float) * (size_t) (numChannels * numSamples))
        {
            result.setSize (numChannels, numSamples);
            for (int c = 0; c < numChannels; ++c)
                std::memcpy (result.getWritePointer (c),
                             static_cast<const float*> (data.getData()) + (size_t) c * (size_t) numSamples,
                             sizeof (float) * (size_t) numSamples);
        }
    }
    file.deleteFile();
    return result;
}
} // namespace

TEST (GoldenRender, FastMathMatchesTheReferenceMathWithinMinus100DbPeak)
{
    const std::vector<Settings> cases {
        { { "MODE", "Transparent" } },
        { { "MODE", "Punchy" } },
        { { "MODE", "Loud" } },
        { { "MODE", "Aggressive" } },
        { { "MODE", "Loud" }, { "OVERSAMPLING", "4x" } },
        { { "MODE", "Aggressive" },
          { "DETECTOR_MODE", "Mix Bus" },
          { "DETECTOR_TYPE", "Loudness" },
          { "COLOR", "100" },
          { "WARMTH", "100" } },
        { { "MODE", "Punchy" }, { "DETECTOR_TYPE", "Peak" }, { "FF_FB_BLEND", "-60" }, { "STEREO_LINK", "40" } },
    };

    for (const auto& settings : cases)
    {
        juce::String where;
        for (const auto& [id, value] : settings)
            where << id << "=" << value << " ";

        const auto fast = renderHere (settings);
        const auto reference =
            renderWithProgram (ORLENTA_REFERENCE_RENDER, settings, fast.getNumChannels(), fast.getNumSamples());
        ASSERT_EQ (reference.getNumSamples(), fast.getNumSamples()) << where << "(the reference render failed)";

        float peakDifference = 0.0f, peakLevel = 0.0f;
        for (int c = 0; c < fast.getNumChannels(); ++c)
            for (int i = 0; i < fast.getNumSamples(); ++i)
            {
                peakDifference =
                    juce::jmax (peakDifference, std::abs (fast.getSample (c, i) - reference.getSample (c, i)));
                peakLevel = juce::jmax (peakLevel, std::abs (reference.getSample (c, i)));
            }

        EXPECT_GT (peakLevel, 0.1f) << where; // the comparison is about real programme
        const double differenceDb = 20.0 * std::log10 (juce::jmax (1.0e-12f, peakDifference));
        EXPECT_LT (differenceDb, -100.0) << where;
        std::cout << "[ golden   ] " << where << "peak difference " << juce::String (differenceDb, 1) << " dBFS\n";
    }
}

// The shipping build runs its engine loops in copies for AVX2 where the processor has it; the
// baseline copies every other processor runs must give the very same output, sample for sample
// (a fused multiply-add slipping into one copy, for one, would not).
TEST (GoldenRender, VectorCopiesMatchTheBaselineInstructionBuildBitForBit)
{
    const std::vector<Settings> cases {
        {},
        { { "MODE", "Aggressive" },
          { "DETECTOR_MODE", "Mix Bus" },
          { "COLOR", "100" },
          { "WARMTH", "100" },
          { "OVERSAMPLING", "4x" } },
    };

    for (const auto& settings : cases)
    {
        const auto here = renderHere (settings);
        const auto baseline =
            renderWithProgram (ORLENTA_BASELINE_RENDER, settings, here.getNumChannels(), here.getNumSamples());
        ASSERT_EQ (baseline.getNumSamples(), here.getNumSamples()) << "(the baseline render failed)";

        int differing = 0;
        for (int c = 0; c < here.getNumChannels(); ++c)
            differing += std::memcmp (here.getReadPointer (c), baseline.getReadPointer (c),
                                      sizeof (float) * (size_t) here.getNumSamples())
                         != 0;
        EXPECT_EQ (differing, 0) << settings.size() << " settings";
    }
}
