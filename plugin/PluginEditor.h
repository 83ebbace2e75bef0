#pragma once

#include "EditorFeed.h"
#include "editor/BandDynamicsMeterComponent.h"
#include "editor/CachedPainting.h"
#include "editor/LentraLookAndFeel.h"
#include "editor/PresetFileChooser.h"
#include "editor/SpectrumBandComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>

// ORLENTA's window. The member functions are spread over several files by purpose:
// construction here, editor/Layout.cpp (resized, paint and the background cache),
// editor/ControlBehaviour.cpp (switch texts, linked gain drag, detent, heartbeat),
// editor/InfoPopup.cpp (the logo menu), editor/BackgroundPainting.cpp (the static artwork)
// and editor/UserPresets.cpp (LOAD and SAVE).
class TessaryAudioProcessorEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit TessaryAudioProcessorEditor (EditorFeed&);
    ~TessaryAudioProcessorEditor() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int defaultWidth = 1020, defaultHeight = 640;
    static constexpr int minimumWidth = 900, minimumHeight = 520;

    // The user preset folder (which need not exist yet); refreshes the user's copy of the
    // factory presets on the way.
    static juce::File getUserPresetDirectory();

private:
    friend struct EditorTestAccess;

    enum class LabelStyle
    {
        selector = 0,
        knob = 1,
        header = 2
    };

    void timerCallback() override;

    // Construction helpers (PluginEditor.cpp)
    void attachLabel (juce::Label& label, const juce::String& text, LabelStyle style);
    void setUpSlider (juce::Slider& slider);

    // Control behaviour (editor/ControlBehaviour.cpp). The switch texts also follow changes
    // that arrive without a click (host automation, state restores, preset loads).
    void updateProcessButtonText();
    void updateAutoGainButtonText();
    void updateGainLinkButtonText();
    void updateDetectorTypeTooltip();
    void beginGainLinkDrag (bool fromInput);
    void endGainLinkGesture();
    void followLinkedPartner (bool fromInput);
    void applyBlendDetent (bool onRelease);
    void checkProcessingHeartbeat();

    // Layout (editor/Layout.cpp)
    void layOutHeader();
    void layOutDisplay();
    void layOutKnobRow();
    static void placeSelectorPair (juce::Rectangle<int> cell, juce::Label& label, juce::ComboBox& box);

    // Artwork (editor/BackgroundPainting.cpp)
    void paintStaticBackground (juce::Graphics&) const;
    void paintLogoBlock (juce::Graphics&) const;
    void paintPresetBar (juce::Graphics&) const;
    void paintDisplayPanel (juce::Graphics&) const;
    void paintSelectorIcon (juce::Graphics&, int cellIndex) const;
    void paintControlDeck (juce::Graphics&) const;

    // The logo menu (editor/InfoPopup.cpp)
    void showLogoInfoPopup();

    // LOAD and SAVE (editor/UserPresets.cpp)
    void setPresetStatus (const juce::String& text, bool isError);
    void handlePresetSaveRequested();
    void handlePresetLoadRequested();
    void savePresetTo (const juce::File& chosen);
    void loadPresetFrom (const juce::File& chosen);
    void releasePresetChooserLater();
    void launchPresetChooser (const PresetFileChooser::Request& request,
                              void (TessaryAudioProcessorEditor::*whenChosen) (const juce::File&));

    //==============================================================================
    EditorFeed& processor;
    std::unique_ptr<LentraLookAndFeel> lookAndFeel;

    SpectrumBandComponent spectrum;
    BandDynamicsMeterComponent bandMeter;

    juce::ComboBox modeBox, detectorModeBox, detectorTypeBox, oversamplingBox, gainCompBox;
    juce::TextButton processButton, autoGainButton, gainLinkButton, loadPresetButton, savePresetButton;
    juce::Slider inputSlider, adaptSlider, stereoLinkSlider, ffFbBlendSlider, warmthSlider, colorSlider, outputSlider;
    juce::Label modeLabel, detectorModeLabel, detectorTypeLabel, oversamplingLabel, gainCompLabel, inputLabel,
        adaptLabel, stereoLinkLabel, ffFbBlendLabel, warmthLabel, colorLabel, outputLabel, presetNameLabel;

    // Attachments come after the controls they drive, so they are destroyed first.
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    std::unique_ptr<ComboBoxAttachment> modeAttachment, detectorModeAttachment, detectorTypeAttachment,
        oversamplingAttachment, gainCompAttachment;
    std::unique_ptr<ButtonAttachment> processAttachment, autoGainAttachment, gainLinkAttachment;

    juce::TooltipWindow tooltipWindow { this, 1000 };

    std::unique_ptr<SliderAttachment> inputAttachment, adaptAttachment, stereoLinkAttachment, ffFbBlendAttachment,
        warmthAttachment, colorAttachment, outputAttachment;

    // Linked INPUT/OUTPUT drag and the FF/FB BLEND detent
    bool centreSnapInProgress = false;
    bool linkedUpdateInProgress = false;
    bool linkDragFromInput = true;
    bool linkDragActive = false;
    bool lastGainLinkState = false;
    double linkStartInput = 0.0, linkStartOutput = 0.0;
    juce::AudioProcessorParameter* linkGestureParameter = nullptr;

    // Layout results, read by the artwork and the logo menu
    juce::Rectangle<int> logoArea, presetArea, displayArea, selectorColumn;
    std::array<juce::Rectangle<int>, 4> selectorCells;
    juce::Rectangle<int> knobSection, knobPanelNotch;
    std::array<juce::Point<float>, 7> knobCentres;
    std::array<float, 7> knobFaceRadii {};

    // The static artwork, rendered at the display's pixel scale
    CachedPainting background;

    // Processing heartbeat
    std::uint64_t lastProcessedChunkCount = 0;
    int meterStallTicks = 0;

    std::unique_ptr<juce::FileChooser> presetChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaryAudioProcessorEditor)
};
