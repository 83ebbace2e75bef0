#include "WaveformEnvelope.h"

void WaveformEnvelope::add (const juce::AudioBuffer<float>& audio, int start, int count)
{
    // One range per stretch the block touches, found over the part of the block inside it.
    for (int done = 0; done < count;)
    {
        const auto position = series.samplesCovered();
        const auto cellEnd = (position / series.cellLength() + 1) * series.cellLength();
        const int run = (int) juce::jmin ((juce::int64) (count - done), cellEnd - position);
        Range range;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            range.merge ({ juce::FloatVectorOperations::findMinimum (audio.getReadPointer (c, start + done), run),
                           juce::FloatVectorOperations::findMaximum (audio.getReadPointer (c, start + done), run) });
        series.add (position, position + run, range);
        done += run;
    }
}
