/*
 * Checks, on a single thread, which samples the fifo hands to its reader and in what order. Ramps
 * of consecutive numbers go in through pushBlock, and the frame that readLatest returns is
 * compared as a whole, so a lost, repeated or misplaced sample shows. The order of pushes and
 * reads matters: a read takes waiting samples into the history, makes room for new ones and
 * carries out a requested reset. Each test therefore starts with a fifo of its own.
 */
#include "AnalyzerFifo.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A literal instead of AnalyzerFifo::frameSize, because the positions and values expected below
// (3996, 905, 28672) are worked out from 4096.
constexpr int frameSize = 4096;

// Pushes the values first, first + 1, ... as mono chunks of the given size.
void pushRamp (AnalyzerFifo& fifo, int first, int count, int chunkSize = 1000)
{
    for (int done = 0; done < count;)
    {
        // The last chunk may be shorter: 2900 values in chunks of 700 go in as four of 700 and one
        // of 100.
        const int n = juce::jmin (chunkSize, count - done);
        juce::AudioBuffer<float> chunk (1, n);
        for (int i = 0; i < n; ++i)
            chunk.setSample (0, i, (float) (first + done + i));
        fifo.pushBlock (chunk);
        done += n;
    }
}

std::vector<float> readFrame (const AnalyzerFifo& fifo)
{
    // Prefilled with -1, which no ramp contains, so a slot the read leaves unwritten cannot pass
    // for a zero of empty history.
    std::vector<float> frame (frameSize, -1.0f);
    fifo.readLatest (frame.data(), frameSize);
    return frame;
}

// A frame of zeros followed by first, first + 1, ..., last.
std::vector<float> expectedFrame (int first, int last)
{
    std::vector<float> frame (frameSize, 0.0f);
    // Filled backwards from the newest value. A range longer than the frame loses its oldest
    // values (1 to 5000 starts at 905), and last below first leaves only zeros.
    for (int v = last, i = frameSize - 1; v >= first && i >= 0; --v, --i)
        frame[(size_t) i] = (float) v;
    return frame;
}
} // namespace

TEST (AnalyzerFifo, ChunksArriveMixedToMono)
{
    struct Case
    {
        std::vector<float> channelValues;
        float expected;
    };
    const Case cases[] = { { { 0.5f }, 0.5f }, { { 1.0f, -1.0f }, 0.0f }, { { 0.25f, 0.75f }, 0.5f } };

    for (const auto& c : cases)
    {
        auto fifo = std::make_unique<AnalyzerFifo>();
        juce::AudioBuffer<float> chunk ((int) c.channelValues.size(), 100);
        for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (chunk.getWritePointer (ch), c.channelValues[(size_t) ch], 100);
        fifo->pushBlock (chunk);

        const auto frame = readFrame (*fifo);
        // The 100 pushed samples end the frame, so the first 4096 - 100 = 3996 stay zero.
        for (int i = 0; i < frameSize; ++i)
            ASSERT_EQ (frame[(size_t) i], i < 3996 ? 0.0f : c.expected) << "sample " << i;
    }
}

TEST (AnalyzerFifo, FrameIsTheNewestSamplesOldestFirst)
{
    auto fifo = std::make_unique<AnalyzerFifo>();
    pushRamp (*fifo, 1, 100);
    EXPECT_EQ (readFrame (*fifo), expectedFrame (1, 100));

    // 5000 samples in all, partly read already: the last 4096 are 905 to 5000.
    pushRamp (*fifo, 101, 2900, 700);
    EXPECT_EQ (readFrame (*fifo), expectedFrame (1, 3000));
    pushRamp (*fifo, 3001, 2000, 333);
    EXPECT_EQ (readFrame (*fifo), expectedFrame (905, 5000));

    // Nothing new: the same frame again.
    EXPECT_EQ (readFrame (*fifo), expectedFrame (905, 5000));

    auto other = std::make_unique<AnalyzerFifo>();
    pushRamp (*other, 1, 5000);
    EXPECT_EQ (readFrame (*other), expectedFrame (905, 5000));
}

TEST (AnalyzerFifo, UnreadOverflowKeepsTheOldestWaitingSamples)
{
    auto fifo = std::make_unique<AnalyzerFifo>();
    pushRamp (*fifo, 1, 40000);

    // 32767 of them fit; the newest 4096 of those are 28672 to 32767.
    EXPECT_EQ (readFrame (*fifo), expectedFrame (28672, 32767));

    // The read made room again.
    pushRamp (*fifo, 50001, 10);
    // 28682 to 32767 are 4086 values behind ten zeros; dropping those zeros and appending the ten
    // new samples gives 4096 again.
    auto expected = expectedFrame (28682, 32767);
    expected.erase (expected.begin(), expected.begin() + 10);
    for (int v = 50001; v <= 50010; ++v)
        expected.push_back ((float) v);
    EXPECT_EQ (readFrame (*fifo), expected);
}

TEST (AnalyzerFifo, ResetForgetsHistoryAndWhatWaits)
{
    auto fifo = std::make_unique<AnalyzerFifo>();
    pushRamp (*fifo, 1, 1000);
    EXPECT_EQ (readFrame (*fifo), expectedFrame (1, 1000));

    pushRamp (*fifo, 1001, 500);
    fifo->requestReset();
    // The empty range 1 to 0 stands for silence: neither the 1000 samples already read nor the 500
    // still waiting may come back.
    EXPECT_EQ (readFrame (*fifo), expectedFrame (1, 0));

    pushRamp (*fifo, 7001, 50);
    EXPECT_EQ (readFrame (*fifo), expectedFrame (7001, 7050));
}

TEST (AnalyzerFifo, DegenerateCallsAreHarmless)
{
    auto fifo = std::make_unique<AnalyzerFifo>();
    juce::AudioBuffer<float> noChannels (0, 64);
    fifo->pushBlock (noChannels);
    fifo->readLatest (nullptr, frameSize);

    // The count is not a length: a frame is always 4096 samples.
    pushRamp (*fifo, 1, 10);
    // One slot more than a frame; its -1 must survive, which shows that the read stops after 4096
    // samples.
    std::vector<float> frame (frameSize + 1, -1.0f);
    fifo->readLatest (frame.data(), 3);
    EXPECT_EQ (std::vector<float> (frame.begin(), frame.begin() + frameSize), expectedFrame (1, 10));
    EXPECT_EQ (frame.back(), -1.0f);
}
