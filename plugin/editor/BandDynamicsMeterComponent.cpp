#include "BandDynamicsMeterComponent.h"

#include "LentraLookAndFeel.h"

namespace
{
constexpr float scaleTopDb = 12.0f;
constexpr float minimumBarHeight = 3.0f;
const char* const bandNames[] = { "low", "mid", "high" };

void fillPanelShape (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // Only the right-hand corners are rounded: the panel's left edge meets the spectrum.
    juce::Path shape;
    shape.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner, false,
                               true, false, true);
    g.fillPath (shape);
}

// A bar rising from the floor of the track; anything on the meter is at least a sliver high.
void fillBar (juce::Graphics& g, float x, float width, float barsBottom, float trackHeight, float proportion,
              juce::Colour top, juce::Colour base)
{
    const auto height = juce::jmax (proportion * trackHeight, minimumBarHeight);
    const auto barTop = barsBottom - height;
    g.setGradientFill (juce::ColourGradient (top, 0.0f, barTop, base, 0.0f, barsBottom, false));
    g.fillRoundedRectangle (x, barTop, width, barsBottom - barTop, 3.0f);
}
} // namespace

BandDynamicsMeterComponent::BandDynamicsMeterComponent (TessaryAudioProcessor& p) : processor (p)
{
    setOpaque (true);
    setTooltip ("BAND DYNAMICS: Coral bars show gain reduction; pale bars show upward gain. Both use a 0-12 dB "
                "scale. A pale cap marks reduction above 12 dB; the numeric readout continues to show the full "
                "amount.");
    startTimer (16);
}

BandDynamicsMeterComponent::~BandDynamicsMeterComponent()
{
    stopTimer();
}

void BandDynamicsMeterComponent::clearShownValues() noexcept
{
    shownReductionDb.fill (0.0f);
    shownUpwardDb.fill (0.0f);
}

void BandDynamicsMeterComponent::timerCallback()
{
    for (size_t band = 0; band < 3; ++band)
    {
        shownReductionDb[band] = processor.bandGainReductionDb[band].load (std::memory_order_relaxed);
        shownUpwardDb[band] = processor.bandUpwardGainDb[band].load (std::memory_order_relaxed);
    }

    repaint();
}

void BandDynamicsMeterComponent::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    // Layout: header, gap, bars and footer stacked in the content area; a scale column on
    // the left and three band columns beside it.
    auto content = getLocalBounds().toFloat().withTrimmedLeft (12.0f).withTrimmedRight (12.0f);
    content.setWidth (juce::jmax (W - 24.0f, 0.0f));
    auto column = content;
    column.removeFromTop (juce::jmin (38.0f, column.getHeight()));
    column.removeFromBottom (juce::jmin (40.0f, column.getHeight()));
    column.removeFromTop (juce::jmin (6.0f, column.getHeight()));
    const auto barsTop = column.getY();
    const auto barsBottom = column.getBottom();
    const auto trackHeight = barsBottom - barsTop;
    const auto footerY = H - 40.0f;

    auto bandArea = content;
    bandArea.removeFromLeft (juce::jmin (22.0f, bandArea.getWidth()));
    const auto cw = bandArea.getWidth() / 3.0f;
    const auto x0 = bandArea.getX();

    // Panel.
    g.fillAll (palette::frame);
    g.setColour (palette::frameEdge);
    fillPanelShape (g, { -1.0f, -1.0f, W + 2.0f, H + 2.0f }, 10.0f);
    g.setGradientFill (juce::ColourGradient (palette::cellTop, 0.0f, 0.0f, palette::cellBottom, 0.0f, H, false));
    fillPanelShape (g, { 0.0f, 0.0f, W, H }, 9.0f);

    const auto nameFont = uiFont (16.0f, FontRole::body);
    const auto scaleFont = uiFont (12.0f, FontRole::label);
    const auto readoutFont = uiFont (14.0f, FontRole::label, 0.02f);
    const auto scaleColour = palette::accentMuted.brighter (0.3f);
    const auto reductionBase = palette::accent.darker (0.2f);

    for (size_t band = 0; band < 3; ++band)
    {
        const auto columnX = x0 + (float) band * cw;
        const auto barWidth = juce::jlimit (8.0f, 16.0f, 0.26f * cw);
        const auto centre = columnX + cw / 2.0f;
        const auto xR = centre - barWidth - 2.5f;
        const auto xU = xR + barWidth + 5.0f;

        g.setFont (nameFont);
        g.setColour (palette::accent);
        g.drawText (bandNames[band], juce::Rectangle<float> (columnX, 9.0f, cw, 20.0f), juce::Justification::centred,
                    true);

        g.setColour (palette::meterTrack);
        g.fillRoundedRectangle (xR, barsTop, barWidth, trackHeight, 3.0f);
        g.fillRoundedRectangle (xU, barsTop, barWidth, trackHeight, 3.0f);

        // Ticks every dB; the major ones (every 3 dB) span both bars, and only the first band
        // labels them, since the scale is shared.
        for (int db = 0; db <= 12; ++db)
        {
            const auto y = (float) juce::roundToInt (barsBottom - (float) db / scaleTopDb * trackHeight);
            const auto major = db % 3 == 0;
            const auto left = major ? xR : xR - 3.0f;
            const auto right = major ? xU + barWidth : xR;

            if (right > left)
            {
                g.setColour (palette::displayInk.withAlpha ((juce::uint8) (major ? 0x1A : 0x0D)));
                g.fillRect (juce::Rectangle<float> (left, y, right - left, 1.0f));
            }

            if (major && band == 0)
            {
                g.setFont (scaleFont);
                g.setColour (scaleColour);
                g.drawText (juce::String (db), juce::Rectangle<float> (12.0f, y - 7.0f, 18.0f, 14.0f),
                            juce::Justification::centredRight, false);
            }
        }

        const auto reduction = shownReductionDb[band];
        const auto upward = shownUpwardDb[band];
        const auto reductionProportion = juce::jlimit (0.0f, 1.0f, reduction / scaleTopDb);
        const auto upwardProportion = juce::jlimit (0.0f, 1.0f, upward / scaleTopDb);

        if (reductionProportion > 0.0f)
        {
            fillBar (g, xR, barWidth, barsBottom, trackHeight, reductionProportion, palette::accentBright,
                     reductionBase);

            // Beyond the scale: a pale cap says "more than you can see".
            if (reduction > scaleTopDb)
            {
                g.setColour (palette::knobPointer);
                g.fillRoundedRectangle (xR, barsTop, barWidth, 3.0f, 1.5f);
            }
        }

        if (upwardProportion > 0.0f)
            fillBar (g, xU, barWidth, barsBottom, trackHeight, upwardProportion, palette::knobPointer,
                     palette::textMuted);

        g.setFont (readoutFont);
        g.setColour (reduction > scaleTopDb ? palette::accentBright : palette::accentValue);
        g.drawText (reductionText (reduction), juce::Rectangle<float> (columnX, footerY + 6.0f, cw, 15.0f),
                    juce::Justification::centred, false);
        g.setColour (palette::textMuted);
        g.drawText (upwardText (upward), juce::Rectangle<float> (columnX, footerY + 21.0f, cw, 15.0f),
                    juce::Justification::centred, false);
    }

    g.setFont (scaleFont);
    g.setColour (scaleColour);
    g.drawText ("dB", juce::Rectangle<float> (12.0f, footerY + 6.0f, 18.0f, 15.0f), juce::Justification::centredRight,
                false);
}
