#include "HostedOrlenta.h"

#include "DemoSignal.h"

// Audio as hosts deliver it: any block size up to the prepared one, parameter changes from the
// host, and the host's bypass.
namespace
{
using HostKit::Format;
using namespace HostedOrlenta;

class HostProcessing : public testing::TestWithParam<Format>
{};

struct Level
{
    double rms = 0.0;
    bool clean = true; // finite and no subnormal values
};

Level measure (const juce::AudioBuffer<float>& audio, int from)
{
    Level level;
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = from; i < audio.getNumSamples(); ++i)
        {
            const float x = audio.getSample (c, i);
            level.clean = level.clean && std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL;
            sum += (double) x * x;
        }
    level.rms = std::sqrt (sum / juce::jmax (1, audio.getNumChannels() * (audio.getNumSamples() - from)));
    return level;
}

// Whatever the block size and however the host cuts its blocks, the output is clean and at the
// same loudness (HostBlockSizes below holds the stricter, bit-exact promise).
TEST_P (HostProcessing, EveryBlockSizeGivesACleanOutputAtTheSameLoudness)
{
    const auto input = DemoSignal::generate (48000.0, 2.0, 2);
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);

    auto renderWith = [&] (int prepared, std::initializer_list<int> blocks) {
        prepare (*plugin, 48000.0, prepared);
        juce::AudioBuffer<float> audio (input);
        process (*plugin, audio, blocks);
        plugin->releaseResources();
        return audio;
    };

    const auto reference = measure (renderWith (512, { 512 }), 4800);
    EXPECT_TRUE (reference.clean);
    EXPECT_GT (reference.rms, 0.01);

    struct Case
    {
        const char* what;
        int prepared;
        std::initializer_list<int> blocks;
    };
    for (const auto& c :
         { Case { "32", 32, { 32 } }, Case { "128", 128, { 128 } }, Case { "1000", 1000, { 1000 } },
           Case { "2048", 2048, { 2048 } }, Case { "uneven blocks within 512", 512, { 512, 100, 1, 37, 512, 256 } } })
    {
        SCOPED_TRACE (c.what);
        const auto level = measure (renderWith (c.prepared, c.blocks), 4800);
        EXPECT_TRUE (level.clean);
        EXPECT_NEAR (20.0 * std::log10 (level.rms / reference.rms), 0.0, 1.0);
    }
}

TEST_P (HostProcessing, OutputParameterFromTheHostScalesTheSound)
{
    const auto input = DemoSignal::generate (48000.0, 2.0, 2);
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);

    auto rmsWithOutput = [&] (const char* db) {
        set (*plugin, "Output", db);
        prepare (*plugin, 48000.0, 512);
        // Parameter values reach an LV2 plug-in with its next run: settle before measuring.
        juce::AudioBuffer<float> settle (2, 512);
        settle.clear();
        process (*plugin, settle, { 512 });
        plugin->releaseResources();

        prepare (*plugin, 48000.0, 512);
        juce::AudioBuffer<float> audio (input);
        process (*plugin, audio, { 512 });
        plugin->releaseResources();
        return measure (audio, 24000).rms;
    };

    const double unity = rmsWithOutput ("0");
    const double lowered = rmsWithOutput ("-12");
    EXPECT_NEAR (20.0 * std::log10 (lowered / unity), -12.0, 0.1);
}

// A host bypass goes through the format's bypass switch to the plug-in, which keeps its
// latency: from the first bypassed block the input comes out delayed by exactly that latency.
TEST_P (HostProcessing, HostBypassOutputsTheInputDelayedByTheLatency)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    prepare (*plugin, 48000.0, 512);

    const auto input = DemoSignal::generate (48000.0, 2.0, 2);
    const int half = input.getNumSamples() / 2;
    juce::AudioBuffer<float> audio (input);
    juce::AudioBuffer<float> first (audio.getArrayOfWritePointers(), 2, 0, half);
    juce::AudioBuffer<float> second (audio.getArrayOfWritePointers(), 2, half, audio.getNumSamples() - half);
    process (*plugin, first, { 512 });
    const int latency = plugin->getLatencySamples(); // LV2 reports it once audio has run
    ASSERT_GT (latency, 0);
    // What a host does: switch the format's bypass on (LV2's "enabled" port off) and hand over
    // the next blocks as bypassed.
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    process (*plugin, second, { 512 }, true);

    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = half; i < audio.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (audio.getSample (c, i) - input.getSample (c, i - latency)));
    EXPECT_LT (largest, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostProcessing, testing::Values (Format::vst3, Format::lv2), FormatName());
} // namespace

// Nothing may depend on where the host cuts its blocks or on the block size it prepared, auto
// gain included (it updates on a fixed grid of host samples): the same programme through
// instances prepared and run at 37, 64, 1024 and 4096 samples comes out bit for bit as at 512,
// also while WARMTH, the crossovers and MODE glide to new settings, which a plug-in receives
// with its first block whatever the block size. In both detector modes: Mix Bus re-seeds its
// detectors from the programme's first 10 ms, which once meant the first block, whatever its
// length (Loud in Mix Bus at 4x, exported from Ardour in 1024-sample blocks after its pre-roll,
// differed from the renderer by -24 dB). The 4x choice too reaches the plug-in with its first
// block, so the change from 2x runs while audio does, and each of its steps once ended at the
// first block after it was due.
class HostBlockSizes : public testing::TestWithParam<Format>
{};

TEST_P (HostBlockSizes, TheBlockSizeDoesNotChangeTheOutput)
{
    const auto input = DemoSignal::generate (48000.0, 4.0, 2);

    for (const auto& setting : { std::pair { "Instrument", "2x" }, { "Mix Bus", "4x" } })
    {
        const char *detectorMode = setting.first, *oversampling = setting.second;
        auto renderWith = [&] (int blockSize) {
            auto plugin = load (GetParam(), 48000.0, blockSize);
            set (*plugin, "Detector Mode", detectorMode);
            set (*plugin, "Oversampling", oversampling);
            prepare (*plugin, 48000.0, blockSize);
            for (const auto& [name, value] : { std::pair { "Warmth", "60" },
                                               { "Mode", "Loud" },
                                               { "Low/Mid Crossover", "300" },
                                               { "Mid/High Crossover", "5000" } })
                set (*plugin, name, value);
            juce::AudioBuffer<float> audio (input);
            process (*plugin, audio, { blockSize });
            plugin->releaseResources();
            return audio;
        };

        const auto reference = renderWith (512);
        for (int blockSize : { 37, 64, 1024, 4096 })
        {
            const auto output = renderWith (blockSize);
            float largest = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    largest = juce::jmax (largest, std::abs (output.getSample (c, i) - reference.getSample (c, i)));
            EXPECT_EQ (largest, 0.0f) << detectorMode << ", block size " << blockSize;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostBlockSizes, testing::Values (Format::vst3, Format::lv2), FormatName());
