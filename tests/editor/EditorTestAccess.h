#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "helpers/XErrors.h"
#include "processor/ParameterIds.h"

#include <map>
#include <memory>

namespace juce::detail
{
// The framework's own single step of the message loop (used by its dispatch loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

// The one door through which the tests reach the editor's private parts.
struct EditorTestAccess
{
    using Editor = TessaryAudioProcessorEditor;

    struct Parts
    {
        juce::ComboBox &modeBox, &detectorModeBox, &detectorTypeBox, &oversamplingBox, &gainCompBox;
        juce::TextButton &processButton, &autoGainButton, &gainLinkButton, &loadPresetButton, &savePresetButton;
        juce::Slider &inputSlider, &adaptSlider, &stereoLinkSlider, &ffFbBlendSlider, &warmthSlider, &colorSlider,
            &outputSlider;
        juce::Label &modeLabel, &detectorModeLabel, &detectorTypeLabel, &oversamplingLabel, &gainCompLabel, &inputLabel,
            &adaptLabel, &stereoLinkLabel, &ffFbBlendLabel, &warmthLabel, &colorLabel, &outputLabel, &presetNameLabel;
        SpectrumBandComponent& spectrum;
        BandDynamicsMeterComponent& bandMeter;
        juce::TooltipWindow& tooltipWindow;
    };

    static Parts parts (Editor& e)
    {
        return { e.modeBox,           e.detectorModeBox, e.detectorTypeBox,  e.oversamplingBox,   e.gainCompBox,
                 e.processButton,     e.autoGainButton,  e.gainLinkButton,   e.loadPresetButton,  e.savePresetButton,
                 e.inputSlider,       e.adaptSlider,     e.stereoLinkSlider, e.ffFbBlendSlider,   e.warmthSlider,
                 e.colorSlider,       e.outputSlider,    e.modeLabel,        e.detectorModeLabel, e.detectorTypeLabel,
                 e.oversamplingLabel, e.gainCompLabel,   e.inputLabel,       e.adaptLabel,        e.stereoLinkLabel,
                 e.ffFbBlendLabel,    e.warmthLabel,     e.colorLabel,       e.outputLabel,       e.presetNameLabel,
                 e.spectrum,          e.bandMeter,       e.tooltipWindow };
    }

    struct Layout
    {
        juce::Rectangle<int> logoArea, presetArea, displayArea, selectorColumn;
        std::array<juce::Rectangle<int>, 4> selectorCells;
        juce::Rectangle<int> knobSection, knobPanelNotch;
        std::array<juce::Point<float>, 7> knobCentres;
        std::array<float, 7> knobFaceRadii;
    };

    static Layout layout (const Editor& e)
    {
        return { e.logoArea,    e.presetArea,     e.displayArea, e.selectorColumn, e.selectorCells,
                 e.knobSection, e.knobPanelNotch, e.knobCentres, e.knobFaceRadii };
    }

    static const juce::Image& backgroundCache (const Editor& e) { return e.background.picture(); }
    static float backgroundCacheScale (const Editor& e) { return e.background.pictureScale(); }
    static void paintStaticBackground (const Editor& e, juce::Graphics& g) { e.paintStaticBackground (g); }

    static void tick (Editor& e) { e.timerCallback(); }
    static void stopTimer (Editor& e) { e.stopTimer(); }
    static bool isTimerRunning (const Editor& e) { return e.isTimerRunning(); }
    static int timerInterval (const Editor& e) { return e.getTimerInterval(); }
    static bool linkDragActive (const Editor& e) { return e.linkDragActive; }
};

namespace editor_testing
{
// Runs the message loop for a while, so asynchronous work (menus, repaints) gets done.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Counts the change gestures a host would see, per parameter id.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (TessaryAudioProcessor& p) : processor (p)
    {
        for (auto* id : ParameterIds::all)
            processor.valueTreeState.getParameter (id)->addListener (this);
    }

    ~GestureCounter() override
    {
        for (auto* id : ParameterIds::all)
            processor.valueTreeState.getParameter (id)->removeListener (this);
    }

    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int index, bool starting) override
    {
        const auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        const auto id = parameter != nullptr ? parameter->paramID : juce::String (index);
        (starting ? begins : ends)[id]++;
        open[id] += starting ? 1 : -1;
    }

    // Parameters whose gestures did not end as often as they began.
    juce::StringArray unmatched() const
    {
        juce::StringArray ids;

        for (const auto& [id, count] : open)
            if (count != 0)
                ids.add (id + " (" + juce::String (count) + ")");

        return ids;
    }

    TessaryAudioProcessor& processor;
    std::map<juce::String, int> begins, ends, open;
};

// The editor in a real window, driven through its window's mouse input the way a person
// would drive it, so the framework's own dispatch (drags, double-clicks, button state) runs.
struct EditorOnScreen
{
    explicit EditorOnScreen (TessaryAudioProcessor& p) : editor (std::make_unique<TessaryAudioProcessorEditor> (p))
    {
        ignoreXErrorsLikeAnApplication();
        editor->addToDesktop (0);
        editor->setVisible (true);

        // A window closed mid-drag leaves the shared mouse with its button down: let go first.
        lastEventTime = juce::jmax (lastEventTime, juce::Time::currentTimeMillis());
        release ({ 1.0f, 1.0f });
    }

    ~EditorOnScreen()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        close();
    }

    void close()
    {
        juce::ModifierKeys::currentModifiers = {};
        editor.reset();
    }

    // Positions in editor coordinates. Events follow each other 10 ms apart, but a press
    // comes a second after what went before, so it never makes a double-click by accident.
    void press (juce::Point<float> position, juce::ModifierKeys modifiers = {})
    {
        lastEventTime += 1000;
        send (position, modifiers.withFlags (juce::ModifierKeys::leftButtonModifier));
    }

    void moveTo (juce::Point<float> position) { send (position, juce::ModifierKeys::leftButtonModifier); }

    void release (juce::Point<float> position) { send (position, {}); }

    void click (juce::Point<float> position, juce::ModifierKeys modifiers = {})
    {
        press (position, modifiers);
        release (position);
    }

    void doubleClick (juce::Point<float> position)
    {
        click (position);
        send (position, juce::ModifierKeys::leftButtonModifier);
        release (position);
    }

    // Where a vertical-horizontal rotary drag that starts at the knob's centre must go to
    // reach a value: 250 pixels take the knob through its whole range.
    static juce::Point<float> knobDragTarget (juce::Slider& slider, double startValue, double targetValue)
    {
        const auto travel =
            slider.valueToProportionOfLength (targetValue) - slider.valueToProportionOfLength (startValue);
        return slider.getBounds().getCentre().toFloat().translated ((float) (travel * 250.0), 0.0f);
    }

    // Presses a knob and drags it to a value, keeping the button down.
    void grabKnobAndTurnTo (juce::Slider& slider, double value)
    {
        const auto start = slider.getBounds().getCentre().toFloat();
        const auto startValue = slider.getValue();
        press (start);
        moveTo (knobDragTarget (slider, startValue, value));
        grabStart = start;
        grabStartValue = startValue;
    }

    // Moves the knob grabbed by grabKnobAndTurnTo to another value.
    void turnGrabbedKnobTo (juce::Slider& slider, double value)
    {
        const auto travel =
            slider.valueToProportionOfLength (value) - slider.valueToProportionOfLength (grabStartValue);
        moveTo (grabStart.translated ((float) (travel * 250.0), 0.0f));
    }

    void releaseKnob() { release (lastPosition); }

    void send (juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        lastEventTime += 10;
        lastPosition = position;
        juce::ModifierKeys::currentModifiers = modifiers;
        auto* peer = editor->getPeer();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                juce::MouseInputSource::defaultPressure, 0.0f, lastEventTime);
    }

    std::unique_ptr<TessaryAudioProcessorEditor> editor;
    static inline juce::int64 lastEventTime = 0;
    juce::Point<float> lastPosition, grabStart;
    double grabStartValue = 0.0;
};
} // namespace editor_testing
