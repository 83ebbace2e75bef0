/*
 * Replays the work of a spectrum display frame by frame and times the tick and the paint
 * separately. Each round feeds the processor about 33 ms of audio, ticks the component by hand,
 * works out which area changed and paints only that area into an image. The order matters: the
 * curves are saved before the tick, since the changed area comes from comparing old with new.
 */
#include "SpectrumFrameCost.h"

#include "VisualComponentsTestAccess.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace
{
double threadCpuMicroseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1.0e6 * (double) t.tv_sec + 1.0e-3 * (double) t.tv_nsec;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    // Only the middle element needs its sorted place, so a full sort is avoided. An even count
    // gives the upper middle: 1, 2, 3, 4 yields 3. Taking the vector by value leaves the caller's
    // order alone.
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) values.size() / 2, values.end());
    return values[values.size() / 2];
}
} // namespace

SpectrumFrameCost measureSpectrumFrames (TessaryAudioProcessor& processor, const juce::AudioBuffer<float>& programme,
                                         double sampleRate, int blockSize, int frames)
{
    using Access = VisualComponentsTestAccess;
    SpectrumFrameCost cost;

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // The size the spectrum has in the editor at its default size.
    SpectrumBandComponent spectrum (processor);
    // With its own timer stopped, the component advances only through the explicit tick in each
    // round.
    Access::stopTimer (spectrum);
    spectrum.setBounds (0, 0, 679, 354);
    juce::Image target (juce::Image::ARGB, spectrum.getWidth(), spectrum.getHeight(), true);

    const int numChannels = juce::jmin (2, programme.getNumChannels());
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // At 48 kHz with blocks of 512 this gives 3; with blocks of 4096 the ratio rounds to 0 and is
    // raised to 1.
    const int blocksPerFrame = juce::jmax (1, juce::roundToInt (0.033 * sampleRate / blockSize));
    int position = 0;
    std::vector<double> ticks, paints;
    double pixels = 0.0;

    for (int frame = -1; frame < frames; ++frame)
    {
        for (int b = 0; b < blocksPerFrame; ++b)
        {
            block.clear();
            for (int c = 0; c < numChannels; ++c)
                block.copyFrom (c, 0, programme, c, position, blockSize);
            // Wrapping here keeps every full-block read inside the programme, which must be longer
            // than one block for the modulus to be positive.
            position = (position + blockSize) % (programme.getNumSamples() - blockSize);
            processor.processBlock (block, midi);
        }

        const auto previousInput = Access::inputCurve (spectrum);
        const auto previousOutput = Access::outputCurve (spectrum);
        const double start = threadCpuMicroseconds();
        Access::tick (spectrum);
        const double ticked = threadCpuMicroseconds();
        const auto marked = Access::changedCurveArea (spectrum, previousInput, previousOutput);
        // A second reading after the area comparison keeps that bookkeeping out of both the tick
        // and the paint times.
        const double marking = threadCpuMicroseconds();
        {
            // The first frame paints everything (and renders the cached backdrop): not counted.
            juce::Graphics g (target);
            // Frame -1 paints without this clip and is left out of the figures, so `frames` rounds
            // are counted.
            if (frame >= 0)
                g.reduceClipRegion (marked);
            spectrum.paintEntireComponent (g, false);
        }
        const double painted = threadCpuMicroseconds();

        if (frame >= 0)
        {
            ticks.push_back (ticked - start);
            paints.push_back (painted - marking);
            for (const auto& r : marked)
                pixels += (double) r.getWidth() * (double) r.getHeight();
        }
    }

    processor.releaseResources();
    cost.tickMicroseconds = median (ticks);
    cost.paintMicroseconds = median (paints);
    cost.repaintedPixels = frames > 0 ? pixels / frames : 0.0;
    return cost;
}
