#pragma once

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

// Hands audio from the audio thread to the spectrum display without locks: one writer
// (pushBlock, audio thread) and one reader (readLatest, message thread). The reader keeps
// its own history so it can always hand out the newest 4096 samples as one frame.
class AnalyzerFifo
{
public:
    static constexpr int capacity = 32768;
    static constexpr int frameSize = 4096;

    AnalyzerFifo() = default;

    // Audio thread: appends the buffer mixed to mono. Whatever does not fit is dropped.
    void pushBlock (const juce::AudioBuffer<float>& buffer) noexcept;

    // Message thread: writes exactly frameSize samples, oldest first, zero-padded at the
    // front when fewer have arrived since the last reset. The count is not used.
    void readLatest (float* destination, int count) const noexcept;

    // Any thread: the next read forgets the history and everything waiting.
    void requestReset() noexcept { resetRequested.store (true); }

private:
    std::array<float, capacity> fifoBuffer {};
    mutable juce::AbstractFifo fifo { capacity };
    mutable std::array<float, capacity> history {};
    mutable int historyWritePosition = 0;
    mutable int historyCount = 0;
    mutable std::atomic<bool> resetRequested { false };

    JUCE_DECLARE_NON_COPYABLE (AnalyzerFifo)
};
