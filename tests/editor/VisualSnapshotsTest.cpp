/*
 * Builds each piece of the interface in a fixed state, draws it and writes the picture to disk.
 * The spectrum and editor tests push the same synthetic signals into the processor's analysers,
 * stop the component timers and then tick by hand; the meter test sets its shown values directly.
 * Components go through writeBothScales, while the menu test paints with the look and feel alone
 * and writes its own files. The assertions cover image size and file writing only, so a wrong
 * colour or layout still passes and has to be seen by eye.
 */
#include "PluginProcessor.h"
#include "VisualComponentsTestAccess.h"
#include "editor/LentraLookAndFeel.h"
#include "helpers/ImageHelpers.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

// Renders the visual components (and the whole editor) to PNG files at 1x and 2x so a
// person can look at them: <build>/snapshots, or $ORLENTA_SNAPSHOT_DIR. The pictures are
// deterministic: fixed signals, fixed seeds, no timers.

using Access = VisualComponentsTestAccess;

namespace
{
void writeBothScales (juce::Component& component, const juce::String& name)
{
    const auto directory = ImageHelpers::snapshotDirectory();

    for (auto scale : { 1, 2 })
    {
        const auto image = ImageHelpers::renderComponent (component, (float) scale);
        EXPECT_EQ (image.getWidth(), component.getWidth() * scale);
        const auto file = directory.getChildFile (name + "@" + juce::String (scale) + "x.png");
        EXPECT_TRUE (ImageHelpers::writePng (image, file)) << file.getFullPathName();
        EXPECT_GT (file.getSize(), 1000);
    }
}

// A programme-like test signal: seeded noise tilted towards the bass, plus a few partials.
juce::AudioBuffer<float> musicLikeSignal (float gain, float bassWeight)
{
    constexpr int length = 8192;
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> buffer (1, length);
    // The seed is the same on each call, so two signals share their noise sample for sample and
    // differ only through gain and bassWeight.
    juce::Random random (1234);
    float low = 0.0f, lower = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const auto white = random.nextFloat() * 2.0f - 1.0f;
        // Two one-pole low-passes on the same noise, with corners near 390 Hz and 77 Hz at this
        // rate.
        low += 0.05f * (white - low);
        lower += 0.01f * (white - lower);
        const auto t = (double) i / rate;
        const auto partials = 0.30 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                              + 0.12 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)
                              + 0.05 * std::sin (juce::MathConstants<double>::twoPi * 2637.0 * t);
        // gain scales the whole sum, bassWeight only the slowest noise. From (0.5, 1.0) to (0.42,
        // 0.45) everything drops by about 1.5 dB, and the bass noise by a further 6.9 dB.
        buffer.setSample (0, i, gain * (0.05f * white + 0.6f * low + bassWeight * 3.0f * lower + (float) partials));
    }

    return buffer;
}

juce::MouseEvent mouseAt (juce::Component& component, float x)
{
    const auto now = juce::Time::getCurrentTime();
    // The mouse-down position equals the current one and no button is flagged. Even when this
    // event is passed to mouseDrag its drag offset is zero, so only the absolute x tells the
    // component where the pointer is.
    return { juce::Desktop::getInstance().getMainMouseSource(),
             { x, 120.0f },
             {},
             juce::MouseInputSource::defaultPressure,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &component,
             &component,
             now,
             { x, 120.0f },
             now,
             1,
             false };
}

// A panel of every button look, knob states and a selector, as the editor arranges them.
struct ControlSheet : juce::Component
{
    ControlSheet()
    {
        setLookAndFeel (&lookAndFeel);
        // Paired with the buttons by index: a further button needs an entry in both arrays and
        // bounds in resized().
        const char* styles[] = { "led", "led", "pill", "pill", "text", "primary", "" };
        const char* texts[] = { "ON", "ON", "AUTO GAIN", "IN/OUT LINK", "LOAD", "SAVE PRESET", "Cancel" };

        for (size_t i = 0; i < std::size (buttons); ++i)
        {
            setStyle (buttons[i], styles[i]);
            buttons[i].setButtonText (texts[i]);
            addAndMakeVisible (buttons[i]);
        }

        // One of the two "led" and one of the two "pill" buttons is on, so both states appear side
        // by side.
        buttons[0].setToggleState (true, juce::dontSendNotification);
        buttons[2].setToggleState (true, juce::dontSendNotification);

        const std::pair<double, double> ranges[] = { { 0, 100 }, { -24, 24 }, { -24, 24 }, { -100, 100 }, { 0, 100 } };
        const double values[] = { 65, 0, 6, -40, 30 };

        for (size_t i = 0; i < std::size (knobs); ++i)
        {
            knobs[i].setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            knobs[i].setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            // The range must come before the value, because setValue clamps: within the slider's
            // default 0 to 10, the first knob's 65 would end up as 10.
            knobs[i].setRange (ranges[i].first, ranges[i].second);
            knobs[i].setValue (values[i], juce::dontSendNotification);
            addAndMakeVisible (knobs[i]);
        }

        knobs[4].setEnabled (false);
        // Item ids count from 1, since 0 means no selection in a ComboBox; id 2 is therefore
        // "punchy".
        combo.addItemList ({ "transparent", "punchy", "loud", "aggressive" }, 1);
        combo.setSelectedId (2, juce::dontSendNotification);
        combo.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (combo);
        // Triggers resized(), which places the children.
        setSize (620, 230);
    }

    // The base class outlives the lookAndFeel member, so the pointer has to be cleared before that
    // member is destroyed.
    ~ControlSheet() override { setLookAndFeel (nullptr); }

    void resized() override
    {
        buttons[0].setBounds (20, 20, 26, 26);
        buttons[1].setBounds (60, 20, 26, 26);
        buttons[2].setBounds (100, 20, 120, 28);
        buttons[3].setBounds (230, 20, 130, 28);
        buttons[4].setBounds (370, 20, 60, 28);
        buttons[5].setBounds (440, 20, 110, 28);
        buttons[6].setBounds (560, 20, 50, 28);

        for (int i = 0; i < 5; ++i)
            knobs[i].setBounds (20 + i * 95, 70, 84, 84);

        combo.setBounds (20, 180, 150, 28);
    }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (
            juce::ColourGradient (palette::deckTop, 0.0f, 0.0f, palette::deckBottom, 0.0f, (float) getHeight(), false));
        g.fillAll();
        g.setColour (palette::cellTop);
        // Leaves a margin of 8 around the selector, which spans x 20 to 170 and y 180 to 208.
        g.fillRoundedRectangle (12.0f, 172.0f, 166.0f, 44.0f, 8.0f);
    }

    // Declared before the controls, so it is destroyed after them.
    LentraLookAndFeel lookAndFeel;
    juce::TextButton buttons[7];
    juce::Slider knobs[5];
    juce::ComboBox combo;
};
} // namespace

TEST (EditorSnapshots, SpectrumWithProgrammeAndDraggedDivider)
{
    TessaryAudioProcessor processor;
    SpectrumBandComponent spectrum (processor);
    Access::stopTimer (spectrum);
    spectrum.setBounds (0, 0, 700, 330);

    // Set by hand because this test never prepares the processor for playback.
    processor.analysisSampleRate = 48000.0;
    processor.inputAnalyzer.pushBlock (musicLikeSignal (0.5f, 1.0f));
    processor.outputAnalyzer.pushBlock (musicLikeSignal (0.42f, 0.45f));

    for (int i = 0; i < 60; ++i)
        Access::tick (spectrum);

    writeBothScales (spectrum, "spectrum");

    // Grab the mid/high divider and pull it down to about 2.5 kHz; the readout shows.
    ImageHelpers::renderComponent (spectrum);
    const auto plot = Access::plotArea (spectrum);
    const auto xAt = [&] (double hz) {
        // Three decades from 20 Hz to 20 kHz, bent by the exponent: 3000 Hz lies at 0.788 of the
        // plot width and 2500 Hz at 0.767. This has to agree with the component's own scale, or
        // the press misses the divider. Frequencies below 20 Hz would give NaN.
        return plot.getX() + plot.getWidth() * (float) std::pow (std::log10 (hz / 20.0) / 3.0, 1.0 / 1.35);
    };
    spectrum.mouseDown (mouseAt (spectrum, xAt (3000.0)));
    spectrum.mouseDrag (mouseAt (spectrum, xAt (2500.0)));
    // Has to be written before mouseUp, while the drag is still in progress.
    writeBothScales (spectrum, "spectrum-dragging");
    spectrum.mouseUp (mouseAt (spectrum, xAt (2500.0)));
}

TEST (EditorSnapshots, BandMetersWithTypicalValues)
{
    TessaryAudioProcessor processor;
    BandDynamicsMeterComponent meter (processor);
    Access::stopTimer (meter);
    meter.setBounds (0, 0, 240, 330);
    // Written straight into the shown values; with the timer stopped, no callback comes between
    // this and the rendering.
    meter.shownReductionDb = { 3.2f, 7.5f, 14.0f };
    meter.shownUpwardDb = { 0.8f, 0.0f, 2.4f };
    writeBothScales (meter, "meters");
}

TEST (EditorSnapshots, ControlSheet)
{
    ControlSheet sheet;
    writeBothScales (sheet, "controls");
}

TEST (EditorSnapshots, MenuTooltipAndBubble)
{
    // Drawn straight through the look and feel, as the framework would inside its windows.
    LentraLookAndFeel lookAndFeel;
    const juce::String tip = "MODE: Chooses the dynamics character. Transparent gives gentle control; Punchy shapes "
                             "attack; Loud gives denser compression; Aggressive applies the strongest control.";
    // Only the size is used further on; the position is replaced by the origin set below.
    const auto tipBounds = lookAndFeel.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 1000, 1000 });

    for (auto scale : { 1, 2 })
    {
        const auto image = ImageHelpers::renderDrawing (560 * scale, 250 * scale, [&] (juce::Graphics& g) {
            // Everything after this is in 1x coordinates, while the image itself has 560 by 250
            // pixels times the scale.
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            g.fillAll (palette::frame);

            {
                // Restores origin and clip at the end of the block. Otherwise the next setOrigin
                // (240, 20) would add to this one and land at (260, 40).
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (20, 20);
                g.reduceClipRegion (0, 0, 190, 208); // each of these is a window of its own
                lookAndFeel.drawPopupMenuBackground (g, 190, 208);
                lookAndFeel.drawPopupMenuSectionHeader (g, { 4, 4, 182, 26 }, "Mode");
                const char* items[] = { "transparent", "punchy", "loud", "aggressive" };

                // Rows of 30 from y 30 to 150, where the separator starts. The flags make "punchy"
                // ticked, "loud" highlighted and "aggressive" disabled.
                for (int i = 0; i < 4; ++i)
                    lookAndFeel.drawPopupMenuItem (g, { 4, 30 + i * 30, 182, 30 }, false, i != 3, i == 2, i == 1, false,
                                                   items[i], {}, nullptr, nullptr);

                lookAndFeel.drawPopupMenuItem (g, { 4, 150, 182, 9 }, true, true, false, false, false, {}, {}, nullptr,
                                               nullptr);
                lookAndFeel.drawPopupMenuItem (g, { 4, 159, 182, 30 }, false, true, false, false, false,
                                               "Open user manual", {}, nullptr, nullptr);
            }

            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (240, 20);
                g.reduceClipRegion (tipBounds.withZeroOrigin());
                lookAndFeel.drawTooltip (g, tip, tipBounds.getWidth(), tipBounds.getHeight());
            }

            {
                juce::Graphics::ScopedSaveState state (g);
                juce::BubbleMessageComponent bubble;
                juce::Slider slider;
                g.setOrigin (300, 150);
                g.setFont (lookAndFeel.getSliderPopupFont (slider));
                const juce::Rectangle<float> body { 0.0f, 0.0f, 86.0f, 30.0f };
                // The tip is centred under the body (43 is half of 86) and 10 below its lower
                // edge.
                lookAndFeel.drawBubble (g, bubble, { 43.0f, 40.0f }, body);
                g.setColour (palette::onAccent);
                g.drawText ("+3.5 dB", body, juce::Justification::centred, false);
            }
        });

        const auto file = ImageHelpers::snapshotDirectory().getChildFile ("menus@" + juce::String (scale) + "x.png");
        EXPECT_TRUE (ImageHelpers::writePng (image, file));
    }
}

TEST (EditorSnapshots, WholeEditor)
{
    TessaryAudioProcessor processor;
    // Declared after the processor, so the editor is destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);

    // The same programme as the spectrum snapshot, and meters mid-way through a phrase.
    processor.analysisSampleRate = 48000.0;
    processor.inputAnalyzer.pushBlock (musicLikeSignal (0.5f, 1.0f));
    processor.outputAnalyzer.pushBlock (musicLikeSignal (0.42f, 0.45f));
    const float reductions[] = { 4.1f, 2.6f, 6.3f }, upwards[] = { 0.0f, 1.2f, 0.4f };

    for (size_t band = 0; band < 3; ++band)
    {
        // Stored before the loop below ticks the meter.
        processor.bandGainReductionDb[band] = reductions[band];
        processor.bandUpwardGainDb[band] = upwards[band];
    }

    // Looks at direct children only: a spectrum or meter nested deeper would be neither stopped
    // nor ticked.
    for (auto* child : editor->getChildren())
    {
        if (auto* spectrum = dynamic_cast<SpectrumBandComponent*> (child))
        {
            Access::stopTimer (*spectrum);

            for (int i = 0; i < 60; ++i)
                Access::tick (*spectrum);
        }
        else if (auto* meter = dynamic_cast<BandDynamicsMeterComponent*> (child))
        {
            Access::stopTimer (*meter);
            // A single tick, against sixty for the spectrum, keeps the meters at their first step.
            Access::tick (*meter);
        }
    }

    writeBothScales (*editor, "editor");
}
