#include "ClickWatch.h"
#include "DemoSignal.h"
#include "ResidentMemory.h"
#include "SoakHost.h"

#include <chrono>
#include <cstdio>
#include <deque>

// orlenta-soak: minutes of audio through one processor, offline and as fast as it goes,
// with a host that never keeps still (see SoakHost). Checks that the output stays finite,
// that no click appears away from the jumps, and that memory stays flat. Prints the figures
// and exits with 1 when a check fails.
//
//   orlenta-soak [--minutes 10] [--rate 48000] [--block 512] [--seed 1] [--presets folder]
//                [--threshold 8]

namespace
{
struct Options
{
    double minutes = 10.0, rate = 48000.0;
    int block = 512;
    juce::int64 seed = 1;
    juce::File presets;
    float threshold = 8.0f;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String name (argv[i]), value (argv[i + 1]);
        if (name == "--minutes")
            options.minutes = value.getDoubleValue();
        else if (name == "--rate")
            options.rate = value.getDoubleValue();
        else if (name == "--block")
            options.block = value.getIntValue();
        else if (name == "--seed")
            options.seed = value.getLargeIntValue();
        else if (name == "--presets")
            options.presets = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (name == "--threshold")
            options.threshold = value.getFloatValue();
        else
            return false;
    }
    return argc % 2 == 1 && options.minutes > 0.0 && options.rate >= 8000.0 && options.block > 0;
}

std::vector<juce::MemoryBlock> loadPresets (const juce::File& folder)
{
    std::vector<juce::MemoryBlock> blobs;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.oltapreset"))
        if (juce::MemoryBlock blob; file.loadFileAsData (blob))
            blobs.push_back (std::move (blob));
    return blobs;
}

float decibels (TessaryAudioProcessor& p, const char* id) { return p.valueTreeState.getRawParameterValue (id)->load(); }
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: orlenta-soak [--minutes M] [--rate HZ] [--block N] [--seed S] [--presets DIR] "
                              "[--threshold RATIO]\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    TessaryAudioProcessor processor;
    const auto stereo = juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { stereo }, { stereo } });
    processor.setRateAndBufferSizeDetails (options.rate, options.block);
    processor.prepareToPlay (options.rate, options.block);

    const auto presets = loadPresets (options.presets);
    SoakHost host (processor, presets, options.seed);

    // A 20 s programme, looped; the loop point is just another input step.
    const auto programme = DemoSignal::generate (options.rate, 20.0);
    const auto totalBlocks = (juce::int64) (options.minutes * 60.0 * options.rate / options.block);
    const auto warmUpBlocks = (juce::int64) (10.0 * options.rate / options.block);
    const int latency = processor.getLatencySamples();

    // Oversampling filters and the lookahead spread an input step over a few milliseconds;
    // after a jump the engine may audibly change for the longest of its fades and resyncs.
    ClickWatch clicks (options.rate, latency, (int) (0.005 * options.rate) + options.block, options.threshold);
    const auto jumpBlocks = (juce::int64) ((latency + 0.4 * options.rate) / options.block) + 1;
    const auto gainHoldBlocks = (size_t) (0.1 * options.rate / options.block) + 1;

    juce::AudioBuffer<float> block (2, options.block);
    juce::MidiBuffer midi;
    std::deque<float> recentGains;
    juce::int64 nonFinite = 0, lastJumpBlock = -1'000'000;
    juce::String lastJumpKind, worstJumpKind;
    double worstJumpSeconds = 0.0;
    double rssAfterWarmUp = 0.0;
    int position = 0;
    const auto started = std::chrono::steady_clock::now();

    for (juce::int64 b = 0; b < totalBlocks; ++b)
    {
        if (b == warmUpBlocks)
            rssAfterWarmUp = residentMegabytes();

        if (const auto change = host.beforeBlock(); change.jumped)
        {
            lastJumpBlock = b;
            lastJumpKind = change.what;
        }

        // The larger of the gain with and without INPUT: auto gain may take INPUT back out.
        const float outputGain = juce::Decibels::decibelsToGain (decibels (processor, "OUTPUT"));
        recentGains.push_back (
            juce::jmax (outputGain, outputGain * juce::Decibels::decibelsToGain (decibels (processor, "INPUT"))));
        if (recentGains.size() > gainHoldBlocks)
            recentGains.pop_front();

        for (int i = 0; i < options.block; ++i, position = (position + 1) % programme.getNumSamples())
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, programme.getSample (c, position));

        clicks.addInput (block);
        processor.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < options.block; ++i)
                nonFinite += std::isfinite (block.getSample (c, i)) ? 0 : 1;

        // Which kind of jump the largest step near a jump followed: where to look first when
        // that figure grows.
        const float worstNearJumpBefore = clicks.largestRatioNearJumps;
        clicks.checkOutput (block, *std::max_element (recentGains.begin(), recentGains.end()),
                            b - lastJumpBlock < jumpBlocks);
        if (clicks.largestRatioNearJumps > worstNearJumpBefore)
        {
            worstJumpKind = lastJumpKind;
            worstJumpSeconds = (double) (b - lastJumpBlock) * options.block / options.rate;
        }
    }

    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    const double audioSeconds = (double) totalBlocks * options.block / options.rate;
    const double rssAtEnd = residentMegabytes();
    const double rssGrowth = rssAtEnd - rssAfterWarmUp;
    constexpr double allowedGrowthMegabytes = 2.0;

    std::printf ("audio: %.1f s at %.0f Hz in blocks of %d, rendered in %.1f s (%.1fx real time)\n", audioSeconds,
                 options.rate, options.block, elapsed, audioSeconds / elapsed);
    std::printf (
        "host: %lld automation moves, %d preset loads (%zu presets), %d oversampling switches, %d other jumps\n",
        (long long) host.smoothMoves, host.presetLoads, presets.size(), host.oversamplingSwitches, host.otherJumps);
    std::printf ("non-finite output samples: %lld\n", (long long) nonFinite);
    std::printf ("clicks: %lld in %lld checked blocks (largest step ratio %.2f, threshold %.1f)",
                 (long long) clicks.clicks, (long long) clicks.blocksChecked, clicks.largestCleanRatio,
                 options.threshold);
    if (clicks.clicks > 0)
        std::printf (", first at %.2f s", clicks.firstClickSeconds);
    std::printf ("\n       near jumps, not judged: %lld blocks, largest step ratio %.2f (%.2f s after: %s)\n",
                 (long long) clicks.blocksNearJumps, clicks.largestRatioNearJumps, worstJumpSeconds,
                 worstJumpKind.toRawUTF8());
    std::printf ("memory: resident %.1f MB after warm-up, %.1f MB at the end (%+.2f MB, allowed %+.1f MB)\n",
                 rssAfterWarmUp, rssAtEnd, rssGrowth, allowedGrowthMegabytes);

    const bool passed = nonFinite == 0 && clicks.clicks == 0 && rssGrowth <= allowedGrowthMegabytes;
    std::printf ("result: %s\n", passed ? "PASS" : "FAIL");
    return passed ? 0 : 1;
}
