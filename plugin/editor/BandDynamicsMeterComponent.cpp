#include "BandDynamicsMeterComponent.h"

#include "LentraLookAndFeel.h"

#include <cmath>

namespace
{
constexpr float scaleTopDb = 12.0f;
constexpr float minimumBarHeight = 3.0f;
const char* const bandNames[] = { "low", "mid", "high" };

void fillPanelShape (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // Only the right-hand corners are rounded: the panel's left edge meets the spectrum.
    juce::Path shape;
    shape.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner, false, true,
                               false, true);
    g.fillPath (shape);
}

// A bar of the given height rising from the floor of the track.
void fillBar (juce::Graphics& g, float x, float width, float barsBottom, float height, juce::Colour top,
              juce::Colour base)
{
    const auto barTop = barsBottom - height;
    g.setGradientFill (juce::ColourGradient (top, 0.0f, barTop, base, 0.0f, barsBottom, false));
    g.fillRoundedRectangle (x, barTop, width, barsBottom - barTop, 3.0f);
}
} // namespace

BandDynamicsMeterComponent::BandDynamicsMeterComponent (EditorFeed& p) : processor (p)
{
    readoutFont = uiFont (14.0f, FontRole::label, 0.02f);
    setOpaque (true);
    setTooltip ("BAND DYNAMICS: Coral bars show gain reduction; pale bars show upward gain. Both use a 0-12 dB "
                "scale. A pale cap marks reduction above 12 dB; the numeric readout continues to show the full "
                "amount.");
    startTimer (16);
}

BandDynamicsMeterComponent::~BandDynamicsMeterComponent() { stopTimer(); }

void BandDynamicsMeterComponent::clearShownValues() noexcept
{
    shownReductionDb.fill (0.0f);
    shownUpwardDb.fill (0.0f);
    paintedValuesCurrent = false;

    // The published values keep their last reading while processing stands still; copying
    // them again at the next tick would bring the stale bars straight back.
    clearedAtChunkCount = processor.processedChunkCount.load();
    holdingClear = true;
}

void BandDynamicsMeterComponent::timerCallback()
{
    if (holdingClear && processor.processedChunkCount.load() == clearedAtChunkCount)
    {
        if (! paintedValuesCurrent)
        {
            paintedValuesCurrent = true;
            repaint();
        }
        return;
    }
    holdingClear = false;

    const auto previousReduction = shownReductionDb;
    const auto previousUpward = shownUpwardDb;
    for (size_t band = 0; band < 3; ++band)
    {
        shownReductionDb[band] = processor.bandGainReductionDb[band].load (std::memory_order_relaxed);
        shownUpwardDb[band] = processor.bandUpwardGainDb[band].load (std::memory_order_relaxed);
    }

    // Held or silent meters need no new frame, which keeps an idle editor nearly free; a
    // moving meter repaints only what it shows differently.
    if (! paintedValuesCurrent)
    {
        paintedValuesCurrent = true;
        repaint();
        return;
    }

    for (const auto& area : changedBandArea (previousReduction, previousUpward))
        repaint (area);
}

namespace
{
// Where everything sits; the panel, the tracks and the scale go into the cached picture and
// the bars and readouts are drawn over it on every frame.
struct MeterGeometry
{
    MeterGeometry (float width, float height) : W (width), H (height)
    {
        // Header, gap, bars and footer stacked in the content area; a scale column on the
        // left and three band columns beside it.
        auto content = juce::Rectangle<float> (0.0f, 0.0f, W, H).withTrimmedLeft (12.0f).withTrimmedRight (12.0f);
        content.setWidth (juce::jmax (W - 24.0f, 0.0f));
        auto column = content;
        column.removeFromTop (juce::jmin (38.0f, column.getHeight()));
        column.removeFromBottom (juce::jmin (40.0f, column.getHeight()));
        column.removeFromTop (juce::jmin (6.0f, column.getHeight()));
        barsTop = column.getY();
        barsBottom = column.getBottom();
        trackHeight = barsBottom - barsTop;
        footerY = H - 40.0f;

        auto bandArea = content;
        bandArea.removeFromLeft (juce::jmin (22.0f, bandArea.getWidth()));
        cw = bandArea.getWidth() / 3.0f;
        x0 = bandArea.getX();
        barWidth = juce::jlimit (8.0f, 16.0f, 0.26f * cw);
    }

    float columnX (size_t band) const { return x0 + (float) band * cw; }

    // The bar for a value in dB: none for 0, else at least a sliver high, full at the top of
    // the scale.
    float barHeight (float db) const
    {
        const auto proportion = juce::jlimit (0.0f, 1.0f, db / scaleTopDb);
        return proportion > 0.0f ? juce::jmax (proportion * trackHeight, minimumBarHeight) : 0.0f;
    }

    juce::Rectangle<float> track (float x) const { return { x, barsTop, barWidth, trackHeight }; }

    // Readout rows below the bars: reduction at 6, upward gain at 21 pixels into the footer.
    juce::Rectangle<float> readoutRow (size_t band, float offset) const
    {
        return { columnX (band), footerY + offset, cw, 15.0f };
    }
    float reductionX (size_t band) const { return columnX (band) + cw / 2.0f - barWidth - 2.5f; }
    float upwardX (size_t band) const { return reductionX (band) + barWidth + 5.0f; }

    float W, H, barsTop = 0, barsBottom = 0, trackHeight = 0, footerY = 0, cw = 0, x0 = 0, barWidth = 0;
};

const juce::Colour& scaleColour()
{
    static const auto colour = palette::accentMuted.brighter (0.3f);
    return colour;
}
} // namespace

// Whether two values show the same readout, without printing them (at sixty ticks a second the
// printing cost more than the rest of the tick). Away from a halfway point between tenths,
// rounding the value times ten decides it as the printed text does; at one, or where the
// signs differ (-0.0 and 0.0 print differently), the texts are compared.
bool BandDynamicsMeterComponent::readoutsAlike (float a, float b) noexcept
{
    const double tenthsA = (double) a * 10.0, tenthsB = (double) b * 10.0;
    const auto nearHalfway = [] (double tenths) { return std::abs (tenths - std::floor (tenths) - 0.5) < 1.0e-3; };

    if (! std::isfinite (tenthsA) || ! std::isfinite (tenthsB) || std::signbit (a) != std::signbit (b)
        || nearHalfway (tenthsA) || nearHalfway (tenthsB))
        return juce::String (a, 1) == juce::String (b, 1);

    return std::floor (tenthsA + 0.5) == std::floor (tenthsB + 0.5);
}

// One rectangle per band around the bars and readouts whose pixels change: the bar heights
// and the texts are what paint draws from the values. Few rectangles keep the framework's
// clipping cheap; a repaint of the whole meter would copy the panel sixty times a second.
juce::RectangleList<int> BandDynamicsMeterComponent::changedBandArea (const std::array<float, 3>& previousReduction,
                                                                      const std::array<float, 3>& previousUpward) const
{
    juce::RectangleList<int> area;
    const MeterGeometry m ((float) getWidth(), (float) getHeight());

    for (size_t band = 0; band < 3; ++band)
    {
        juce::Rectangle<float> changed;
        const auto add = [&changed] (juce::Rectangle<float> r) {
            changed = changed.isEmpty() ? r : changed.getUnion (r);
        };
        const auto before = previousReduction[band], now = shownReductionDb[band];
        const auto capChanged = (before > scaleTopDb) != (now > scaleTopDb);
        if (m.barHeight (before) != m.barHeight (now) || capChanged)
            add (m.track (m.reductionX (band)));
        if (! readoutsAlike (before, now) || capChanged)
            add (m.readoutRow (band, 6.0f));
        if (m.barHeight (previousUpward[band]) != m.barHeight (shownUpwardDb[band]))
            add (m.track (m.upwardX (band)));
        if (! readoutsAlike (previousUpward[band], shownUpwardDb[band]))
            add (m.readoutRow (band, 21.0f));

        if (! changed.isEmpty())
            area.add (changed.getSmallestIntegerContainer().expanded (1));
    }

    return area;
}

void BandDynamicsMeterComponent::resized() { panel.invalidate(); }

void BandDynamicsMeterComponent::paintPanel (juce::Graphics& g) const
{
    const MeterGeometry m ((float) getWidth(), (float) getHeight());

    g.fillAll (palette::frame);
    g.setColour (palette::frameEdge);
    fillPanelShape (g, { -1.0f, -1.0f, m.W + 2.0f, m.H + 2.0f }, 10.0f);
    g.setGradientFill (juce::ColourGradient (palette::cellTop, 0.0f, 0.0f, palette::cellBottom, 0.0f, m.H, false));
    fillPanelShape (g, { 0.0f, 0.0f, m.W, m.H }, 9.0f);

    const auto nameFont = uiFont (16.0f, FontRole::body);
    const auto scaleFont = uiFont (12.0f, FontRole::label);

    for (size_t band = 0; band < 3; ++band)
    {
        const auto xR = m.reductionX (band);
        const auto xU = m.upwardX (band);

        g.setFont (nameFont);
        g.setColour (palette::accent);
        g.drawText (bandNames[band], juce::Rectangle<float> (m.columnX (band), 9.0f, m.cw, 20.0f),
                    juce::Justification::centred, true);

        g.setColour (palette::meterTrack);
        g.fillRoundedRectangle (xR, m.barsTop, m.barWidth, m.trackHeight, 3.0f);
        g.fillRoundedRectangle (xU, m.barsTop, m.barWidth, m.trackHeight, 3.0f);

        // Ticks every dB; the major ones (every 3 dB) span both bars, and only the first band
        // labels them, since the scale is shared.
        for (int db = 0; db <= 12; ++db)
        {
            const auto y = (float) juce::roundToInt (m.barsBottom - (float) db / scaleTopDb * m.trackHeight);
            const auto major = db % 3 == 0;
            const auto left = major ? xR : xR - 3.0f;
            const auto right = major ? xU + m.barWidth : xR;

            if (right > left)
            {
                g.setColour (palette::displayInk.withAlpha ((juce::uint8) (major ? 0x1A : 0x0D)));
                g.fillRect (juce::Rectangle<float> (left, y, right - left, 1.0f));
            }

            if (major && band == 0)
            {
                g.setFont (scaleFont);
                g.setColour (scaleColour());
                g.drawText (juce::String (db), juce::Rectangle<float> (12.0f, y - 7.0f, 18.0f, 14.0f),
                            juce::Justification::centredRight, false);
            }
        }
    }

    g.setFont (scaleFont);
    g.setColour (scaleColour());
    g.drawText ("dB", juce::Rectangle<float> (12.0f, m.footerY + 6.0f, 18.0f, 15.0f), juce::Justification::centredRight,
                false);
}

void BandDynamicsMeterComponent::paint (juce::Graphics& g)
{
    panel.draw (g, getWidth(), getHeight(), true, [this] (juce::Graphics& layer) { paintPanel (layer); });

    const MeterGeometry m ((float) getWidth(), (float) getHeight());
    const auto reductionBase = palette::accent.darker (0.2f);

    for (size_t band = 0; band < 3; ++band)
    {
        const auto xR = m.reductionX (band);
        const auto xU = m.upwardX (band);
        const auto reduction = shownReductionDb[band];
        const auto upward = shownUpwardDb[band];
        const auto reductionHeight = m.barHeight (reduction);
        const auto upwardHeight = m.barHeight (upward);

        if (reductionHeight > 0.0f)
        {
            fillBar (g, xR, m.barWidth, m.barsBottom, reductionHeight, palette::accentBright, reductionBase);

            // Beyond the scale: a pale cap says "more than you can see".
            if (reduction > scaleTopDb)
            {
                g.setColour (palette::knobPointer);
                g.fillRoundedRectangle (xR, m.barsTop, m.barWidth, 3.0f, 1.5f);
            }
        }

        if (upwardHeight > 0.0f)
            fillBar (g, xU, m.barWidth, m.barsBottom, upwardHeight, palette::knobPointer, palette::textMuted);

        g.setFont (readoutFont);
        g.setColour (reduction > scaleTopDb ? palette::accentBright : palette::accentValue);
        g.drawText (reductionText (reduction), m.readoutRow (band, 6.0f), juce::Justification::centred, false);
        g.setColour (palette::textMuted);
        g.drawText (upwardText (upward), m.readoutRow (band, 21.0f), juce::Justification::centred, false);
    }
}
