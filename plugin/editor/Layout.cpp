#include "../PluginEditor.h"

// A fixed design that stretches: most elements keep their pixel sizes, and spare width and
// height go to the spectrum, the display panel and the spacing of the knob columns.

void TessaryAudioProcessorEditor::resized()
{
    // The artwork depends on the size; the next paint renders it again.
    background.invalidate();

    layOutHeader();
    layOutDisplay();
    layOutKnobRow();
}

void TessaryAudioProcessorEditor::layOutHeader()
{
    const auto width = getWidth();
    juce::Rectangle<int> header (16, 8, juce::jmax (0, width - 32), 44);

    processButton.setBounds (header.removeFromLeft (28).withSizeKeepingCentre (28, 28));
    header.removeFromLeft (24);
    logoArea = header.removeFromLeft (262).withSizeKeepingCentre (262, 38);

    auto right = header.removeFromRight (juce::jmin (200, header.getWidth() / 3));
    oversamplingBox.setBounds (right.removeFromRight (54).withSizeKeepingCentre (54, 30));
    right.removeFromRight (2);
    oversamplingLabel.setBounds (right.getX(), 20, right.getWidth(), 20);

    // The preset bar sits on the window's centre line when there is room for it, and
    // otherwise keeps 12 pixels from its neighbours.
    const auto middleX = header.getX();
    const auto middleWidth = header.getWidth();
    const auto barWidth = juce::jlimit (220, 380, middleWidth - 24);
    const auto lowestCentre = middleX + 12 + barWidth / 2;
    const auto highestCentre = middleX + middleWidth - 12 - barWidth / 2;
    const auto centre = width / 2 < lowestCentre ? lowestCentre : juce::jmin (width / 2, highestCentre);
    presetArea = { centre - barWidth / 2, 14, barWidth, 32 };

    auto bar = presetArea;
    loadPresetButton.setBounds (bar.removeFromLeft (70));
    savePresetButton.setBounds (bar.removeFromRight (70));
    presetNameLabel.setBounds (bar.getX() + 8, 14, juce::jmax (0, bar.getWidth() - 16), 32);
}

void TessaryAudioProcessorEditor::layOutDisplay()
{
    const auto width = getWidth();
    juce::Rectangle<int> body (12, 58, juce::jmax (0, width - 24), juce::jmax (0, getHeight() - 58));
    body.removeFromBottom (46); // the footer with the two switches
    knobSection = body.removeFromBottom (172);
    body.removeFromBottom (8);
    displayArea = body;

    auto display = displayArea.reduced (1);
    selectorColumn = display.removeFromLeft (112);
    display.removeFromLeft (2);

    const auto meterWidth = width - 24 < 850 ? 170 : juce::jmin (220, juce::jmax (0, width - 24) / 5);
    bandMeter.setBounds (display.removeFromRight (meterWidth));
    display.removeFromRight (2);
    spectrum.setBounds (display);

    auto column = selectorColumn;
    const auto cellHeight = (column.getHeight() - 6) / 4;
    const std::array<std::pair<juce::Label*, juce::ComboBox*>, 4> pairs { { { &modeLabel, &modeBox },
                                                                            { &detectorModeLabel, &detectorModeBox },
                                                                            { &detectorTypeLabel, &detectorTypeBox },
                                                                            { &gainCompLabel, &gainCompBox } } };

    for (size_t i = 0; i < pairs.size(); ++i)
    {
        // The last cell takes whatever the integer division left over.
        selectorCells[i] = i < 3 ? column.removeFromTop (cellHeight) : column;
        placeSelectorPair (selectorCells[i], *pairs[i].first, *pairs[i].second);

        if (i < 3)
            column.removeFromTop (2);
    }
}

void TessaryAudioProcessorEditor::placeSelectorPair (juce::Rectangle<int> cell, juce::Label& label, juce::ComboBox& box)
{
    const auto x = cell.getX(), y = cell.getY(), w = cell.getWidth(), h = cell.getHeight();

    if (h >= 74)
    {
        // Tall cells leave room for the icon drawn between caption and box.
        const auto boxHeight = juce::jmin (30, h / 3) + 4;
        const auto pad = juce::jmax (3, (h - boxHeight) / 18);
        label.setBounds (x, y + h / 9, w, 22);
        box.setBounds (x + 8, y + h - boxHeight - pad, juce::jmax (0, w - 16), boxHeight);
        return;
    }

    // Short cells stack caption and box as one block in the middle.
    const auto blockHeight = juce::jmin (50, h);
    const auto blockTop = y + (h - blockHeight) / 2;
    const auto labelHeight = juce::jmin (22, h);
    label.setBounds (x, blockTop, w, labelHeight);
    box.setBounds (x + 8, blockTop + labelHeight, juce::jmax (0, w - 16), juce::jmax (0, blockHeight - labelHeight));
}

void TessaryAudioProcessorEditor::layOutKnobRow()
{
    const auto kx = knobSection.getX(), ky = knobSection.getY();
    const auto kw = knobSection.getWidth(), kh = knobSection.getHeight();

    const auto notchWidth = juce::jmin (236, kw / 4);
    knobPanelNotch = { kx + kw / 2 - notchWidth / 2, ky + kh - 18, notchWidth, 18 };

    const auto columnWidth = juce::jmax (0, kw - 32) / 7;
    const auto knobSize = juce::jmin (112, juce::jmax (60, juce::jmin (kh - 66, columnWidth - 14)));
    const auto outerKnobSize = juce::roundToInt (0.84f * (float) knobSize);
    const auto centreY = ky + 14 + knobSize / 2;

    // Left to right; COLOR stands left of WARMTH. INPUT and OUTPUT are a size smaller.
    const std::array<std::pair<juce::Slider*, juce::Label*>, 7> columns { { { &inputSlider, &inputLabel },
                                                                            { &adaptSlider, &adaptLabel },
                                                                            { &stereoLinkSlider, &stereoLinkLabel },
                                                                            { &ffFbBlendSlider, &ffFbBlendLabel },
                                                                            { &colorSlider, &colorLabel },
                                                                            { &warmthSlider, &warmthLabel },
                                                                            { &outputSlider, &outputLabel } } };
    std::array<int, 7> columnCentres {};

    for (size_t i = 0; i < columns.size(); ++i)
    {
        const auto index = (int) i;
        const auto columnX = kx + 16 + index * columnWidth;
        const auto centreX = columnX + columnWidth / 2;
        const auto isOuter = i == 0 || i == 6;
        columnCentres[i] = centreX;

        if (isOuter)
            columns[i].first->setBounds (centreX - outerKnobSize / 2, centreY - outerKnobSize / 2, outerKnobSize,
                                         outerKnobSize);
        else
            columns[i].first->setBounds (centreX - knobSize / 2, ky + 14, knobSize, knobSize);

        columns[i].second->setBounds (columnX, ky + 16 + 2 * (knobSize / 2), columnWidth, 20);

        const auto drawnSize = (float) (isOuter ? outerKnobSize : knobSize);
        knobCentres[i] = { (float) centreX, (float) centreY };
        knobFaceRadii[i] = (drawnSize * 0.5f - 3.0f) * 0.76f + 4.0f;
    }

    const auto switchWidth = juce::jmin (112, columnWidth) + 20;
    const auto switchY = ky + kh + 9;
    gainLinkButton.setBounds (columnCentres[0] - switchWidth / 2, switchY, switchWidth, 28);
    autoGainButton.setBounds (columnCentres[6] - switchWidth / 2, switchY, switchWidth, 28);
}

void TessaryAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Rendered once per size and pixel scale; an ordinary repaint is a single image draw.
    background.draw (g, getWidth(), getHeight(), false,
                     [this] (juce::Graphics& layer) { paintStaticBackground (layer); });
}
