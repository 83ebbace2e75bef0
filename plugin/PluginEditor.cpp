/*
 * Builds the window's controls, ties them to the processor's parameters and takes them down again
 * on closing. The constructor works in stages whose order matters: choices and button behaviour
 * first, then the parameter attachments, then reset values, tooltips and knob callbacks, and last
 * the size and the timer. A change by the user goes from the control through its attachment to the
 * parameter tree, and a parameter change comes back the same way. The controls share one
 * look-and-feel object, which the destructor detaches, after first finishing any knob drag still
 * under way.
 */
#include "PluginEditor.h"

#include "processor/ParameterIds.h"

namespace
{
namespace Tips
{
const char* const mode = "MODE: Chooses the dynamics character. Transparent gives gentle control; Punchy shapes "
                         "attack; Loud gives denser compression; Aggressive applies the strongest control. Each "
                         "mode sets its own ratios and timing.";
const char* const detector = "DETECTOR: Instrument responds more quickly to individual sources. Mix Bus uses "
                             "gentler timing and filters deep bass from the detectors to reduce pumping on a full "
                             "mix.";
const char* const oversampling = "OVERSAMPLING: Runs the internal processing at 2x or 4x the session sample rate "
                                 "to reduce aliasing from the tone stages. 4x uses more CPU.";
const char* const gainComp = "GAIN COMP: Chooses what Auto Gain compensates for: level lost to downward "
                             "compression, level added by upward compression, or both. This control applies when "
                             "AUTO GAIN is on.";
const char* const input = "INPUT: Adjusts the level entering the processor. Higher levels also drive the tone "
                          "stages harder. With IN/OUT LINK enabled, OUTPUT moves in the opposite direction. "
                          "Double-click to reset to 0 dB.";
// The 65% repeats the value the constructor passes to resetTo for this knob. The reset figures in
// the other knob texts are paired in the same way, so change both places together.
const char* const adapt = "ADAPT: Sets how strongly the dynamics respond to changes in level and frequency "
                          "balance. Higher values increase the adaptive processing; 0% keeps the selected mode's "
                          "base compression. Double-click to reset to 65%.";
const char* const stereoLink = "STEREO LINK: Links the left and right dynamics detectors. 100% keeps gain changes "
                               "matched to protect the stereo image; 0% lets each side respond independently. "
                               "Double-click to reset to 100%.";
// The centre is the value 0 on this slider's scale, which is what resetTo gives it.
const char* const ffFbBlend = "FF/FB BLEND: Blends feed-forward detection of the incoming signal with feedback "
                              "detection of the compressed signal. Turn toward FF for firmer control or FB for a "
                              "gentler response. The centre is a 50/50 blend. Double-click to centre.";
const char* const warmth = "WARMTH: Adds bass weight and gently softens the high end after compression. The bass "
                           "boost eases back on bass-heavy material. 0% removes this EQ. Double-click to reset to "
                           "0%.";
const char* const color = "COLOR: Adds console-style body and harmonics with clear highs and preserved attack. "
                          "30% is the default character; 0% removes this stage. Double-click to reset to 30%.";
const char* const output = "OUTPUT: Adjusts the final level after processing and Auto Gain. Use it to set the "
                           "level sent to the next plug-in. Double-click to reset to 0 dB.";
const char* const gainLink = "IN/OUT LINK: Moving INPUT or OUTPUT moves the other in the opposite direction by "
                             "the same dB amount. Use it to change the drive while keeping their combined gain "
                             "steady, until either control reaches its limit.";
const char* const loadPreset = "Load a ORLENTA user preset.";
const char* const savePreset = "Save the complete current plug-in state as a user preset.";
// Starting text only, paired with the INIT caption that the constructor puts in the same label.
const char* const presetName = "Current user preset: Init";
} // namespace Tips

// Ties each control to its parameter; the attachment is kept in the given member.
template <typename Attachment, typename Control>
struct Binding
{
    // Refers to one of the editor's own attachment members. A binding owns nothing and is needed
    // only while attach runs; the attachment it creates lives on in the editor.
    std::unique_ptr<Attachment>& attachment;
    // Must be an id present in the parameter tree. JUCE asserts on an unknown id and makes no
    // connection, so the control would move without changing a parameter.
    const char* parameterId;
    Control& control;
};

// Callers write out both template arguments, because nested braces give the compiler nothing to
// deduce them from. Control may be a base class: the three TextButtons are passed as juce::Button.
template <typename Attachment, typename Control>
void attach (juce::AudioProcessorValueTreeState& state, std::initializer_list<Binding<Attachment, Control>> bindings)
{
    // The binding is const, yet the assignment works because its member is a reference to the
    // editor's pointer. Building the attachment also copies the parameter's current value into the
    // control at once, so the control must be ready for it by now.
    for (const auto& binding : bindings)
        binding.attachment = std::make_unique<Attachment> (state, binding.parameterId, binding.control);
}
} // namespace

// The feed must outlive the editor, since it is held by reference and also handed to the spectrum
// and the band meter. In this class processor means that feed, hiding the JUCE base member of the
// same name.
TessaryAudioProcessorEditor::TessaryAudioProcessorEditor (EditorFeed& p)
    : AudioProcessorEditor (&p.getProcessor())
    , processor (p)
    , lookAndFeel (std::make_unique<LentraLookAndFeel>())
    , spectrum (p)
    , bandMeter (p)
{
    auto& state = processor.getParameterTree();

    // JUCE keeps only a pointer to the look, not a copy. Children without a look of their own,
    // such as the labels, find this one through their parent.
    setLookAndFeel (lookAndFeel.get());
    addAndMakeVisible (spectrum);
    addAndMakeVisible (bandMeter);

    // The boxes show the editor's own short forms; item i stands for choice i.
    modeBox.addItemList ({ "transparent", "punchy", "loud", "aggressive" }, 1);
    detectorModeBox.addItemList ({ "instrument", "mix bus" }, 1);
    detectorTypeBox.addItemList ({ "peak", "RMS", "loud" }, 1);
    oversamplingBox.addItemList ({ "2x", "4x" }, 1);
    gainCompBox.addItemList ({ "down comp", "up comp", "both" }, 1);

    // The attachment follows the toggle state. Without this setting a click would leave that state
    // as it was, and the parameter would not change.
    processButton.setClickingTogglesState (true);
    processButton.setButtonText ("ON");
    autoGainButton.setClickingTogglesState (true);
    autoGainButton.setButtonText ("AUTO GAIN");
    gainLinkButton.setClickingTogglesState (true);
    gainLinkButton.setButtonText ("IN/OUT LINK");
    loadPresetButton.setButtonText ("LOAD");
    savePresetButton.setButtonText ("SAVE");

    setStyle (processButton, "led");
    setStyle (autoGainButton, "pill");
    setStyle (gainLinkButton, "pill");
    setStyle (loadPresetButton, "text");
    setStyle (savePresetButton, "text");

    for (auto* box : { &modeBox, &detectorModeBox, &detectorTypeBox, &oversamplingBox, &gainCompBox })
        box->setJustificationType (juce::Justification::centred);

    // The element type is spelled out because pointers to combo boxes and text buttons have no
    // common type the compiler would deduce. The loop over the boxes alone needs no such help.
    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &modeBox, &detectorModeBox, &detectorTypeBox, &oversamplingBox, &gainCompBox, &processButton,
             &autoGainButton, &gainLinkButton, &loadPresetButton, &savePresetButton })
    {
        addAndMakeVisible (*control);
        // A control given its own look here or in the slider loop below must also be in the
        // destructor's list, which sets it back to null.
        control->setLookAndFeel (lookAndFeel.get());
    }

    // The boxes must be filled by now, because JUCE's attachment finds the item by spreading the
    // normalised value over the number of items. With four modes, a stored 2/3 gives 2/3 x 3 = 2,
    // the third item, "loud"; an empty box would have nothing to select.
    attach<ComboBoxAttachment, juce::ComboBox> (
        state, { { modeAttachment, ParameterIds::mode, modeBox },
                 { detectorModeAttachment, ParameterIds::detectorMode, detectorModeBox },
                 { detectorTypeAttachment, ParameterIds::detectorType, detectorTypeBox },
                 { oversamplingAttachment, ParameterIds::oversampling, oversamplingBox },
                 { gainCompAttachment, ParameterIds::gainCompMode, gainCompBox } });
    gainCompBox.setTooltip (Tips::gainComp);

    attach<ButtonAttachment, juce::Button> (state,
                                            { { processAttachment, ParameterIds::process, processButton },
                                              { autoGainAttachment, ParameterIds::autoGain, autoGainButton },
                                              { gainLinkAttachment, ParameterIds::inputOutputLink, gainLinkButton } });

    // The attachments have already set the toggle states, before these handlers existed. Each text
    // is therefore brought up to date once by a direct call, and by the handler from then on.
    processButton.onClick = [this] { updateProcessButtonText(); };
    updateProcessButtonText();
    autoGainButton.onClick = [this] { updateAutoGainButtonText(); };
    updateAutoGainButtonText();
    gainLinkButton.onClick = [this] { updateGainLinkButtonText(); };
    gainLinkButton.setTooltip (Tips::gainLink);
    updateGainLinkButtonText();

    loadPresetButton.onClick = [this] { handlePresetLoadRequested(); };
    savePresetButton.onClick = [this] { handlePresetSaveRequested(); };
    loadPresetButton.setTooltip (Tips::loadPreset);
    savePresetButton.setTooltip (Tips::savePreset);

    // After the attachment, so the first tooltip matches the stored detector type.
    detectorTypeBox.onChange = [this] { updateDetectorTypeTooltip(); };
    // The attachment made its first selection before onChange was set, so that change did not
    // reach the handler. This call makes up for it.
    updateDetectorTypeTooltip();

    const std::array<juce::Slider*, 7> sliders { &inputSlider,  &adaptSlider, &stereoLinkSlider, &ffFbBlendSlider,
                                                 &warmthSlider, &colorSlider, &outputSlider };

    for (auto* slider : sliders)
        setUpSlider (*slider);

    for (auto* slider : sliders)
        addAndMakeVisible (*slider);

    for (auto* slider : sliders)
        slider->setLookAndFeel (lookAndFeel.get());

    // Each attachment gives its slider the parameter's range and current value. That is why the
    // reset values and the value callbacks are set only after this point.
    attach<SliderAttachment, juce::Slider> (state,
                                            { { inputAttachment, ParameterIds::input, inputSlider },
                                              { adaptAttachment, ParameterIds::adapt, adaptSlider },
                                              { stereoLinkAttachment, ParameterIds::stereoLink, stereoLinkSlider },
                                              { ffFbBlendAttachment, ParameterIds::ffFbBlend, ffFbBlendSlider },
                                              { warmthAttachment, ParameterIds::warmth, warmthSlider },
                                              { colorAttachment, ParameterIds::color, colorSlider },
                                              { outputAttachment, ParameterIds::output, outputSlider } });

    // Double-click, or a click with Alt held, returns a knob to its parameter's default.
    const auto resetTo = [] (juce::Slider& slider, double value) {
        // The attachment sets a double-click value of its own, so this call has to come later to
        // take effect. The value is in the slider's own units, not normalised: 65.0 means 65%, not
        // 0.65.
        slider.setDoubleClickReturnValue (true, value, juce::ModifierKeys::altModifier);
    };
    resetTo (inputSlider, 0.0);
    resetTo (adaptSlider, 65.0);
    resetTo (stereoLinkSlider, 100.0);
    resetTo (ffFbBlendSlider, 0.0);
    resetTo (warmthSlider, 0.0);
    resetTo (colorSlider, 30.0);
    resetTo (outputSlider, 0.0);

    inputSlider.setTooltip (Tips::input);
    adaptSlider.setTooltip (Tips::adapt);
    stereoLinkSlider.setTooltip (Tips::stereoLink);
    ffFbBlendSlider.setTooltip (Tips::ffFbBlend);
    warmthSlider.setTooltip (Tips::warmth);
    colorSlider.setTooltip (Tips::color);
    outputSlider.setTooltip (Tips::output);

    modeBox.setTooltip (Tips::mode);
    detectorModeBox.setTooltip (Tips::detector);
    oversamplingBox.setTooltip (Tips::oversampling);

    // Hovering a caption explains the control it names.
    modeLabel.setTooltip (modeBox.getTooltip());
    // Each caption takes a copy of its control's text as it is now, so the control's tooltip must
    // be set first. A later change to that tooltip does not reach the caption by itself.
    detectorModeLabel.setTooltip (detectorModeBox.getTooltip());
    gainCompLabel.setTooltip (gainCompBox.getTooltip());
    oversamplingLabel.setTooltip (oversamplingBox.getTooltip());
    inputLabel.setTooltip (inputSlider.getTooltip());
    adaptLabel.setTooltip (adaptSlider.getTooltip());
    stereoLinkLabel.setTooltip (stereoLinkSlider.getTooltip());
    ffFbBlendLabel.setTooltip (ffFbBlendSlider.getTooltip());
    warmthLabel.setTooltip (warmthSlider.getTooltip());
    colorLabel.setTooltip (colorSlider.getTooltip());
    outputLabel.setTooltip (outputSlider.getTooltip());

    // The argument tells the shared methods which knob the user moved: true for INPUT, false for
    // OUTPUT. These callbacks are set after the attachments so that loading the stored values does
    // not count as a move that the partner should follow.
    inputSlider.onDragStart = [this] { beginGainLinkDrag (true); };
    inputSlider.onValueChange = [this] { followLinkedPartner (true); };
    inputSlider.onDragEnd = [this] { endGainLinkGesture(); };
    outputSlider.onDragStart = [this] { beginGainLinkDrag (false); };
    outputSlider.onValueChange = [this] { followLinkedPartner (false); };
    outputSlider.onDragEnd = [this] { endGainLinkGesture(); };
    // The detent is applied both during movement and at the end of a drag; the flag is true only
    // for the release.
    ffFbBlendSlider.onValueChange = [this] { applyBlendDetent (false); };
    ffFbBlendSlider.onDragEnd = [this] { applyBlendDetent (true); };

    attachLabel (modeLabel, "mode", LabelStyle::selector);
    attachLabel (detectorModeLabel, "detector", LabelStyle::selector);
    attachLabel (detectorTypeLabel, "det. type", LabelStyle::selector);
    attachLabel (gainCompLabel, "gain comp", LabelStyle::selector);
    attachLabel (oversamplingLabel, "OVERSAMPLING", LabelStyle::header);
    attachLabel (inputLabel, "INPUT", LabelStyle::knob);
    attachLabel (adaptLabel, "ADAPT", LabelStyle::knob);
    attachLabel (stereoLinkLabel, "STEREO LINK", LabelStyle::knob);
    attachLabel (ffFbBlendLabel, "FF/FB BLEND", LabelStyle::knob);
    attachLabel (warmthLabel, "WARMTH", LabelStyle::knob);
    attachLabel (colorLabel, "COLOR", LabelStyle::knob);
    attachLabel (outputLabel, "OUTPUT", LabelStyle::knob);
    attachLabel (presetNameLabel, "INIT", LabelStyle::header);

    // These settings replace the font and colour that attachLabel chose for a header, so they must
    // follow that call. The size goes from 14 to 17 and the colour from muted to primary.
    presetNameLabel.setFont (uiFont (17.0f, FontRole::body, 0.04f));
    presetNameLabel.setJustificationType (juce::Justification::centred);
    presetNameLabel.setColour (juce::Label::textColourId, palette::textPrimary);
    presetNameLabel.setTooltip (Tips::presetName);

    // Replaces the centring that attachLabel gives each label it handles.
    oversamplingLabel.setJustificationType (juce::Justification::centredRight);

    // Changing the size calls resized() straight away, so the controls and labels are set up and
    // added before this. The default of 1020 x 640 lies above the 900 x 520 minimum set below.
    setSize (defaultWidth, defaultHeight);
    // The host may resize the window, but no drag corner is added inside it.
    setResizable (true, false);
    getConstrainer()->setMinimumSize (minimumWidth, minimumHeight);

    // Asks for a timerCallback every 100 ms, about ten a second, on the message thread.
    startTimer (100);
}

TessaryAudioProcessorEditor::~TessaryAudioProcessorEditor()
{
    // The Timer base would stop by itself only after the editor's members are gone, so it is
    // stopped here while they still exist.
    stopTimer();

    // A host must never be left with a gesture that was opened but not closed. A knob drag
    // cut short by closing the window is finished as a mouse-up would finish it, so the
    // knob's attachment closes its gesture too (and the linked partner's goes with it).
    const auto now = juce::Time::getCurrentTime();

    // JUCE reports -1 when no thumb is held, so idle knobs are skipped. This has to happen in the
    // destructor body: members are destroyed after it ends, so the attachments and the drag-end
    // callbacks can still respond.
    for (auto* slider : { &inputSlider, &adaptSlider, &stereoLinkSlider, &ffFbBlendSlider, &warmthSlider, &colorSlider,
                          &outputSlider })
        if (slider->getThumbBeingDragged() >= 0)
            slider->mouseUp ({ juce::Desktop::getInstance().getMainMouseSource(),
                               {},
                               {},
                               juce::MouseInputSource::defaultPressure,
                               0.0f,
                               0.0f,
                               0.0f,
                               0.0f,
                               slider,
                               slider,
                               now,
                               {},
                               now,
                               1,
                               true });

    // Runs whether or not a knob was held. If the loop above ended an INPUT or OUTPUT drag, its
    // onDragEnd has already made this call, so endGainLinkGesture must accept being called twice
    // in a row.
    endGainLinkGesture();

    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &modeBox, &detectorModeBox, &detectorTypeBox, &oversamplingBox, &gainCompBox, &processButton,
             &autoGainButton, &gainLinkButton, &loadPresetButton, &savePresetButton, &inputSlider, &adaptSlider,
             &stereoLinkSlider, &ffFbBlendSlider, &warmthSlider, &colorSlider, &outputSlider })
        control->setLookAndFeel (nullptr);

    // The editor's own base class is destroyed after its members, so it would otherwise still
    // refer to the look when that is freed.
    setLookAndFeel (nullptr);
}

// Styles the label and adds it to the window. It does not tie the label to a control or give it a
// position.
void TessaryAudioProcessorEditor::attachLabel (juce::Label& label, const juce::String& text, LabelStyle style)
{
    label.setJustificationType (juce::Justification::centred);
    label.setBorderSize (juce::BorderSize<int> (0));
    // The style decides the case, whatever the caller wrote: "det. type" as a selector stays lower
    // case, while a knob or header text is forced to capitals.
    label.setText (style == LabelStyle::selector ? text.toLowerCase() : text.toUpperCase(), juce::dontSendNotification);

    // There is no default case, so a new LabelStyle needs its own entry here or its labels keep
    // JUCE's standard font and colour.
    switch (style)
    {
        case LabelStyle::selector:
            label.setFont (uiFont (16.0f, FontRole::body, 0.0f));
            label.setColour (juce::Label::textColourId, palette::accent);
            break;
        case LabelStyle::knob:
            label.setFont (uiFont (17.0f, FontRole::label, 0.03f));
            label.setColour (juce::Label::textColourId, palette::textMuted);
            break;
        case LabelStyle::header:
            label.setFont (uiFont (14.0f, FontRole::label, 0.1f));
            label.setColour (juce::Label::textColourId, palette::textMuted);
            break;
    }

    addAndMakeVisible (label);
}

void TessaryAudioProcessorEditor::setUpSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // With no text box, a knob cannot be typed into and shows no number at rest.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The value appears in a bubble during a drag, not on hover. Passing the editor as parent
    // makes the bubble a child of this window instead of a separate desktop window.
    slider.setPopupDisplayEnabled (true, false, this, 2000);
}
