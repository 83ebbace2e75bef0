#include "render/RunPlot.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double rate = 8000.0;
constexpr int length = 8 * 8000;

// A run of eight seconds: the output is silent in the first half and the low band reduces
// only in the second half, so every trace of activity belongs on the right of the picture.
struct PlottedRun
{
    juce::AudioBuffer<float> input { 2, length }, output { 2, length };
    WaveformEnvelope envelopeIn, envelopeOut;
    BandMeterTrace bands { rate, length };
    LoudnessMeasurement loudnessIn, loudnessOut;

    explicit PlottedRun (bool lowBandWorks)
    {
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const float x = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate);
                input.setSample (c, i, x);
                output.setSample (c, i, i < length / 2 ? 0.0f : x);
            }
        for (int end = 512; end <= length; end += 512)
            bands.add (end, { lowBandWorks && end > length / 2 ? 6.0f : 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f });
        loudnessIn = measureLoudness (input, rate);
        loudnessOut = measureLoudness (output, rate);
        // Blocks of an odd size, as a stream hands them over.
        for (int start = 0; start < length; start += 777)
        {
            envelopeIn.add (input, start, juce::jmin (777, length - start));
            envelopeOut.add (output, start, juce::jmin (777, length - start));
        }
    }

    RunPlotData data() const
    {
        return { "run.wav", "MODE=Loud", rate, length, envelopeIn, envelopeOut, bands, loudnessIn, loudnessOut };
    }
};

// Pixels of a kind of colour, in the left and the right half of the picture.
std::pair<int, int> countWhere (const juce::Image& image, const std::function<bool (int r, int g, int b)>& isKind)
{
    int left = 0, right = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (isKind (p.getRed(), p.getGreen(), p.getBlue()))
                (x < image.getWidth() / 2 ? left : right)++;
        }
    return { left, right };
}

// The low band's amber, also when laid over the dark panel; the red accent is too red for it.
bool amber (int r, int g, int b) { return r > 150 && b < 100 && r - g > 30 && r - g < 100; }

// The output waveform's red accent.
bool red (int r, int g, int b) { return r > 150 && r - g > 100 && r - b > 100; }
} // namespace

TEST (RenderPlot, WritesAPngOfTheRun)
{
    const auto folder = juce::File::createTempFile ("orlenta-plot");
    ASSERT_TRUE (folder.createDirectory());
    const PlottedRun run (true);

    const auto file = folder.getChildFile ("run.png");
    EXPECT_TRUE (writeRunPlot (file, run.data()).isEmpty());
    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1600);
    EXPECT_EQ (image.getHeight(), 1000);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    EXPECT_FALSE (writeRunPlot (folder.getChildFile ("missing/run.png"), run.data()).isEmpty());
    folder.deleteRecursively();
}

TEST (RenderPlot, ShowsWhatHappenedWhereItHappened)
{
    const auto working = drawRunPlot (PlottedRun (true).data());
    const auto [lowLeft, lowRight] = countWhere (working, amber);
    EXPECT_GT (lowRight, 2000);
    EXPECT_LT (lowLeft, lowRight / 20);

    // Without any reduction only the band's name is drawn in its colour.
    const auto idle = drawRunPlot (PlottedRun (false).data());
    const auto [idleLeft, idleRight] = countWhere (idle, amber);
    EXPECT_LT (idleLeft + idleRight, lowRight / 20);

    // The output waveform appears only where there is output.
    const auto [outputLeft, outputRight] = countWhere (working, red);
    EXPECT_GT (outputRight, 4 * outputLeft);
}

TEST (RenderPlot, SilenceAndAnEmptyRunStillDraw)
{
    juce::AudioBuffer<float> silence (1, 100);
    silence.clear();
    WaveformEnvelope envelope, empty;
    envelope.add (silence, 0, 100);
    const BandMeterTrace bands (rate, 100);
    const auto loudness = measureLoudness (silence, rate);
    const auto image =
        drawRunPlot ({ "silence.wav", {}, rate, 100, envelope, envelope, bands, loudness, loudness }, 800, 500);
    EXPECT_EQ (image.getWidth(), 800);
    EXPECT_EQ (image.getHeight(), 500);
    EXPECT_TRUE (
        drawRunPlot ({ "empty.wav", {}, rate, 0, empty, empty, bands, loudness, loudness }, 800, 500).isValid());
}

// However long the run, the envelope keeps a bounded number of stretches, and a single
// sample's peak still shows in the column that holds it and nowhere else.
TEST (RenderPlot, EnvelopeStaysSmallAndKeepsPeaks)
{
    constexpr juce::int64 total = 3'000'000, spikeAt = 2'345'678;
    WaveformEnvelope envelope;
    juce::AudioBuffer<float> block (2, 4096);
    for (juce::int64 start = 0; start < total; start += block.getNumSamples())
    {
        const int n = (int) juce::jmin ((juce::int64) block.getNumSamples(), total - start);
        block.clear();
        for (int i = 0; i < n; ++i)
            block.setSample (0, i, 0.1f * (float) std::sin (0.01 * (double) (start + i)));
        if (spikeAt >= start && spikeAt < start + n)
            block.setSample (1, (int) (spikeAt - start), -0.9f);
        envelope.add (block, 0, n);
    }

    EXPECT_EQ (envelope.numSamples(), total);
    EXPECT_LE (envelope.stretches(), 8192);
    const int columns = 1500;
    int columnsWithSpike = 0;
    for (int x = 0; x < columns; ++x)
    {
        const auto range = envelope.over (total * x / columns, total * (x + 1) / columns);
        EXPECT_NEAR (range.high, 0.1f, 0.001f);
        const bool holdsSpike = spikeAt >= total * x / columns && spikeAt < total * (x + 1) / columns;
        columnsWithSpike += range.low < -0.5f ? 1 : 0;
        if (holdsSpike)
        {
            EXPECT_EQ (range.low, -0.9f);
        }
    }
    // The stretches are short enough that at most a neighbouring column shares the spike.
    EXPECT_LE (columnsWithSpike, 2);
}
