#include "../PluginEditor.h"

#include "../processor/ParameterIds.h"

#include <cmath>

namespace
{
const char* const processOnTip = "PROCESS: ON. Click to hear the latency-aligned dry signal.";
const char* const processOffTip = "PROCESS: OFF (dry). Click to hear the processed signal.";
const char* const autoGainOnPrefix = "AUTO GAIN: ON. ";
const char* const autoGainOffPrefix = "AUTO GAIN: OFF. ";
const char* const autoGainBody = "Automatically matches the processed loudness to the input for easier comparison. "
                                 "GAIN COMP chooses which gain changes it compensates for. OUTPUT remains available "
                                 "for final level adjustment.";
const char* const gainLinkText = "IN/OUT LINK";

const char* const peakTip = "DET. TYPE - PEAK: Follows signal peaks for fast transient control. Use it to catch "
                            "short, sharp attacks.";
const char* const rmsTip = "DET. TYPE - RMS: Follows average signal energy for smoother compression with less "
                           "emphasis on brief peaks.";
const char* const loudnessTip = "DET. TYPE - LOUDNESS: Uses a longer averaging window for steady level control. "
                                "Useful when you want the dynamics to follow a phrase or mix rather than each "
                                "transient.";

// Assigning only real changes keeps the timer from repainting buttons ten times a second.
void setTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}

template <typename TooltipClient>
void setTooltipIfChanged (TooltipClient& client, const juce::String& tip)
{
    if (client.getTooltip() != tip)
        client.setTooltip (tip);
}

constexpr double dragSnapRange = 2.0, releaseSnapRange = 3.0;

// The heartbeat clears the meters at the fifth tick in a row without a new chunk.
constexpr int stalledTicksBeforeClear = 5;
} // namespace

void TessaryAudioProcessorEditor::updateProcessButtonText()
{
    const auto on = processButton.getToggleState();
    setTextIfChanged (processButton, on ? "ON" : "OFF");
    setTooltipIfChanged (processButton, on ? processOnTip : processOffTip);
}

void TessaryAudioProcessorEditor::updateAutoGainButtonText()
{
    const auto on = autoGainButton.getToggleState();
    setTooltipIfChanged (autoGainButton, juce::String (on ? autoGainOnPrefix : autoGainOffPrefix) + autoGainBody);
}

void TessaryAudioProcessorEditor::updateGainLinkButtonText()
{
    const auto linked = gainLinkButton.getToggleState();

    if (linked != lastGainLinkState)
    {
        // The link can also change without a click (preset load, state restore): a drag that
        // is moving the partner must let go of it at once.
        if (! linked)
            endGainLinkGesture();

        linkStartInput = inputSlider.getValue();
        linkStartOutput = outputSlider.getValue();
        lastGainLinkState = linked;
    }

    setTextIfChanged (gainLinkButton, gainLinkText);
}

void TessaryAudioProcessorEditor::updateDetectorTypeTooltip()
{
    const auto index = detectorTypeBox.getSelectedItemIndex();
    const auto* tip = index == 0 ? peakTip : (index == 1 ? rmsTip : loudnessTip);
    setTooltipIfChanged (detectorTypeBox, tip);
    setTooltipIfChanged (detectorTypeLabel, tip);
}

void TessaryAudioProcessorEditor::beginGainLinkDrag (bool fromInput)
{
    if (! gainLinkButton.getToggleState())
        return;

    endGainLinkGesture();

    linkStartInput = inputSlider.getValue();
    linkStartOutput = outputSlider.getValue();
    linkDragFromInput = fromInput;
    linkDragActive = true;

    // The dragged knob's attachment opens its own gesture; the partner moves under ours.
    linkGestureParameter =
        processor.getParameterTree().getParameter (fromInput ? ParameterIds::output : ParameterIds::input);

    if (linkGestureParameter != nullptr)
        linkGestureParameter->beginChangeGesture();
}

void TessaryAudioProcessorEditor::endGainLinkGesture()
{
    if (linkGestureParameter != nullptr)
        linkGestureParameter->endChangeGesture();

    linkGestureParameter = nullptr;
    linkDragActive = false;
}

void TessaryAudioProcessorEditor::followLinkedPartner (bool fromInput)
{
    if (linkedUpdateInProgress || ! linkDragActive || linkDragFromInput != fromInput
        || ! gainLinkButton.getToggleState())
        return;

    auto& dragged = fromInput ? inputSlider : outputSlider;
    auto& partner = fromInput ? outputSlider : inputSlider;
    const auto draggedStart = fromInput ? linkStartInput : linkStartOutput;
    const auto partnerStart = fromInput ? linkStartOutput : linkStartInput;

    // Measured from the drag's start, not step by step, so a partner pinned at its limit
    // comes back to exactly where it was when the dragged knob returns.
    const auto target =
        juce::jlimit (partner.getMinimum(), partner.getMaximum(), partnerStart - (dragged.getValue() - draggedStart));

    const juce::ScopedValueSetter<bool> guard (linkedUpdateInProgress, true);
    partner.setValue (target, juce::sendNotificationSync);
}

void TessaryAudioProcessorEditor::applyBlendDetent (bool onRelease)
{
    const auto value = ffFbBlendSlider.getValue();

    if (centreSnapInProgress || value == 0.0)
        return;

    // A knob being dragged is caught within +-2, a released one within +-3. Changes that do
    // not come from the mouse (automation, presets) are left where they land.
    if (onRelease ? std::abs (value) > releaseSnapRange
                  : (std::abs (value) > dragSnapRange || ! ffFbBlendSlider.isMouseButtonDown()))
        return;

    const juce::ScopedValueSetter<bool> guard (centreSnapInProgress, true);

    // The release snap comes after the knob's own gesture has closed; it gets one of its own
    // so that hosts writing touch automation record the centred value.
    auto* parameter = onRelease ? processor.getParameterTree().getParameter (ParameterIds::ffFbBlend) : nullptr;

    if (parameter != nullptr)
        parameter->beginChangeGesture();

    ffFbBlendSlider.setValue (0.0, juce::sendNotificationSync);

    if (parameter != nullptr)
        parameter->endChangeGesture();
}

void TessaryAudioProcessorEditor::timerCallback()
{
    updateProcessButtonText();
    updateAutoGainButtonText();
    updateGainLinkButtonText();
    checkProcessingHeartbeat();
}

void TessaryAudioProcessorEditor::checkProcessingHeartbeat()
{
    const auto count = processor.processedChunkCount.load();

    if (count != lastProcessedChunkCount)
    {
        meterStallTicks = 0;
        lastProcessedChunkCount = count;
        return;
    }

    if (++meterStallTicks < stalledTicksBeforeClear)
        return;

    // Processing has stopped: the meters must not keep showing the last reductions.
    bandMeter.clearShownValues();
    bandMeter.repaint();
    meterStallTicks = 0;
}
