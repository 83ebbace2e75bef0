#include "SpectrumBandComponent.h"

#include "LentraLookAndFeel.h"
#include "dsp/FastMath.h"
#include "processor/CrossoverLimits.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float plotLeft = 14.0f;
constexpr float plotTop = 38.0f;
constexpr float plotBottomMargin = 24.0f;
constexpr float levelSpanDb = 102.0f;
constexpr float handleCentreY = 19.0f;
constexpr float hitDistance = 12.0f;

struct GridLine
{
    float frequencyHz;
    bool labelled;
};

constexpr GridLine frequencyGrid[] = {
    { 20.0f, true },    { 30.0f, false },   { 40.0f, false },   { 50.0f, false },    { 60.0f, true },
    { 80.0f, false },   { 100.0f, true },   { 125.0f, false },  { 160.0f, false },   { 200.0f, true },
    { 250.0f, false },  { 315.0f, false },  { 400.0f, false },  { 500.0f, true },    { 630.0f, false },
    { 800.0f, false },  { 1000.0f, true },  { 1600.0f, false }, { 2000.0f, true },   { 3000.0f, false },
    { 4000.0f, true },  { 6000.0f, false }, { 8000.0f, true },  { 10000.0f, false }, { 12000.0f, false },
    { 16000.0f, true }, { 20000.0f, true },
};

juce::String gridLabel (float frequencyHz)
{
    if (frequencyHz >= 1000.0f)
        return juce::String (juce::roundToInt (frequencyHz / 1000.0f)) + "k";

    return juce::String (juce::roundToInt (frequencyHz));
}

const char* const spectrumTip = "SPECTRUM: Compares the input and processed sound across frequency. Drag either band "
                                "divider to adjust its crossover frequency.";
const char* const lowMidTip = "LOW/MID CROSSOVER: Sets the split between the low and mid bands. Drag left or right to "
                              "change the frequency; hold Shift for finer adjustment.";
const char* const midHighTip = "MID/HIGH CROSSOVER: Sets the split between the mid and high bands. Drag left or right "
                               "to change the frequency; hold Shift for finer adjustment.";
} // namespace

SpectrumBandComponent::SpectrumBandComponent (EditorFeed& p) : processor (p)
{
    inputCurveDb.fill (floorDb);
    outputCurveDb.fill (floorDb);
    nameFont = uiFont (16.0f, FontRole::body);
    setOpaque (true);
    startTimer (33);
}

SpectrumBandComponent::~SpectrumBandComponent() { stopTimer(); }

//==============================================================================
float SpectrumBandComponent::proportionToFrequency (float proportion) noexcept
{
    return 20.0f * std::pow (1000.0f, std::pow (proportion, 1.35f));
}

float SpectrumBandComponent::frequencyToProportion (float frequencyHz) noexcept
{
    if (frequencyHz < 20.0f)
        return 0.0f;

    return std::pow (std::log10 (juce::jmin (frequencyHz, 20000.0f) / 20.0f) / 3.0f, 0.7407407f);
}

juce::String SpectrumBandComponent::readoutText (float frequencyHz)
{
    if (frequencyHz < 1000.0f)
        return juce::String (frequencyHz) + " Hz";

    return juce::String (frequencyHz / 1000.0f, frequencyHz < 10000.0f ? 2 : 1) + " kHz";
}

//==============================================================================
void SpectrumBandComponent::timerCallback()
{
    const auto sampleRate = (float) juce::jmax (22050.0, processor.analysisSampleRate.load());

    processor.inputAnalyzer.readLatest (inputBlock.data(), fftSize);
    processor.outputAnalyzer.readLatest (outputBlock.data(), fftSize);

    const auto previousInput = inputCurveDb;
    const auto previousOutput = outputCurveDb;
    transformBothBlocks();
    updateSpectrum (fftBuffer.data(), inputCurveDb, sampleRate);
    updateSpectrum (fftBuffer.data() + fftSize, outputCurveDb, sampleRate);

    repaintChangedCurves (previousInput, previousOutput);
}

// Thirty frames a second of the whole display would mostly copy pixels that did not change:
// the backdrop, the dividers and the names stay put while the curves move. Only the strips the
// curves (and the area under the processed one) sweep between two ticks are repainted; each
// tick marks the band between its old and new curves, so however ticks and paints interleave,
// every pixel that changed lies in a marked strip.
void SpectrumBandComponent::repaintChangedCurves (const std::array<float, numPoints>& previousInput,
                                                  const std::array<float, numPoints>& previousOutput)
{
    const auto dividers = std::make_pair (lowMidHz(), midHighHz());
    const auto dividersMoved = dividers != dividersAtLastTick;
    dividersAtLastTick = dividers;

    if (plotArea.isEmpty() || dividersMoved)
    {
        repaint();
        return;
    }

    for (const auto& area : changedCurveArea (previousInput, previousOutput))
        repaint (area);
}

juce::RectangleList<int> SpectrumBandComponent::changedCurveArea (
    const std::array<float, numPoints>& previousInput, const std::array<float, numPoints>& previousOutput) const
{
    // A line reaches 0.8 + 0.5 pixels from its centre, the area's edge one pixel; two more
    // pixels cover rounding to whole pixels. A few wide strips rather than many narrow ones:
    // the framework's clipping grows costly with the number of rectangles.
    constexpr float margin = 3.0f;
    constexpr int pointsPerStrip = 128;
    juce::RectangleList<int> changed;

    for (int first = 0; first < numPoints; first += pointsPerStrip)
    {
        // Segments into and out of the strip reach into it: their far points count too.
        const int from = juce::jmax (0, first - 1);
        const int to = juce::jmin (numPoints - 1, first + pointsPerStrip);
        auto highest = floorDb, lowest = ceilingDb;
        auto moved = false;

        for (int i = from; i <= to; ++i)
        {
            const auto k = (size_t) i;
            moved = moved || previousInput[k] != inputCurveDb[k] || previousOutput[k] != outputCurveDb[k];
            highest = std::max ({ highest, previousInput[k], inputCurveDb[k], previousOutput[k], outputCurveDb[k] });
            lowest = std::min ({ lowest, previousInput[k], inputCurveDb[k], previousOutput[k], outputCurveDb[k] });
        }

        if (! moved)
            continue;

        const auto top = levelToY (highest) - margin;
        const auto lowestY = levelToY (juce::jmin (lowest, highest)) + margin;
        const auto left = pointToX (from) - margin;
        changed.add (juce::Rectangle<float> (left, top, pointToX (to) + margin - left, lowestY - top)
                         .getSmallestIntegerContainer());
    }

    return changed;
}

// Both blocks are real, so one complex transform of (input + i output) carries both spectra:
// with Z the transform, the input's is (Z[k] + conj Z[N-k]) / 2 and the output's
// (Z[k] - conj Z[N-k]) / 2i. Half the work of two transforms, the same magnitudes to within
// float rounding. The magnitudes of bins 0 .. N/2 land in fftBuffer, input then output.
void SpectrumBandComponent::transformBothBlocks() noexcept
{
    std::copy (inputBlock.begin(), inputBlock.end(), transformReal.begin());
    std::copy (outputBlock.begin(), outputBlock.end(), transformImaginary.begin());
    window.multiplyWithWindowingTable (transformReal.data(), (size_t) fftSize);
    window.multiplyWithWindowingTable (transformImaginary.data(), (size_t) fftSize);
    fft.perform (transformReal.data(), transformImaginary.data());

    for (size_t k = 0; k <= (size_t) fftSize / 2; ++k)
    {
        const auto mirrored = ((size_t) fftSize - k) % (size_t) fftSize;
        const auto zr = transformReal[k], zi = transformImaginary[k];
        const auto mr = transformReal[mirrored], mi = transformImaginary[mirrored];
        // |w| as the root of its norm: std::abs goes through hypot, several times slower and
        // guarding against overflows that magnitudes of audio never reach.
        fftBuffer[k] = 0.5f * std::sqrt ((zr + mr) * (zr + mr) + (zi - mi) * (zi - mi));
        fftBuffer[k + (size_t) fftSize] = 0.5f * std::sqrt ((zr - mr) * (zr - mr) + (zi + mi) * (zi + mi));
    }
}

// One curve from the magnitudes of its block.
void SpectrumBandComponent::updateSpectrum (const float* magnitudes, std::array<float, numPoints>& curveDb,
                                            float sampleRate) noexcept
{
    if (sampleRate != pointBinsRate)
    {
        for (int i = 0; i < numPoints; ++i)
        {
            const auto frequency = proportionToFrequency ((float) i / (float) (numPoints - 1));
            pointBins[(size_t) i] =
                juce::jlimit (1.0f, (float) (fftSize / 2 - 1), frequency * (float) fftSize / sampleRate);
        }
        pointBinsRate = sampleRate;
    }

    std::array<float, numPoints> levels;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto bin = pointBins[(size_t) i];
        const auto i0 = (int) std::floor (bin);
        const auto i1 = juce::jmin (i0, fftSize / 2 - 2) + 1;
        const auto a = magnitudes[i0];
        const auto b = magnitudes[i1];

        // The window averages 1, so dividing by the size reads a full-scale sine at -6 dB.
        // A non-finite sample would spoil both spectra of the shared transform and, through
        // the smoothing over time, the curves for good: such a reading shows the floor.
        const auto magnitude = juce::jmax ((a + (b - a) * (bin - (float) i0)) / (float) fftSize, 1.0e-9f);
        levels[(size_t) i] = std::isfinite (magnitude)
                                 ? juce::jlimit (floorDb, ceilingDb, orlenta::fastmath::decibelsFromLevel (magnitude))
                                 : floorDb;
    }

    // Smooth across frequency, more strongly in the dense bass half, then over time.
    for (int k = 1; k < numPoints - 1; ++k)
    {
        const auto amount = k < numPoints / 2 ? 0.22f : 0.10f;
        auto& level = levels[(size_t) k];
        level += amount * ((levels[(size_t) k - 1] + levels[(size_t) k + 1]) * 0.5f - level);
    }

    for (size_t k = 0; k < (size_t) numPoints; ++k)
        curveDb[k] = 0.8f * curveDb[k] + 0.2f * levels[k];
}

//==============================================================================
void SpectrumBandComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    plotArea = { plotLeft, plotTop, juce::jmax (w - 2.0f * plotLeft, 0.0f),
                 juce::jmax (juce::jmax (h - plotTop, 0.0f) - plotBottomMargin, 0.0f) };
    backdrop.invalidate();
}

// Everything behind the curves: it depends only on the size, so it is drawn into the cache.
void SpectrumBandComponent::paintBackdrop (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto plotX = plotArea.getX();
    const auto plotY = plotArea.getY();
    const auto plotW = plotArea.getWidth();
    const auto plotH = plotArea.getHeight();
    const auto bottom = plotArea.getBottom();

    // Gradient, a faint glow rising from the floor, and diagonal hatching.
    g.setGradientFill (juce::ColourGradient (palette::displayTop, 0.0f, 0.0f, palette::displayBottom, 0.0f, h, false));
    g.fillAll();
    g.setGradientFill (juce::ColourGradient (palette::accent.withAlpha ((juce::uint8) 0x12), w / 2.0f, h,
                                             palette::accent.withAlpha ((juce::uint8) 0x00), w / 2.0f, -0.2f * h,
                                             true));
    g.fillAll();

    juce::Path hatch;
    const auto d = 0.62f * h;
    for (auto x = -d; x < w + 15.0f; x += 15.0f)
    {
        hatch.startNewSubPath (x, h);
        hatch.lineTo (x + d, 0.0f);
    }
    g.setColour (palette::displayInk.withAlpha ((juce::uint8) 0x0B));
    g.strokePath (hatch, juce::PathStrokeType (1.0f));

    // Level grid: eight equal steps from the floor to the top.
    if (plotW > 0.0f)
    {
        for (int step = 0; step <= 8; ++step)
        {
            const auto y = (float) juce::roundToInt (bottom - (float) step * 12.75f * plotH / levelSpanDb);
            g.setColour (palette::displayInk.withAlpha ((juce::uint8) (step == 0 ? 0x1A : 0x09)));
            g.fillRect (juce::Rectangle<float> (plotX, y, plotW, 1.0f));
        }
    }

    // Frequency grid and labels; a label that would crowd its left neighbour is dropped.
    const auto labelFont = uiFont (13.0f, FontRole::label, 0.04f);
    g.setFont (labelFont);
    auto lastRight = -100.0f;

    for (const auto& line : frequencyGrid)
    {
        const auto x = plotX + plotW * frequencyToProportion (line.frequencyHz);

        if (plotH > 0.0f)
        {
            g.setColour (palette::displayInk.withAlpha ((juce::uint8) (line.labelled ? 0x0D : 0x06)));
            g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (x), plotY, 1.0f, plotH));
        }

        if (! line.labelled)
            continue;

        const auto text = gridLabel (line.frequencyHz);
        const auto tw = getTextWidth (labelFont, text) + 4.0f;
        auto lx = x - tw / 2.0f;
        lx = lx < 4.0f ? 4.0f : juce::jmin (lx, w - tw - 4.0f);

        if (lastRight + 6.0f >= lx)
            continue;

        g.setColour (palette::accentMuted.brighter (0.35f));
        g.drawText (text, juce::Rectangle<float> (lx, bottom + 5.0f, tw, 14.0f), juce::Justification::centred, false);
        lastRight = lx + tw;
    }
}

void SpectrumBandComponent::paint (juce::Graphics& g)
{
    const auto& backdropPicture =
        backdrop.render (g, getWidth(), getHeight(), true, [this] (juce::Graphics& layer) { paintBackdrop (layer); });

    const auto plotX = plotArea.getX();
    const auto plotY = plotArea.getY();
    const auto plotW = plotArea.getWidth();
    const auto plotH = plotArea.getHeight();
    const auto bottom = plotArea.getBottom();
    const auto right = plotArea.getRight();

    const auto xLow = plotX + plotW * frequencyToProportion (lowMidHz());
    const auto xHigh = plotX + plotW * frequencyToProportion (midHighHz());

    // The backdrop, the shaded area under the processed curve and the two lines: the input
    // 1.0 wide, the processed signal 1.6 wide over it, both with rounded joints and ends.
    for (size_t i = 0; i < (size_t) numPoints; ++i)
    {
        pointX[i] = pointToX ((int) i);
        inputY[i] = levelToY (inputCurveDb[i]);
        outputY[i] = levelToY (outputCurveDb[i]);
    }

    const SpectrumCanvas::Area area { outputY.data(), plotY + 0.25f * plotH, bottom,
                                      palette::accent.withAlpha ((juce::uint8) 0x26),
                                      palette::accent.withAlpha ((juce::uint8) 0x05) };
    canvas.draw (g, backdropPicture, getWidth(), getHeight(), pointX.data(), numPoints, area,
                 { { inputY.data(), 1.0f, palette::displayInk.withAlpha ((juce::uint8) 0x42) },
                   { outputY.data(), 1.6f, palette::accentBright } });

    // Dividers.
    drawDivider (g, xLow, bottom, draggedDivider == 1 || hoveredDivider == 1);
    drawDivider (g, xHigh, bottom, draggedDivider == 2 || hoveredDivider == 2);

    // Band names, nudged right of their divider when it has moved past the default spot.
    g.setFont (nameFont);
    g.setColour (palette::accent);
    const auto drawName = [&g] (const char* name, float x) {
        g.drawText (name, juce::Rectangle<float> ((float) juce::roundToInt (x), 9.0f, 60.0f, 20.0f),
                    juce::Justification::centredLeft, true);
    };

    drawName ("low", plotX);
    drawName ("mid", xLow + 14.0f < plotX + 55.0f ? plotX + 55.0f : juce::jmin (xLow + 14.0f, right - 100.0f));
    drawName ("high", xHigh + 14.0f < plotX + 90.0f ? plotX + 90.0f : juce::jmin (xHigh + 14.0f, right - 60.0f));

    if (draggedDivider != 0)
        drawReadout (g, draggedDivider == 1 ? xLow : xHigh);
}

void SpectrumBandComponent::drawDivider (juce::Graphics& g, float x, float bottom, bool active) const
{
    const auto radius = active ? 7.0f : 6.0f;
    const juce::Line<float> line { x, handleCentreY + radius + 2.0f, x, bottom };

    if (active)
    {
        g.setColour (palette::accentBright.withAlpha ((juce::uint8) 0xD9));
        g.drawLine (line, 1.2f);
    }
    else
    {
        // Dashes and gaps of 4 pixels, each dash a 1-pixel-wide rectangle: what a dashed
        // vertical line covers, without building a path per dash every frame.
        g.setColour (palette::accent.withAlpha ((juce::uint8) 0x8C));
        for (auto y = line.getStartY(); y < line.getEndY(); y += 8.0f)
            g.fillRect (juce::Rectangle<float> (x - 0.5f, y, 1.0f, juce::jmin (4.0f, line.getEndY() - y)));
    }

    const auto handle = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre ({ x, handleCentreY });
    g.setColour (palette::displayTop);
    g.fillEllipse (handle);
    g.setColour (active ? palette::accentBright : palette::accent);
    g.drawEllipse (handle, 2.0f);
}

void SpectrumBandComponent::drawReadout (juce::Graphics& g, float dividerX) const
{
    const auto frequency = dragFrequencyHz > 0.0f ? dragFrequencyHz : (draggedDivider == 1 ? lowMidHz() : midHighHz());
    const auto text = readoutText (frequency);
    const auto font = uiFont (14.0f, FontRole::bodyBold);
    const auto pillWidth = getTextWidth (font, text) + 20.0f;
    const auto leftmost = plotArea.getX() + pillWidth / 2.0f + 2.0f;
    const auto cx =
        dividerX < leftmost ? leftmost : juce::jmin (dividerX, plotArea.getRight() - pillWidth / 2.0f - 2.0f);
    const juce::Rectangle<float> pill { cx - pillWidth / 2.0f, plotArea.getY() + 6.0f, pillWidth, 24.0f };

    g.setColour (palette::accent);
    g.fillRoundedRectangle (pill, 5.0f);
    g.setColour (palette::onAccent);
    g.setFont (font);
    g.drawText (text, pill, juce::Justification::centred, false);
}

//==============================================================================
// Where display point i and a level in dB sit, from the plot area of the last paint.
float SpectrumBandComponent::pointToX (int i) const noexcept
{
    return plotArea.getX() + (float) i * plotArea.getWidth() / (float) (numPoints - 1);
}

float SpectrumBandComponent::levelToY (float db) const noexcept
{
    return plotArea.getBottom() - (db - floorDb) * plotArea.getHeight() / levelSpanDb;
}

float SpectrumBandComponent::lowMidHz() const noexcept { return processor.lowMidHz(); }

float SpectrumBandComponent::midHighHz() const noexcept { return processor.midHighHz(); }

juce::RangedAudioParameter* SpectrumBandComponent::dividerParameter (int divider) const
{
    return processor.getParameterTree().getParameter (divider == 1 ? ParameterIds::lowMidHz : ParameterIds::midHighHz);
}

int SpectrumBandComponent::hitTestDivider (float mouseX) const noexcept
{
    if (plotArea.getWidth() <= 0.0f || plotArea.getHeight() <= 0.0f)
        return 0;

    const auto distanceLow =
        std::abs (mouseX - (plotArea.getX() + plotArea.getWidth() * frequencyToProportion (lowMidHz())));
    const auto distanceHigh =
        std::abs (mouseX - (plotArea.getX() + plotArea.getWidth() * frequencyToProportion (midHighHz())));

    if (distanceLow > hitDistance && distanceHigh > hitDistance)
        return 0;

    return distanceHigh < distanceLow ? 2 : 1;
}

void SpectrumBandComponent::mouseMove (const juce::MouseEvent& event)
{
    const auto hit = hitTestDivider (event.position.x);
    setMouseCursor (hit != 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);

    if (hit != hoveredDivider)
    {
        hoveredDivider = hit;
        repaint();
    }
}

void SpectrumBandComponent::mouseExit (const juce::MouseEvent&)
{
    if (draggedDivider != 0)
        return;

    hoveredDivider = 0;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void SpectrumBandComponent::mouseDown (const juce::MouseEvent& event)
{
    const auto hit = hitTestDivider (event.position.x);
    draggedDivider = hit;
    hoveredDivider = hit;

    if (hit == 0)
        return;

    if (auto* parameter = dividerParameter (hit))
        parameter->beginChangeGesture();

    dragFrequencyHz = hit == 1 ? lowMidHz() : midHighHz();
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    mouseDrag (event);
}

void SpectrumBandComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (draggedDivider == 0)
        return;

    auto plotX = plotArea.getX();
    auto plotW = plotArea.getWidth();

    if (plotArea.isEmpty())
    {
        plotX = plotLeft;
        plotW = juce::jmax ((float) getWidth() - 2.0f * plotLeft, 0.0f);
    }

    const auto lowMid = lowMidHz();
    const auto midHigh = midHighHz();
    auto proportion = juce::jlimit (0.0f, 1.0f, (event.position.x - plotX) / juce::jmax (plotW, 1.0f));

    // Fine mode: each event closes only a quarter of the way to the mouse.
    if (event.mods.isShiftDown())
    {
        const auto current = frequencyToProportion (draggedDivider == 1 ? lowMid : midHigh);
        proportion = juce::jlimit (0.0f, 1.0f, current + (proportion - current) * 0.25f);
    }

    auto frequency =
        juce::jlimit (CrossoverLimits::lowestHz, CrossoverLimits::highestHz, proportionToFrequency (proportion));

    // Keep the two crossovers apart so the mid band never collapses.
    if (draggedDivider == 1)
        frequency =
            juce::jmin (juce::jmax (midHigh - CrossoverLimits::minimumGapHz, CrossoverLimits::lowestHz), frequency);
    else
        frequency =
            juce::jmax (juce::jmin (lowMid + CrossoverLimits::minimumGapHz, CrossoverLimits::highestHz), frequency);

    if (auto* parameter = dividerParameter (draggedDivider))
    {
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (frequency));
        dragFrequencyHz = parameter->convertFrom0to1 (parameter->getValue());
    }
    else
    {
        dragFrequencyHz = draggedDivider == 1 ? lowMid : midHigh;
    }

    repaint();
}

void SpectrumBandComponent::mouseUp (const juce::MouseEvent&)
{
    if (draggedDivider == 0)
        return;

    if (auto* parameter = dividerParameter (draggedDivider))
        parameter->endChangeGesture();

    draggedDivider = 0;
    dragFrequencyHz = 0.0f;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

juce::String SpectrumBandComponent::getTooltip()
{
    return hoveredDivider == 1 ? lowMidTip : hoveredDivider == 2 ? midHighTip : spectrumTip;
}
