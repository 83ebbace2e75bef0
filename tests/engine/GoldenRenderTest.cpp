#include "DemoSignal.h"
#include "Loudness.h"
#include "RenderJob.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdlib>

// The shipping engine computes its logarithms, exponentials and hyperbolic tangents with the
// approximations of dsp/FastMath.h and dsp/VectorMath-inl.h, in float where the detector chain
// runs them. orlenta-reference-render is the same engine code built with the C library's
// functions. The feedback loop amplifies a single rounding (a change of the input by one part in
// 2^23 moves the output by up to about -85 dBFS at 192 kHz), so the two are held to a bound set
// from that sensitivity and from what a listener and a mix can tell: on the demo programme at
// 48 kHz the peak difference stays within -80 dBFS and the loudness figures within 0.05 dB (LU),
// in every mode, at both oversampling factors and with the Mix Bus detectors, on every
// instruction set the engine's explicit SIMD code runs here, each against the reference build on
// the same instruction set (the sets differ from each other in their rounding: fused
// multiply-adds on AVX-512 and AVX2, separate roundings on the baseline). orlenta-render-matrix
// bound checks the whole render matrix, -70 dBFS at 192 kHz, and every figure of the renderer's
// report.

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
                                            int numSamples, const char* simdTarget = nullptr)
{
    if (simdTarget != nullptr)
        setenv ("ORLENTA_SIMD_TARGET", simdTarget, 1);
    else
        unsetenv ("ORLENTA_SIMD_TARGET");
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

// A render against the reference render: the peak difference in dBFS and the largest
// difference of the loudness figures.
struct Agreement
{
    double peakDifferenceDb = 0.0, loudnessDifference = 0.0;
    float peakLevel = 0.0f;
};

Agreement agreement (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& reference)
{
    Agreement a;
    float peakDifference = 0.0f;
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            peakDifference =
                juce::jmax (peakDifference, std::abs (output.getSample (c, i) - reference.getSample (c, i)));
            a.peakLevel = juce::jmax (a.peakLevel, std::abs (reference.getSample (c, i)));
        }
    a.peakDifferenceDb = 20.0 * std::log10 (juce::jmax (1.0e-12f, peakDifference));

    const auto x = measureLoudness (output, rate), y = measureLoudness (reference, rate);
    for (const auto& [p, q] : { std::pair { x.integratedLufs, y.integratedLufs },
                                { x.loudnessRangeLu, y.loudnessRangeLu },
                                { x.truePeakDbtp, y.truePeakDbtp } })
        a.loudnessDifference = std::max (a.loudnessDifference, std::abs (p - q));
    return a;
}

constexpr double peakBoundDb = -80.0, figureBound = 0.05;

TEST (GoldenRender, EveryInstructionSetStaysWithinTheBoundOfTheReferenceMath)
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

    const auto targets = hwy::SupportedAndGeneratedTargets();
    EXPECT_GE (targets.size(), 2u); // the baseline and at least one SIMD set
    for (const auto& settings : cases)
    {
        juce::String where;
        for (const auto& [id, value] : settings)
            where << id << "=" << value << " ";

        for (const auto target : targets)
        {
            hwy::SetSupportedTargetsForTest (target);
            const auto here = renderHere (settings);
            const auto reference = renderWithProgram (ORLENTA_REFERENCE_RENDER, settings, here.getNumChannels(),
                                                      here.getNumSamples(), hwy::TargetName (target));
            ASSERT_EQ (reference.getNumSamples(), here.getNumSamples()) << where << "(the reference render failed)";

            const auto a = agreement (here, reference);
            EXPECT_GT (a.peakLevel, 0.1f) << where; // the comparison is about real programme
            EXPECT_LE (a.peakDifferenceDb, peakBoundDb) << where << hwy::TargetName (target);
            EXPECT_LE (a.loudnessDifference, figureBound) << where << hwy::TargetName (target);
            std::cout << "[ golden   ] " << where << "on " << hwy::TargetName (target) << ": peak difference "
                      << juce::String (a.peakDifferenceDb, 1) << " dBFS, loudness figures within "
                      << juce::String (a.loudnessDifference, 4) << "\n";
        }
    }
    hwy::SetSupportedTargetsForTest (0);
    unsetenv ("ORLENTA_SIMD_TARGET");
}

// The build whose loops are compiled for the baseline instruction set only (the default copies
// of dsp/VectorClones.h, Highway's static target) computes what this one computes on the
// baseline, bit for bit: the instruction set a loop was picked for at run time changes nothing
// else.
TEST (GoldenRender, TheBaselineInstructionBuildMatchesTheBaselinePathBitForBit)
{
    const std::vector<Settings> cases {
        {},
        { { "MODE", "Aggressive" },
          { "DETECTOR_MODE", "Mix Bus" },
          { "COLOR", "100" },
          { "WARMTH", "100" },
          { "OVERSAMPLING", "4x" } },
    };

    const auto targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE (targets.empty());
    for (const auto& settings : cases)
    {
        hwy::SetSupportedTargetsForTest (targets.back()); // the baseline
        const auto here = renderHere (settings);
        hwy::SetSupportedTargetsForTest (0);
        const auto baseline =
            renderWithProgram (ORLENTA_BASELINE_RENDER, settings, here.getNumChannels(), here.getNumSamples());
        ASSERT_EQ (baseline.getNumSamples(), here.getNumSamples()) << "(the baseline render failed)";

        int differing = 0;
        for (int c = 0; c < here.getNumChannels(); ++c)
            differing += std::memcmp (here.getReadPointer (c), baseline.getReadPointer (c),
                                      sizeof (float) * (size_t) here.getNumSamples())
                         != 0;
        EXPECT_EQ (differing, 0) << settings.size() << " settings on " << hwy::TargetName (targets.back());
    }
}
