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
    }

    RunPlotData data() const { return { "run.wav", "MODE=Loud", rate, input, output, bands, loudnessIn, loudnessOut }; }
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
    const BandMeterTrace bands (rate, 100);
    const auto loudness = measureLoudness (silence, rate);
    const auto image = drawRunPlot ({ "silence.wav", {}, rate, silence, silence, bands, loudness, loudness }, 800, 500);
    EXPECT_EQ (image.getWidth(), 800);
    EXPECT_EQ (image.getHeight(), 500);
}
