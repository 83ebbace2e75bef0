#pragma once

#include "../EditorFeed.h"
#include "CachedPainting.h"
#include "SpectrumCanvas.h"
#include "SpectrumFft.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>

// The spectrum display: input and processed spectra on a warped log axis, with the two
// crossover frequencies as draggable dividers between the low, mid and high bands.
class SpectrumBandComponent final : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numPoints = 640;
    static constexpr float floorDb = -96.0f;
    static constexpr float ceilingDb = 6.0f;

    explicit SpectrumBandComponent (EditorFeed&);
    ~SpectrumBandComponent() override;

    // The display's frequency axis: 20 Hz .. 20 kHz with extra room for the low end.
    static float proportionToFrequency (float proportion) noexcept;
    static float frequencyToProportion (float frequencyHz) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::String getTooltip() override;

private:
    friend struct VisualComponentsTestAccess;

    void timerCallback() override;
    static juce::String readoutText (float frequencyHz);
    void transformBothBlocks() noexcept;
    void updateSpectrum (const float* magnitudes, std::array<float, numPoints>& curveDb, float sampleRate) noexcept;
    void repaintChangedCurves (const std::array<float, numPoints>& previousInput,
                               const std::array<float, numPoints>& previousOutput);
    juce::RectangleList<int> changedCurveArea (const std::array<float, numPoints>& previousInput,
                                               const std::array<float, numPoints>& previousOutput) const;

    float pointToX (int point) const noexcept;
    float levelToY (float db) const noexcept;
    float lowMidHz() const noexcept;
    float midHighHz() const noexcept;
    juce::RangedAudioParameter* dividerParameter (int divider) const;
    int hitTestDivider (float mouseX) const noexcept;
    void paintBackdrop (juce::Graphics&) const;
    void drawDivider (juce::Graphics&, float x, float bottom, bool active) const;
    void drawReadout (juce::Graphics&, float dividerX) const;

    EditorFeed& processor;
    SpectrumFft fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    std::array<float, fftSize> inputBlock {};
    std::array<float, fftSize> outputBlock {};
    std::array<float, fftSize> transformReal {}, transformImaginary {}; // input + i output, transformed in place
    std::array<float, 2 * fftSize> fftBuffer {};                        // the two magnitude spectra
    std::array<float, numPoints> pointBins {};                          // where each display point reads the spectrum
    float pointBinsRate = 0.0f;                                         // the sample rate pointBins were worked out for
    std::array<float, numPoints> inputCurveDb {};
    std::array<float, numPoints> outputCurveDb {};
    int draggedDivider = 0;
    int hoveredDivider = 0;
    float dragFrequencyHz = 0.0f;
    juce::Rectangle<float> plotArea;
    CachedPainting backdrop;
    SpectrumCanvas canvas;
    juce::Font nameFont { juce::FontOptions {} }; // made once: building a font costs more than drawing with it
    std::array<float, numPoints> pointX {}, inputY {}, outputY {}; // where paint puts the points
    std::pair<float, float> dividersAtLastTick { -1.0f, -1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumBandComponent)
};
