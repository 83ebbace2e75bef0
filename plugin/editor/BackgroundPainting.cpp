/*
 * Paints the still layers of the editor window from back to front: the frame colour, the logo
 * block, the preset bar, the display panel and the knob deck. paintStaticBackground() is the entry
 * point and calls one painter per region; the painters only read the editor's layout rectangles,
 * knob positions and child bounds, so these must be set before painting. Later fills cover earlier
 * ones, so the order of calls within each painter is part of the picture. A change of layout needs
 * a fresh paint, since nothing here keeps a record of what it drew.
 */
#include "../PluginEditor.h"

#include "ProductInfo.h"

#include <cmath>

// The artwork behind the controls: everything in the window that never moves. It is drawn
// into the editor's background cache, so it may be as elaborate as it likes.

namespace
{
// Curved joints and rounded ends, shared by the logo's strokes and the selector icons so that both
// have the same line style.
juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

void fillDot (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}
} // namespace

void TessaryAudioProcessorEditor::paintStaticBackground (juce::Graphics& g) const
{
    g.setColour (palette::frame);
    g.fillRect (0, 0, getWidth(), getHeight());

    // A hairline that sets the PROCESS lamp apart from the logo.
    const auto process = processButton.getBounds();
    g.setColour (palette::frameEdge);
    // The line is 26 pixels tall and centred on the button: for a button at y = 20 with height 40
    // it runs from 27 to 53.
    g.fillRect (process.getRight() + 11, process.getY() + process.getHeight() / 2 - 13, 1, 26);

    // An empty rectangle means the region has no room in the layout. Its painter is then skipped
    // whole, so the painters can assume a positive width and height.
    if (! logoArea.isEmpty())
        paintLogoBlock (g);

    if (! presetArea.isEmpty())
        paintPresetBar (g);

    if (! displayArea.isEmpty())
        paintDisplayPanel (g);

    if (! knobSection.isEmpty())
        paintControlDeck (g);
}

// The mark takes a square at the left of the area, centred vertically, and the caption, name and
// version share the width that is left.
void TessaryAudioProcessorEditor::paintLogoBlock (juce::Graphics& g) const
{
    const auto x = (float) logoArea.getX(), y = (float) logoArea.getY();
    const auto w = (float) logoArea.getWidth(), h = (float) logoArea.getHeight();
    const auto d = juce::jmin (w, h);
    const auto u = d / 56.0f; // the mark is designed on a 56 x 56 grid
    const auto left = x, top = y + h / 2.0f - d / 2.0f;
    // Maps grid coordinates to window coordinates. In an area 200 wide and 42 high, d is 42 and u
    // is 0.75, so at (28, 28) lies 21 pixels right of and below the square's corner.
    const auto at = [=] (float a, float b) { return juce::Point<float> (left + a * u, top + b * u); };
    const auto ringWidth = juce::jmax (u, 1.0f);

    g.setColour (palette::controlEdge);
    // A stroke is centred on its path, so the half-pixel inset keeps a one-pixel ring inside the
    // square.
    g.drawEllipse (left + 0.5f, top + 0.5f, juce::jmax (d - 1.0f, 0.0f), juce::jmax (d - 1.0f, 0.0f), ringWidth);
    g.setColour (palette::accent.withAlpha ((juce::uint8) 0x73));
    g.drawEllipse (left + 4.0f * u, top + 4.0f * u, juce::jmax (d - 8.0f * u, 0.0f), juce::jmax (d - 8.0f * u, 0.0f),
                   ringWidth);

    // Three strokes: two curves pinched towards the middle line.
    juce::Path mark;
    // The outer strokes start 10 grid units from the middle line and come within 4 of it at x =
    // 28, where the dots are placed.
    mark.startNewSubPath (at (12, 18));
    mark.cubicTo (at (22, 18), at (24, 24), at (28, 24));
    mark.cubicTo (at (32, 24), at (34, 18), at (44, 18));
    mark.startNewSubPath (at (12, 28));
    mark.lineTo (at (44, 28));
    mark.startNewSubPath (at (12, 38));
    mark.cubicTo (at (22, 38), at (24, 32), at (28, 32));
    mark.cubicTo (at (32, 32), at (34, 38), at (44, 38));
    g.setColour (palette::textPrimary);
    g.strokePath (mark, roundStroke (juce::jmax (1.5f * u, 1.0f)));

    g.setColour (palette::accent);
    fillDot (g, at (28, 24), 1.7f * u);
    fillDot (g, at (28, 32), 1.7f * u);
    // Drawn last in the frame colour, this dot cuts a gap into the middle line; before the strokes
    // it would be painted over.
    g.setColour (palette::frame);
    fillDot (g, at (28, 28), 1.7f * u);

    // d is at most w, so the gap never exceeds the space beside the mark and textWidth cannot go
    // negative: with w = 60 and d = 56 the gap is 4 and the width 0.
    const auto gap = juce::jmin (w - d, 12.0f);
    const auto textX = x + d + gap;
    const auto textWidth = (w - d) - gap;
    const auto textRight = textX + textWidth;
    const auto titleHeight = juce::jmax (h - 14.0f, 0.0f);

    g.setColour (palette::accent);
    g.setFont (uiFont (13.5f, FontRole::caption, 0.22f));
    g.drawText ("MULTIBAND DYNAMICS", juce::Rectangle<float> (textX, y + 1.0f, textWidth, 14.0f),
                juce::Justification::centredLeft, false);

    // The name is two runs, the second in the accent colour and tucked one pixel into the first.
    const auto firstFont = uiFont (24.0f, FontRole::title, 0.05f);
    const auto secondFont = uiFont (24.0f, FontRole::bodyBold, 0.05f);
    const juce::String firstRun ("ORLEN"), secondRun ("TA");
    // Each run is measured in its own font, because these widths decide where the next run starts.
    const auto firstWidth = getTextWidth (firstFont, firstRun);
    const auto secondWidth = getTextWidth (secondFont, secondRun);

    g.setColour (palette::textPrimary);
    g.setFont (firstFont);
    g.drawText (firstRun, juce::Rectangle<float> (textX, y + 14.0f, textWidth, titleHeight),
                juce::Justification::centredLeft, false);

    const auto secondX = textX + firstWidth - 1.0f;
    g.setColour (palette::accent);
    g.setFont (secondFont);
    g.drawText (secondRun,
                juce::Rectangle<float> (secondX, y + 14.0f, juce::jmax (textRight - secondX, 0.0f), titleHeight),
                juce::Justification::centredLeft, false);

    // The second run begins one pixel early, so the 4 here leaves 5 pixels after it: with widths
    // 80 and 30 the name ends at 109 and the version starts at 114, counted from textX.
    const auto versionX = textX + firstWidth + secondWidth + 4.0f;
    g.setColour (palette::textDim);
    g.setFont (uiFont (11.0f, FontRole::label, 0.08f));
    // The box covers only the upper 55 % of the title's height and the text sits on its bottom
    // edge, which puts the version just below the title's centre line.
    g.drawText (
        ProductInfo::versionTag(),
        juce::Rectangle<float> (versionX, y + 14.0f, juce::jmax (textRight - versionX, 0.0f), 0.55f * titleHeight),
        juce::Justification::bottomLeft, false);
}

void TessaryAudioProcessorEditor::paintPresetBar (juce::Graphics& g) const
{
    const auto area = presetArea.toFloat();
    g.setColour (palette::frameEdge);
    // A corner radius of half the height makes the ends full semicircles.
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (area.getWidth() - 1.0f, 0.0f),
                            juce::jmax (area.getHeight() - 1.0f, 0.0f), area.getHeight() / 2.0f, 1.0f);

    const auto y = presetArea.getY() + 8, h = presetArea.getHeight() - 16;
    // getRight() is the first column past the load button and getX() - 1 the last one before the
    // save button, so neither divider overlaps its button.
    g.fillRect (loadPresetButton.getRight(), y, 1, h);
    g.fillRect (savePresetButton.getX() - 1, y, 1, h);
}

void TessaryAudioProcessorEditor::paintDisplayPanel (juce::Graphics& g) const
{
    const auto y = displayArea.getY(), h = displayArea.getHeight();
    const auto innerHeight = juce::jmax (h - 2, 0);

    g.setColour (palette::frameEdge);
    // Fills the whole panel with the edge colour; whatever the later layers leave uncovered, such
    // as a one-pixel rim, stays visible as the border.
    g.fillRoundedRectangle (displayArea.toFloat(), 10.0f);

    // The selector column is rounded only where it meets the panel's outer corners.
    const auto column = selectorColumn.toFloat();
    juce::Path columnShape;
    // The flags run top left, top right, bottom left, bottom right. Radius 9 follows the panel's
    // radius of 10 one pixel further in.
    columnShape.addRoundedRectangle (column.getX(), column.getY(), column.getWidth(), column.getHeight(), 9.0f, 9.0f,
                                     true, false, true, false);
    g.setGradientFill (juce::ColourGradient (palette::cellTop, 0.0f, (float) (y + 1), palette::cellBottom, 0.0f,
                                             (float) (y + 1 + innerHeight), false));
    g.fillPath (columnShape);

    g.setColour (palette::cellDivider);

    // Starts at 1 because each divider takes the two rows above its cell, and the first cell has
    // none above it.
    for (size_t i = 1; i < selectorCells.size(); ++i)
        g.fillRect (selectorColumn.getX(), selectorCells[i].getY() - 2, selectorColumn.getWidth(), 2);

    g.fillRect (selectorColumn.getRight(), y + 1, 2, innerHeight);
    g.fillRect (spectrum.getRight(), y + 1, 2, innerHeight);

    for (int i = 0; i < (int) selectorCells.size(); ++i)
        paintSelectorIcon (g, i);
}

// Each case only adds outlines to one path, inside a box of side s around (cx, cy); the shared
// stroke at the end draws them all, so closed shapes appear hollow.
void TessaryAudioProcessorEditor::paintSelectorIcon (juce::Graphics& g, int cellIndex) const
{
    const auto cell = selectorCells[(size_t) cellIndex].toFloat();

    // Short cells have no room between caption and box.
    if (cell.getHeight() < 74.0f)
        return;

    // A cell 80 pixels high gives a 19.2 pixel icon; from 100 pixels on the size stays at 24.
    const auto s = juce::jlimit (14.0f, 24.0f, 0.24f * cell.getHeight());
    const auto cx = cell.getX() + cell.getWidth() / 2.0f;
    const auto cy = cell.getY() + 0.47f * cell.getHeight();
    const auto r = s / 2.0f;
    juce::Path icon;

    switch (cellIndex)
    {
        case 0: // mode: rising bars, from gentle to strong
        {
            const float heights[] = { 0.32f, 0.54f, 0.76f, 0.98f };

            for (int k = 0; k < 4; ++k)
            {
                // The bars share the base line cy + r and grow upwards. With s = 20 they are 3.2
                // wide and 5.2 apart, so the last one ends 19.8 from the left edge, still inside
                // the box.
                const auto barHeight = heights[k] * s;
                icon.addRoundedRectangle (cx - r + 1.0f + (float) k * 0.26f * s, cy + r - barHeight, 0.16f * s,
                                          barHeight, 1.5f);
            }
            break;
        }

        case 1: // detector: a signal and the eye that watches it
        {
            icon.startNewSubPath (cx - r, cy);

            for (int i = 1; i <= 24; ++i)
            {
                // Two full sine periods under a half-sine envelope, so the wave starts and ends on
                // the centre line. It spans 72 % of the box and stops at cx + 0.44 r, just short
                // of the circle at cx + 0.5 r.
                const auto t = (float) i / 24.0f;
                icon.lineTo (cx - r + 0.72f * s * t, cy
                                                         - 0.75f * r
                                                               * std::sin (4.0f * juce::MathConstants<float>::pi * t)
                                                               * std::sin (juce::MathConstants<float>::pi * t));
            }

            icon.addEllipse (cx + 0.5f * r, cy - 0.22f * r, 0.44f * r, 0.44f * r);
            break;
        }

        case 2: // detector type: an envelope over its base line
            // The rise takes 0.55 r and the fall 1.45 r, which gives the shape a fast attack and a
            // slow release.
            icon.startNewSubPath (cx - r, cy + 0.8f * r);
            icon.lineTo (cx - 0.45f * r, cy - 0.75f * r);
            icon.quadraticTo (cx - 0.1f * r, cy + 0.55f * r, cx + r, cy + 0.75f * r);
            icon.startNewSubPath (cx - r, cy + 0.8f * r);
            icon.lineTo (cx + r, cy + 0.8f * r);
            break;

        default: // gain compensation: level up and level down
        {
            const auto upX = cx - 0.38f * r, downX = cx + 0.38f * r;
            icon.startNewSubPath (upX, cy + 0.85f * r);
            icon.lineTo (upX, cy - 0.85f * r);
            icon.startNewSubPath (upX - 0.35f * r, cy - 0.45f * r);
            icon.lineTo (upX, cy - 0.85f * r);
            icon.lineTo (upX + 0.35f * r, cy - 0.45f * r);

            icon.startNewSubPath (downX, cy - 0.85f * r);
            icon.lineTo (downX, cy + 0.85f * r);
            icon.startNewSubPath (downX - 0.35f * r, cy + 0.45f * r);
            icon.lineTo (downX, cy + 0.85f * r);
            icon.lineTo (downX + 0.35f * r, cy + 0.45f * r);
            break;
        }
    }

    g.setColour (palette::accentMuted);
    g.strokePath (icon, roundStroke (1.6f));
}

// One outline serves as fill, clip and final edge, so the three always match, notch included.
void TessaryAudioProcessorEditor::paintControlDeck (juce::Graphics& g) const
{
    const auto x = (float) knobSection.getX(), y = (float) knobSection.getY();
    const auto w = (float) knobSection.getWidth(), h = (float) knobSection.getHeight();
    const auto right = x + w, bottom = y + h;
    const auto middleX = x + w / 2.0f;

    // The deck's outline, with a trapezoid notch rising into its bottom edge for the maker's name.
    juce::Path outline;
    outline.startNewSubPath (x, y);
    outline.lineTo (right, y);
    outline.lineTo (right, bottom);

    if (! knobPanelNotch.isEmpty())
    {
        const auto halfWidth = (float) knobPanelNotch.getWidth() / 2.0f;
        const auto notchHeight = (float) knobPanelNotch.getHeight();
        // The sides lean in by 1.2 times the height: a notch 200 by 30 is 200 wide at the bottom
        // and 128 at the top. Only its size is used here, and the shape is centred on the deck,
        // while the name below is placed by the rectangle's own position.
        const auto inset = juce::jmax (halfWidth - 1.2f * notchHeight, 0.0f);
        outline.lineTo (middleX + halfWidth, bottom);
        outline.lineTo (middleX + inset, bottom - notchHeight);
        outline.lineTo (middleX - inset, bottom - notchHeight);
        outline.lineTo (middleX - halfWidth, bottom);
    }

    outline.lineTo (x, bottom);
    outline.closeSubPath();
    outline = outline.createPathWithRoundedCorners (10.0f);

    g.setGradientFill (juce::ColourGradient (palette::deckTop, 0.0f, y, palette::deckBottom, 0.0f, bottom, false));
    g.fillPath (outline);

    {
        // The clip ends with this block. The edge stroke further down needs that, or its outer
        // half would be cut off.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (outline);

        // A fine diagonal texture over the deck.
        juce::Path hatching;

        // Each line climbs at 45 degrees and moves right by h, so the first must start at x - h to
        // reach the top left corner. The clip trims the overhang on both sides.
        for (auto t = x - h; t < right; t += 3.0f)
        {
            hatching.startNewSubPath (t, bottom);
            hatching.lineTo (t + h, y);
        }

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x29));
        g.strokePath (hatching, juce::PathStrokeType (1.0f));

        // A radial glow centred on the top edge, gone at 1.1 deck heights; it lies over the
        // hatching.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x0B), middleX, y,
                                                 juce::Colours::white.withAlpha ((juce::uint8) 0x00), middleX,
                                                 y + 1.1f * h, true));
        g.fillRect (knobSection.toFloat());

        // Shallow wells that the knobs sit in.
        for (size_t i = 0; i < knobCentres.size(); ++i)
        {
            // Radii and centres are matched by index, so there must be a radius for every centre.
            // Zero or less means no well.
            const auto radius = knobFaceRadii[i];

            if (radius <= 0.0f)
                continue;

            const auto centre = knobCentres[i];
            const juce::Rectangle<float> well (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
            g.setGradientFill (juce::ColourGradient (
                juce::Colours::black.withAlpha ((juce::uint8) 0x24), 0.0f, centre.y - radius,
                juce::Colours::black.withAlpha ((juce::uint8) 0x00), 0.0f, centre.y + radius, false));
            g.fillEllipse (well);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x09));
            // The light rim sits half a pixel lower and the dark one is drawn over it, so the
            // light shows mainly along the bottom and the well looks sunken.
            g.drawEllipse (well.translated (0.0f, 0.5f), 1.0f);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x40));
            g.drawEllipse (well, 1.0f);
        }
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    // The highlight leaves out the 10 pixels of each rounded corner, so a deck 20 pixels wide or
    // less gets none. Rounding its y keeps the line on a single pixel row.
    if (right - 10.0f > x + 10.0f)
    {
        g.setColour (palette::deckHighlight.withAlpha ((juce::uint8) 0xCC));
        g.fillRect (juce::Rectangle<float> (x + 10.0f, (float) juce::roundToInt (y + 1.0f), w - 20.0f, 1.0f));
    }

    g.setColour (palette::textDim);
    g.setFont (uiFont (14.0f, FontRole::caption, 0.32f));
    // The box runs from 4 pixels below the notch's top to the bottom of the window, not of the
    // notch: with a window 600 high and the notch at 560, the name is centred between 564 and 600.
    g.drawText (ProductInfo::makerName,
                juce::Rectangle<int> (knobPanelNotch.getX(), knobPanelNotch.getY() + 4, knobPanelNotch.getWidth(),
                                      juce::jmax (getHeight() - knobPanelNotch.getY() - 4, 0)),
                juce::Justification::centred, false);
}
