/*
 * Mixes incoming blocks into one ring, then drains that into a second ring owned by the reader,
 * from which each frame is copied. The fifo object tracks positions only, and its scopes commit
 * them when they are destroyed, so the samples must be copied while a scope lives.
 */
#include "AnalyzerFifo.h"

void AnalyzerFifo::pushBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() <= 0)
        return;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : left;

    // The space may come in two pieces: 512 samples written at index 32760 split into 8 and 504.
    const auto scope = fifo.write (buffer.getNumSamples());

    for (int i = 0; i < scope.blockSize1; ++i)
        fifoBuffer[(size_t) (scope.startIndex1 + i)] = (left[i] + right[i]) * 0.5f;

    const auto offset = scope.blockSize1;
    for (int i = 0; i < scope.blockSize2; ++i)
        fifoBuffer[(size_t) (scope.startIndex2 + i)] = (left[offset + i] + right[offset + i]) * 0.5f;
}

void AnalyzerFifo::readLatest (float* destination, int /*count*/) const noexcept
{
    if (destination == nullptr)
        return;

    std::fill (destination, destination + frameSize, 0.0f);

    // Exchanging clears the flag in one step, so a request made just afterwards survives for the
    // next read.
    const bool reset = resetRequested.exchange (false);
    const auto scope = fifo.read (fifo.getNumReady());

    if (reset)
    {
        historyWritePosition = 0;
        historyCount = 0;
        return; // the scope marks everything waiting as read when it goes
    }

    auto append = [this] (int start, int size) {
        for (int i = 0; i < size; ++i)
        {
            history[(size_t) historyWritePosition] = fifoBuffer[(size_t) (start + i)];
            historyWritePosition = (historyWritePosition + 1) & (capacity - 1);
        }
    };
    append (scope.startIndex1, scope.blockSize1);
    append (scope.startIndex2, scope.blockSize2);
    historyCount = juce::jmin (historyCount + scope.blockSize1 + scope.blockSize2, capacity);

    const int n = juce::jmin (historyCount, frameSize);
    for (int i = 0; i < n; ++i)
    {
        // The mask wraps negative indices too, as the capacity is a power of two: position 100
        // less 4096 is -3996, which becomes 28772.
        const int source = (historyWritePosition - n + i) & (capacity - 1);
        destination[frameSize - n + i] = history[(size_t) source];
    }
}
