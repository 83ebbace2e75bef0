#pragma once

#include "../EditorFeed.h"
#include "CachedPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Per-band meters: a coral bar for gain reduction and a pale bar for upward gain on a common
// 0..12 dB scale, with readouts below that show the full amount.
class BandDynamicsMeterComponent final : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    explicit BandDynamicsMeterComponent (EditorFeed&);
    ~BandDynamicsMeterComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Zeroes what the meter shows (the editor does this when processing has stalled); the
    // meter stays at zero until the processor's chunk counter moves again.
    void clearShownValues() noexcept;

    // The values on display, in dB (0 or more), low/mid/high; refreshed every tick.
    std::array<float, 3> shownReductionDb {};
    std::array<float, 3> shownUpwardDb {};

private:
    friend struct VisualComponentsTestAccess;

    void timerCallback() override;
    juce::RectangleList<int> changedBandArea (const std::array<float, 3>& previousReduction,
                                              const std::array<float, 3>& previousUpward) const;
    void paintPanel (juce::Graphics&) const;
    static juce::String reductionText (float db) { return "-" + juce::String (db, 1); }
    static juce::String upwardText (float db) { return "+" + juce::String (db, 1); }
    static bool readoutsAlike (float a, float b) noexcept;

    EditorFeed& processor;
    CachedPainting panel;
    juce::Font readoutFont { juce::FontOptions {} }; // made once: building a font costs more than drawing with it
    bool paintedValuesCurrent = false;               // false until the shown values have been painted once
    bool holdingClear = false;                       // cleared for a stall: wait for the chunk counter to move
    std::uint64_t clearedAtChunkCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandDynamicsMeterComponent)
};
