#include "DemoSignal.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The processor as a host drives it: audio on a thread of its own while the host's message
// thread automates parameters or restores a saved state, and the editor's timer reads the
// meters, the chunk counter and the analyser. scripts/run-sanitizers.sh runs these under
// ThreadSanitizer, which is what shows the hand-overs between the threads are free of data
// races; in any build they also check that the audio and the meters stay sane meanwhile.

using namespace testing_helpers;
using P = TessaryAudioProcessor;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numBlocks = 1200; // 6.4 s of audio, long enough for many oversampling switches

struct Observed
{
    int nonFiniteOutputBlocks = 0;
    int nonFiniteMeterReads = 0;
    int chunkCountWentBack = 0;
    int meterReads = 0;
};

// Runs the audio thread and the editor's reader while `hostAction` is called again and again
// on this thread, the message thread of the test executable.
Observed processWhile (P& processor, const std::function<void (juce::Random&)>& hostAction)
{
    prepare (processor, sampleRate, blockSize);
    const auto programme = DemoSignal::generate (sampleRate, 1.0);
    std::atomic<bool> audioRunning { true };
    Observed observed;

    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, programme, c, position, blockSize);
            position = (position + blockSize) % (programme.getNumSamples() - blockSize);

            // Hosts bypass through the processor now and then; that path shares the engine.
            if (b % 97 == 96)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);

            bool finite = true;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    finite = finite && std::isfinite (block.getSample (c, i));
            observed.nonFiniteOutputBlocks += finite ? 0 : 1;
        }
        audioRunning.store (false);
    });

    std::thread editor ([&] {
        std::vector<float> frame (AnalyzerFifo::frameSize);
        std::uint64_t lastCount = 0;
        while (audioRunning.load())
        {
            const auto count = processor.processedChunkCount.load();
            observed.chunkCountWentBack += count < lastCount ? 1 : 0;
            lastCount = count;

            for (int band = 0; band < 3; ++band)
            {
                const float reduction = processor.bandGainReductionDb[(size_t) band].load();
                const float upward = processor.bandUpwardGainDb[(size_t) band].load();
                observed.nonFiniteMeterReads += std::isfinite (reduction) && std::isfinite (upward) ? 0 : 1;
            }
            const float crossover = processor.lowMidHz() + processor.midHighHz();
            observed.nonFiniteMeterReads +=
                std::isfinite (crossover + (float) processor.analysisSampleRate.load()) ? 0 : 1;

            processor.inputAnalyzer.readLatest (frame.data(), (int) frame.size());
            processor.outputAnalyzer.readLatest (frame.data(), (int) frame.size());
            ++observed.meterReads;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    juce::Random random (11);
    while (audioRunning.load())
    {
        hostAction (random);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    audio.join();
    editor.join();
    return observed;
}

void expectSane (const Observed& observed, const P& processor)
{
    EXPECT_EQ (observed.nonFiniteOutputBlocks, 0);
    EXPECT_EQ (observed.nonFiniteMeterReads, 0);
    EXPECT_EQ (observed.chunkCountWentBack, 0);
    EXPECT_GT (observed.meterReads, 10) << "the reader must have overlapped the audio thread";
    // The heartbeat of the oversampled section, which stands still while PROCESS is off.
    EXPECT_GT (processor.processedChunkCount.load(), 0u);
}
} // namespace

TEST (ProcessorConcurrency, ParameterChangesFromTheMessageThreadWhileProcessing)
{
    P processor;
    const auto& parameters = processor.getParameters();
    int changes = 0;

    const auto observed = processWhile (processor, [&] (juce::Random& random) {
        // Every parameter, the switches that rebuild engine state (OVERSAMPLING, modes) included.
        auto* parameter = parameters[random.nextInt (parameters.size())];
        parameter->setValueNotifyingHost (random.nextFloat());
        ++changes;
    });

    expectSane (observed, processor);
    EXPECT_GT (changes, 100);
}

TEST (ProcessorConcurrency, StateRestoresFromTheMessageThreadWhileProcessing)
{
    P processor;
    juce::MemoryBlock defaults, other;
    processor.getStateInformation (defaults);
    {
        P source;
        setParameter (source, "MODE", 3.0f);
        setParameter (source, "DETECTOR_MODE", 1.0f);
        setParameter (source, "OVERSAMPLING", 1.0f);
        setParameter (source, "WARMTH", 60.0f);
        source.getStateInformation (other);
    }
    int restores = 0;

    const auto observed = processWhile (processor, [&] (juce::Random& random) {
        const auto& blob = random.nextBool() ? defaults : other;
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        ++restores;
    });

    expectSane (observed, processor);
    EXPECT_GT (restores, 100);
}
