#include "editor/SpectrumCanvas.h"
#include "PluginProcessor.h"
#include "VisualComponentsTestAccess.h"
#include "editor/LentraLookAndFeel.h"
#include "helpers/ImageHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

// The display draws its area and curves itself, and repaints only what moved. The pictures
// must stay what the framework's own fills and round-jointed strokes draw, and no changed
// pixel may be left out of a repaint.

using Access = VisualComponentsTestAccess;

namespace
{
constexpr int numPoints = 640;

// Largest and mean per-channel difference of two images of one size.
struct ImageDifference
{
    int largest = 0;
    double mean = 0.0;
    int above32 = 0;
};

ImageDifference differenceOf (const juce::Image& a, const juce::Image& b)
{
    ImageDifference d;
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto distance = ImageHelpers::channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y));
            d.largest = juce::jmax (d.largest, distance);
            d.above32 += distance > 32 ? 1 : 0;
            sum += distance;
        }
    d.mean = sum / (double) (a.getWidth() * a.getHeight());
    return d;
}

struct Curves
{
    const char* name;
    std::function<float (int, juce::Random&)> level; // 0 (bottom) .. 1 (top) of the plot
    double allowedShareAbove32;                      // of all pixels
};

const Curves curveShapes[] = {
    { "smooth", [] (int i, juce::Random&) { return 0.5f + 0.3f * std::sin ((float) i * 0.02f); }, 0.0002 },
    { "edges", [] (int i, juce::Random&) { return i < 200 ? 0.0f : (i < 400 ? 1.0f : 0.5f); }, 0.0002 },
    // Far rougher than a smoothed spectrum: where separate segments pass through one pixel the
    // canvas takes the larger coverage and the framework the exact union, so a few pixels come
    // out lighter. A line 0.4 pixels too thick gives five times as many.
    { "noisy",
      [] (int i, juce::Random& r) { return 0.4f + 0.1f * std::sin ((float) i * 0.05f) + 0.15f * r.nextFloat(); },
      0.008 },
    { "spikes", [] (int i, juce::Random&) { return i % 37 == 0 ? 0.95f : 0.2f; }, 0.008 },
};

// The same picture through the framework: gradient-filled area path, then both curves
// stroked with curved joints and rounded ends.
void drawThroughFramework (juce::Graphics& g, const juce::Image& backdrop, const float* xs, const float* input,
                           const float* output, const SpectrumCanvas::Area& area, float plotX, float plotRight)
{
    g.drawImageAt (backdrop, 0, 0);
    juce::Path inputPath, outputPath;
    for (int i = 0; i < numPoints; ++i)
    {
        if (i == 0)
        {
            inputPath.startNewSubPath (xs[i], input[i]);
            outputPath.startNewSubPath (xs[i], output[i]);
        }
        else
        {
            inputPath.lineTo (xs[i], input[i]);
            outputPath.lineTo (xs[i], output[i]);
        }
    }
    auto shape = outputPath;
    shape.lineTo (plotRight, area.bottom);
    shape.lineTo (plotX, area.bottom);
    shape.closeSubPath();
    g.setGradientFill (
        juce::ColourGradient (area.topColour, 0.0f, area.gradientTop, area.bottomColour, 0.0f, area.bottom, false));
    g.fillPath (shape);
    g.setColour (palette::displayInk.withAlpha ((juce::uint8) 0x42));
    g.strokePath (inputPath, { 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    g.setColour (palette::accentBright);
    g.strokePath (outputPath, { 1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}
} // namespace

TEST (SpectrumCanvas, DrawsWhatTheFrameworkFillsAndStrokes)
{
    constexpr int width = 680, height = 354;
    const float plotX = 14.0f, plotY = 38.0f, plotW = (float) width - 28.0f, plotH = (float) height - 38.0f - 24.0f;

    for (const auto& shape : curveShapes)
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (shape.name) + " at " + juce::String (scale) + "x");
            juce::Random random (7);
            std::vector<float> xs (numPoints), input (numPoints), output (numPoints);
            for (int i = 0; i < numPoints; ++i)
            {
                xs[(size_t) i] = plotX + (float) i * plotW / (float) (numPoints - 1);
                output[(size_t) i] = plotY + plotH * (1.0f - shape.level (i, random));
                input[(size_t) i] =
                    juce::jlimit (plotY, plotY + plotH, output[(size_t) i] - 20.0f + 10.0f * random.nextFloat());
            }

            // A backdrop with structure, so a misplaced copy shows; at 2x in 32-bit pixels, which
            // the canvas converts.
            const auto pixelW = juce::roundToInt ((float) width * scale),
                       pixelH = juce::roundToInt ((float) height * scale);
            juce::Image backdrop (scale > 1.5f ? juce::Image::ARGB : juce::Image::RGB, pixelW, pixelH, false,
                                  juce::SoftwareImageType());
            {
                juce::Graphics g (backdrop);
                g.setGradientFill (juce::ColourGradient (palette::displayTop, 0.0f, 0.0f, palette::displayBottom, 0.0f,
                                                         (float) pixelH, false));
                g.fillAll();
                g.setColour (palette::displayInk.withAlpha ((juce::uint8) 0x30));
                for (int x = 0; x < pixelW; x += 15)
                    g.drawLine ((float) x, 0.0f, (float) x + 100.0f, (float) pixelH);
            }

            const SpectrumCanvas::Area area { output.data(), plotY + 0.25f * plotH, plotY + plotH,
                                              palette::accent.withAlpha ((juce::uint8) 0x26),
                                              palette::accent.withAlpha ((juce::uint8) 0x05) };
            const auto expected = [&] {
                juce::Image image (juce::Image::ARGB, pixelW, pixelH, true, juce::SoftwareImageType());
                juce::Graphics g (image);
                juce::Graphics unscaled (image);
                unscaled.drawImageAt (backdrop, 0, 0);
                g.addTransform (juce::AffineTransform::scale (scale));
                drawThroughFramework (g, juce::Image(), xs.data(), input.data(), output.data(), area, plotX,
                                      plotX + plotW);
                return image;
            }();

            // The frame before drew other curves, higher up and lower down: nothing of them
            // may remain.
            std::vector<float> earlierInput (numPoints), earlierOutput (numPoints);
            for (size_t i = 0; i < (size_t) numPoints; ++i)
            {
                earlierInput[i] = juce::jlimit (plotY, plotY + plotH, input[i] + 90.0f);
                earlierOutput[i] = plotY + 5.0f + 3.0f * (float) (i % 5);
            }

            SpectrumCanvas canvas;
            juce::Image drawn (juce::Image::ARGB, pixelW, pixelH, true, juce::SoftwareImageType());
            for (const auto* frame : { &earlierOutput, &output })
            {
                const auto& frameOutput = *frame;
                const auto& frameInput = frame == &output ? input : earlierInput;
                const SpectrumCanvas::Area frameArea { frameOutput.data(), area.gradientTop, area.bottom,
                                                       area.topColour, area.bottomColour };
                juce::Graphics g (drawn);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.setColour (juce::Colours::red.withAlpha (0.2f)); // opacity left over from earlier drawing
                canvas.draw (g, backdrop, width, height, xs.data(), numPoints, frameArea,
                             { { frameInput.data(), 1.0f, palette::displayInk.withAlpha ((juce::uint8) 0x42) },
                               { frameOutput.data(), 1.6f, palette::accentBright } });
            }

            // Edges anti-aliased by distance rather than by exact area differ by a few levels;
            // a misplaced, too thick or too thin line differs by far more along its length.
            const auto d = differenceOf (expected, drawn);
            EXPECT_LT (d.mean, 0.6);
            EXPECT_LE (d.above32, shape.allowedShareAbove32 * pixelW * pixelH) << "largest " << d.largest;
        }
}

TEST (SpectrumCanvas, NonFinitePointsAreSkipped)
{
    std::vector<float> xs (numPoints), ys (numPoints, std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < numPoints; ++i)
        xs[(size_t) i] = 10.0f + (float) i * 0.5f;
    ys[100] = std::numeric_limits<float>::infinity();
    ys[200] = 50.0f;

    juce::Image backdrop (juce::Image::RGB, 400, 200, true, juce::SoftwareImageType());
    juce::Image drawn (juce::Image::ARGB, 400, 200, true, juce::SoftwareImageType());
    juce::Graphics g (drawn);
    SpectrumCanvas canvas;
    const SpectrumCanvas::Area area { ys.data(), 50.0f, 180.0f, juce::Colours::white, juce::Colours::white };
    canvas.draw (g, backdrop, 400, 200, xs.data(), numPoints, area, { { ys.data(), 1.6f, juce::Colours::white } });
    EXPECT_EQ (drawn.getPixelAt (300, 20).getAlpha(), 255);
}

namespace
{
// Paints the component in full before and after a change; every pixel that differs must lie
// in the area the component asked to repaint.
void expectChangesInside (const juce::Image& before, const juce::Image& after,
                          const juce::RectangleList<int>& repainted)
{
    int outside = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y) && ! repainted.containsPoint ({ x, y }))
                ++outside;
    EXPECT_EQ (outside, 0) << "changed pixels outside the repainted area " << repainted.getBounds().toString();
}

void pushSignal (AnalyzerFifo& fifo, float gain, int seed)
{
    juce::AudioBuffer<float> buffer (1, 8192);
    juce::Random random (seed);
    float low = 0.0f;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto white = random.nextFloat() * 2.0f - 1.0f;
        low += 0.05f * (white - low);
        buffer.setSample (0, i, gain * (0.1f * white + 0.8f * low + 0.3f * std::sin ((float) i * 0.03f)));
    }
    fifo.pushBlock (buffer);
}
} // namespace

TEST (SpectrumRepaint, EveryChangedPixelLiesInTheRepaintedStrips)
{
    TessaryAudioProcessor processor;
    SpectrumBandComponent spectrum { processor };
    Access::stopTimer (spectrum);
    spectrum.setBounds (0, 0, 680, 354);

    pushSignal (processor.inputAnalyzer, 0.5f, 1);
    pushSignal (processor.outputAnalyzer, 0.3f, 2);
    for (int i = 0; i < 20; ++i)
        Access::tick (spectrum);

    // Small moves (the same signal settling), a jump (new programme) and a fall to silence.
    const std::function<void()> changes[] = {
        [] {},
        [&] {
            pushSignal (processor.inputAnalyzer, 0.9f, 3);
            pushSignal (processor.outputAnalyzer, 0.05f, 4);
        },
        [&] {
            juce::AudioBuffer<float> silence (1, 8192);
            silence.clear();
            processor.inputAnalyzer.pushBlock (silence);
        },
    };

    for (const auto& change : changes)
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto before = ImageHelpers::renderComponent (spectrum, scale);
            const auto previousInput = Access::inputCurve (spectrum);
            const auto previousOutput = Access::outputCurve (spectrum);
            change();
            Access::tick (spectrum);
            auto repainted = Access::changedCurveArea (spectrum, previousInput, previousOutput);
            const auto after = ImageHelpers::renderComponent (spectrum, scale);

            juce::RectangleList<int> inPixels;
            for (const auto& r : repainted)
                inPixels.add ((r.toFloat() * scale).getSmallestIntegerContainer());
            expectChangesInside (before, after, inPixels);
        }
}

TEST (MeterRepaint, EveryChangedPixelLiesInTheRepaintedBands)
{
    TessaryAudioProcessor processor;
    BandDynamicsMeterComponent meter { processor };
    Access::stopTimer (meter);
    meter.setBounds (0, 0, 200, 354);

    struct Step
    {
        std::array<float, 3> reduction, upward;
    };
    const Step steps[] = {
        { { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f } },
        { { 3.21f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f } }, // one band starts
        { { 3.24f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f } }, // the bar moves, the text stays
        { { 11.9f, 5.0f, 0.4f }, { 0.0f, 2.0f, 0.0f } }, // all move, upward gain appears
        { { 14.0f, 5.0f, 0.4f }, { 0.0f, 2.0f, 0.0f } }, // beyond the scale: the cap and colour change
        { { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f } },  // back to nothing
    };

    Access::tick (meter);
    for (const auto& step : steps)
    {
        const auto before = ImageHelpers::renderComponent (meter);
        const auto previousReduction = meter.shownReductionDb;
        const auto previousUpward = meter.shownUpwardDb;
        for (size_t b = 0; b < 3; ++b)
        {
            processor.bandGainReductionDb[b] = step.reduction[b];
            processor.bandUpwardGainDb[b] = step.upward[b];
        }
        processor.processedChunkCount.fetch_add (1);
        Access::tick (meter);
        const auto after = ImageHelpers::renderComponent (meter);
        expectChangesInside (before, after, Access::changedBandArea (meter, previousReduction, previousUpward));
    }
}
