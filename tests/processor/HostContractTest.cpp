/*
 * Pins what a host can see of the processor: accepted layouts, fixed answers, reported latency,
 * the cutting of blocks into chunks, and how the transport is read. The tests act as the host,
 * setting parameters, preparing and then passing audio. Results that no getter gives are read from
 * processedChunkCount, whose growth over a run tells how many chunks went through the processed
 * path. It is compared as a difference from a value taken just before the run.
 */
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

TEST (HostContract, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    TessaryAudioProcessor processor;
    using Set = juce::AudioChannelSet;
    auto supports = [&] (Set in, Set out) { return processor.checkBusesLayoutSupported ({ { in }, { out } }); };

    EXPECT_TRUE (supports (Set::mono(), Set::mono()));
    EXPECT_TRUE (supports (Set::stereo(), Set::stereo()));
    EXPECT_FALSE (supports (Set::mono(), Set::stereo()));
    EXPECT_FALSE (supports (Set::stereo(), Set::mono()));
    EXPECT_FALSE (supports (Set::create5point1(), Set::create5point1()));
}

TEST (HostContract, AnswersTheHostsQuestions)
{
    TessaryAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "ORLENTA");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // There is one program only, so choosing number 3 must leave the current one at 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (7), "Default");
    EXPECT_TRUE (processor.hasEditor());
}

TEST (HostContract, LatencyIsLookaheadPlusSlowerPathAtEveryRateAndFactor)
{
    const struct
    {
        double rate;
        // The lookahead is 1.5 ms in whole samples: 66.15 at 44.1 kHz gives 66, 48 kHz gives 72
        // and 96 kHz gives 144.
        int lookahead;
    } cases[] = { { 44100.0, 66 }, { 48000.0, 72 }, { 96000.0, 144 } };

    for (const auto& c : cases)
    {
        for (int factor : { 0, 1 })
        {
            TessaryAudioProcessor processor;
            setParameter (processor, "OVERSAMPLING", (float) factor);
            prepare (processor, c.rate, 256);

            const auto [latency2x, latency4x] = processor.getOversamplingLatencySamples();
            // The slower of the two paths counts whichever factor is active, so switching the
            // oversampling does not change the latency the host has to compensate.
            const int slower = juce::jmax (latency2x, latency4x);
            EXPECT_EQ (processor.getEngine().getLookaheadSamples(), c.lookahead);
            EXPECT_EQ (processor.getLatencySamples(), c.lookahead + slower) << c.rate << " factor " << factor;

            // Each path lines up with the same total through the alignment delay.
            const int active = factor == 1 ? latency4x : latency2x;
            EXPECT_EQ (active + c.lookahead + processor.getEngine().getAlignmentDelaySamples(),
                       processor.getLatencySamples());
        }
    }
}

TEST (HostContract, LatencyIsKnownBeforePrepareAndStaysInRange)
{
    TessaryAudioProcessor fresh;
    const auto before = fresh.getOversamplingLatencySamples();
    // A host may ask for the latency before it prepares anything, so the constructor must already
    // have set one.
    EXPECT_GT (fresh.getLatencySamples(), 0);

    prepare (fresh, 48000.0, 512);
    EXPECT_EQ (fresh.getOversamplingLatencySamples(), before);

    TessaryAudioProcessor extreme;
    // At 10 MHz a lookahead of 1.5 ms would be 15000 samples; it is held at 1024 instead, and the
    // total stays within 8191.
    prepare (extreme, 10.0e6, 64);
    EXPECT_LE (extreme.getLatencySamples(), 8191);
    EXPECT_EQ (extreme.getEngine().getLookaheadSamples(), 1024);
}

TEST (HostContract, CutsHostBlocksIntoChunksOfThePreparedSize)
{
    TessaryAudioProcessor processor;
    prepare (processor, 48000.0, 256);
    EXPECT_EQ (processor.getEngine().getMaxChunkSamples(), 256);

    const auto before = processor.processedChunkCount.load();
    auto audio = makeSignal (2, 1000, [] (int, int i) { return 0.1f * std::sin (0.05f * (float) i); });
    processInBlocks (processor, audio, { 1000 });
    EXPECT_EQ (processor.processedChunkCount.load() - before, 4u); // 256, 256, 256, 232

    TessaryAudioProcessor tiny;
    // A prepared size of 0 still gives chunks of one sample, since a chunk of none could never get
    // through a block.
    prepare (tiny, 48000.0, 0);
    EXPECT_EQ (tiny.getEngine().getMaxChunkSamples(), 1);
}

TEST (HostContract, BlockBeforePrepareIsSilenced)
{
    TessaryAudioProcessor processor;
    auto audio = makeSignal (2, 128, [] (int, int) { return 0.5f; });
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    // The buffer held 0.5 throughout, so a peak of exactly zero means it was cleared, not passed
    // through.
    EXPECT_EQ (audio.getMagnitude (0, 128), 0.0f);
}

// The engine idles the processed path (PROCESS off, only auto gain needing it) once the
// transport has stood still for two seconds; the processor tells it so only when the host says
// the transport stopped. No play head, or one without a position, counts as playing.
TEST (HostContract, TransportCountsAsStoppedOnlyWhenTheHostSaysSo)
{
    struct Transport final : juce::AudioPlayHead
    {
        bool answers = true;
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! answers)
                return {};
            PositionInfo info;
            info.setIsPlaying (false);
            return info;
        }
    };

    const struct
    {
        const char* name;
        bool playHead, answers, idles;
    } cases[] = { { "stopped", true, true, true },
                  { "no position", true, false, false },
                  { "no play head", false, false, false } };

    for (const auto& c : cases)
    {
        // Declared before the processor, which keeps only a pointer to it, so that it is destroyed
        // after the processor.
        Transport transport;
        transport.answers = c.answers;
        TessaryAudioProcessor processor;
        if (c.playHead)
            processor.setPlayHead (&transport);
        setParameter (processor, "PROCESS", 0.0f);
        prepare (processor, 48000.0, 512);

        // 300 * 512 / 48000 = 3.2 s, which leaves about 1.2 s after the two seconds of standstill
        // for chunks to be skipped.
        const int chunks = 300; // 3.2 s
        auto audio = makeSignal (2, chunks * 512, [] (int, int i) { return 0.1f * std::sin (0.05f * (float) i); });
        const auto before = processor.processedChunkCount.load();
        processInBlocks (processor, audio, { 512 });
        // Idling chunks are not counted, so a total below 300 means that the path went idle, and
        // exactly 300 that it ran throughout.
        EXPECT_EQ (processor.processedChunkCount.load() - before < (std::uint64_t) chunks, c.idles) << c.name;
    }
}
