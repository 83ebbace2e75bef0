/*
 * Forwards test calls to two timer-driven components and to the typeface holder's damage switch,
 * keeping no state of its own. A test can stop a component's real timer, step it with tick, then
 * look at its curves, drag state or changed areas. Where a member is private, its class has to
 * befriend this struct by name, so renaming the struct breaks that access.
 */
#pragma once

#include "editor/BandDynamicsMeterComponent.h"
#include "editor/SpectrumBandComponent.h"
#include "editor/UiTypefaces.h"

// The one door through which the tests reach the visual components' private state.
struct VisualComponentsTestAccess
{
    // While alive, newly created typeface holders get this resource corrupted.
    struct ScopedDamagedResource
    {
        explicit ScopedDamagedResource (const char* name) { UiTypefaces::damagedResourceName = name; }
        // Resets to null rather than to the previous name, so scopes don't nest: when an inner one
        // ends, the outer one's damage ends too.
        ~ScopedDamagedResource() { UiTypefaces::damagedResourceName = nullptr; }
    };

    // Runs the callback synchronously in the caller, with no message loop needed.
    static void tick (SpectrumBandComponent& s) { s.timerCallback(); }
    static void tick (BandDynamicsMeterComponent& m) { m.timerCallback(); }
    static void stopTimer (SpectrumBandComponent& s) { s.stopTimer(); }
    static void stopTimer (BandDynamicsMeterComponent& m) { m.stopTimer(); }
    // Milliseconds, or 0 once the timer is stopped.
    static int timerInterval (const SpectrumBandComponent& s) { return s.getTimerInterval(); }
    static int timerInterval (const BandDynamicsMeterComponent& m) { return m.getTimerInterval(); }

    // A reference to the live member, so copy it before a tick if old and new values are to be
    // compared.
    static const auto& inputCurve (const SpectrumBandComponent& s) { return s.inputCurveDb; }
    static const auto& outputCurve (const SpectrumBandComponent& s) { return s.outputCurveDb; }
    static int draggedDivider (const SpectrumBandComponent& s) { return s.draggedDivider; }
    static int hoveredDivider (const SpectrumBandComponent& s) { return s.hoveredDivider; }
    static float dragFrequency (const SpectrumBandComponent& s) { return s.dragFrequencyHz; }
    static juce::Rectangle<float> plotArea (const SpectrumBandComponent& s) { return s.plotArea; }
    static juce::String readoutText (float hz) { return SpectrumBandComponent::readoutText (hz); }

    static juce::RectangleList<int> changedCurveArea (const SpectrumBandComponent& s,
                                                      const std::array<float, SpectrumBandComponent::numPoints>& input,
                                                      const std::array<float, SpectrumBandComponent::numPoints>& output)
    {
        return s.changedCurveArea (input, output);
    }
    // The three entries are fixed here, whereas the curve arrays follow numPoints.
    static juce::RectangleList<int> changedBandArea (const BandDynamicsMeterComponent& m,
                                                     const std::array<float, 3>& reduction,
                                                     const std::array<float, 3>& upward)
    {
        return m.changedBandArea (reduction, upward);
    }

    // Static like the two below, so the text rules can be checked without building a component.
    static juce::String reductionText (float db) { return BandDynamicsMeterComponent::reductionText (db); }
    static juce::String upwardText (float db) { return BandDynamicsMeterComponent::upwardText (db); }
    static bool readoutsAlike (float a, float b) { return BandDynamicsMeterComponent::readoutsAlike (a, b); }
};
