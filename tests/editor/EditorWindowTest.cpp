/*
 * Checks a newly built editor without putting it on screen: texts, tooltips, fonts, stacking order
 * and resize limits, then the painted artwork and the image cache behind it. The artwork tests
 * draw the background alone through renderArtwork and probe single pixels or count those near a
 * palette colour, at positions that follow from the layout. The cache test calls paint directly
 * instead, since that is what fills the cache. The last test stages signal and meter data by hand
 * and writes screenshots of the whole window.
 */
#include "EditorTestAccess.h"
#include "VisualComponentsTestAccess.h"
#include "helpers/ImageHelpers.h"

#include <gtest/gtest.h>

// The window as it opens: controls, captions, tooltips, sizes, and the artwork behind them
// with its image cache.

using Access = EditorTestAccess;
using ImageHelpers::channelDistance;

namespace
{
// The box and its caption are both compared with this one text, so they have to agree with each
// other as well as with the wording.
const juce::String rmsTip = "DET. TYPE - RMS: Follows average signal energy for smoother compression with less "
                            "emphasis on brief peaks.";

// The editor refers to the processor, so the processor is declared first and destroyed last. No
// test using this fixture runs the message loop, so the editor's running timer does not get to
// call back during a test.
struct EditorWindow : ::testing::Test
{
    TessaryAudioProcessor processor;
    TessaryAudioProcessorEditor editor { processor };
    Access::Parts parts = Access::parts (editor);
};

// Renders only the static artwork.
juce::Image renderArtwork (const TessaryAudioProcessorEditor& editor, int scale = 1)
{
    // The image grows by the same factor as the drawing, so callers find editor position (x, y) at
    // (x * scale, y * scale). Child components are not drawn, and the artwork stays visible even
    // where a control would cover it. The editor's image cache is bypassed too.
    return ImageHelpers::renderDrawing (editor.getWidth() * scale, editor.getHeight() * scale, [&] (juce::Graphics& g) {
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        Access::paintStaticBackground (editor, g);
    });
}
} // namespace

// Nothing is set and no messages are processed here, so the texts and states must be in place when
// the constructor returns.
TEST_F (EditorWindow, OpensShowingTheDefaultParameters)
{
    EXPECT_EQ (parts.modeBox.getText(), "transparent");
    EXPECT_EQ (parts.detectorModeBox.getText(), "instrument");
    EXPECT_EQ (parts.detectorTypeBox.getText(), "RMS");
    EXPECT_EQ (parts.oversamplingBox.getText(), "2x");
    EXPECT_EQ (parts.gainCompBox.getText(), "both");

    EXPECT_EQ (parts.processButton.getButtonText(), "ON");
    EXPECT_EQ (parts.processButton.getTooltip(), "PROCESS: ON. Click to hear the latency-aligned dry signal.");
    EXPECT_TRUE (parts.autoGainButton.getToggleState());
    EXPECT_TRUE (parts.autoGainButton.getTooltip().startsWith ("AUTO GAIN: ON. Automatically matches"));
    EXPECT_FALSE (parts.gainLinkButton.getToggleState());
    EXPECT_EQ (parts.gainLinkButton.getButtonText(), "IN/OUT LINK");

    EXPECT_EQ (parts.detectorTypeBox.getTooltip(), rmsTip);
    // A caption carries the same tooltip as its control, so hovering over either one explains the
    // current choice.
    EXPECT_EQ (parts.detectorTypeLabel.getTooltip(), rmsTip);

    // The label shows the name in capitals, while the tooltip keeps its spelling.
    EXPECT_EQ (parts.presetNameLabel.getText(), "INIT");
    EXPECT_EQ (parts.presetNameLabel.getTooltip(), "Current user preset: Init");

    // The item lists match the parameters' choices one to one.
    EXPECT_EQ (parts.modeBox.getNumItems(), 4);
    EXPECT_EQ (parts.detectorModeBox.getNumItems(), 2);
    EXPECT_EQ (parts.detectorTypeBox.getNumItems(), 3);
    EXPECT_EQ (parts.oversamplingBox.getNumItems(), 2);
    EXPECT_EQ (parts.gainCompBox.getNumItems(), 3);
    // Item indices count from 0, unlike combo box item ids, so 2 is the last of the three entries.
    EXPECT_EQ (parts.detectorTypeBox.getItemText (2), "loud");
    EXPECT_EQ (parts.gainCompBox.getItemText (0), "down comp");
}

TEST_F (EditorWindow, CaptionsReadAsDesignedAndExplainTheirControls)
{
    // One row per caption. The control is held as a tooltip client because combo boxes and sliders
    // share that base class; it is null for the preset name, which describes no other control and
    // has a tooltip of its own.
    struct Caption
    {
        juce::Label& label;
        const char* text;
        juce::Justification justification;
        juce::SettableTooltipClient* control;
        float height;
        const char* family;
        juce::Colour colour;
    };

    const auto centred = juce::Justification (juce::Justification::centred);
    const Caption captions[] = {
        { parts.modeLabel, "mode", centred, &parts.modeBox, 16.0f, "Nunito", palette::accent },
        { parts.detectorModeLabel, "detector", centred, &parts.detectorModeBox, 16.0f, "Nunito", palette::accent },
        { parts.detectorTypeLabel, "det. type", centred, &parts.detectorTypeBox, 16.0f, "Nunito", palette::accent },
        { parts.gainCompLabel, "gain comp", centred, &parts.gainCompBox, 16.0f, "Nunito", palette::accent },
        { parts.inputLabel, "INPUT", centred, &parts.inputSlider, 17.0f, "Barlow", palette::textMuted },
        { parts.adaptLabel, "ADAPT", centred, &parts.adaptSlider, 17.0f, "Barlow", palette::textMuted },
        { parts.stereoLinkLabel, "STEREO LINK", centred, &parts.stereoLinkSlider, 17.0f, "Barlow", palette::textMuted },
        { parts.ffFbBlendLabel, "FF/FB BLEND", centred, &parts.ffFbBlendSlider, 17.0f, "Barlow", palette::textMuted },
        { parts.warmthLabel, "WARMTH", centred, &parts.warmthSlider, 17.0f, "Barlow", palette::textMuted },
        { parts.colorLabel, "COLOR", centred, &parts.colorSlider, 17.0f, "Barlow", palette::textMuted },
        { parts.outputLabel, "OUTPUT", centred, &parts.outputSlider, 17.0f, "Barlow", palette::textMuted },
        { parts.oversamplingLabel, "OVERSAMPLING", juce::Justification::centredRight, &parts.oversamplingBox, 14.0f,
          "Barlow", palette::textMuted },
        { parts.presetNameLabel, "INIT", centred, nullptr, 17.0f, "Nunito", palette::textPrimary },
    };

    for (const auto& c : captions)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.label.getText(), c.text);
        EXPECT_EQ (c.label.getJustificationType().getFlags(), c.justification.getFlags());
        // A label has a border by default, which would take room from the text within the bounds
        // the layout gives it.
        EXPECT_EQ (c.label.getBorderSize(), juce::BorderSize<int> (0));
        EXPECT_FLOAT_EQ (c.label.getFont().getHeight(), c.height);
        // Only the start of the name is compared, so a typeface name with a weight after the
        // family still matches.
        EXPECT_TRUE (c.label.getFont().getTypefaceName().startsWith (c.family)) << c.label.getFont().getTypefaceName();
        EXPECT_EQ (c.label.findColour (juce::Label::textColourId), c.colour);

        if (c.control != nullptr)
        {
            // Checked first because two missing tooltips would be equal and pass the comparison
            // below.
            EXPECT_TRUE (c.control->getTooltip().isNotEmpty());
            EXPECT_EQ (c.label.getTooltip(), c.control->getTooltip());
        }
    }

    EXPECT_TRUE (parts.modeBox.getTooltip().startsWith ("MODE: Chooses the dynamics character."));
    EXPECT_TRUE (parts.outputSlider.getTooltip().endsWith ("Double-click to reset to 0 dB."));
    EXPECT_EQ (parts.loadPresetButton.getTooltip(), "Load a ORLENTA user preset.");
    EXPECT_EQ (parts.savePresetButton.getTooltip(), "Save the complete current plug-in state as a user preset.");
}

TEST_F (EditorWindow, ControlsAreSetUpAndStackedInOrder)
{
    // Back to front: the displays, then controls and captions; the hidden tooltip window
    // stays in front of them all, as it is always on top.
    const std::vector<juce::Component*> expectedOrder {
        &parts.spectrum,          &parts.bandMeter,         &parts.modeBox,          &parts.detectorModeBox,
        &parts.detectorTypeBox,   &parts.oversamplingBox,   &parts.gainCompBox,      &parts.processButton,
        &parts.autoGainButton,    &parts.gainLinkButton,    &parts.loadPresetButton, &parts.savePresetButton,
        &parts.inputSlider,       &parts.adaptSlider,       &parts.stereoLinkSlider, &parts.ffFbBlendSlider,
        &parts.warmthSlider,      &parts.colorSlider,       &parts.outputSlider,     &parts.modeLabel,
        &parts.detectorModeLabel, &parts.detectorTypeLabel, &parts.gainCompLabel,    &parts.oversamplingLabel,
        &parts.inputLabel,        &parts.adaptLabel,        &parts.stereoLinkLabel,  &parts.ffFbBlendLabel,
        &parts.warmthLabel,       &parts.colorLabel,        &parts.outputLabel,      &parts.presetNameLabel,
        &parts.tooltipWindow
    };
    // The 33 entries are the 32 visible children plus the tooltip window. A new child has to be
    // entered here at its place in the stack.
    ASSERT_EQ (editor.getNumChildComponents(), (int) expectedOrder.size());

    // Child 0 is painted first and lies at the back.
    for (size_t i = 0; i < expectedOrder.size(); ++i)
        EXPECT_EQ (editor.getChildComponent ((int) i), expectedOrder[i]) << "child " << i;

    EXPECT_FALSE (parts.tooltipWindow.isVisible());
    EXPECT_TRUE (parts.tooltipWindow.isAlwaysOnTop());

    // Knobs: rotary drag, no text box, value bubble while dragging, reset to the default.
    const std::pair<juce::Slider*, double> knobs[] = {
        { &parts.inputSlider, 0.0 },     { &parts.adaptSlider, 65.0 }, { &parts.stereoLinkSlider, 100.0 },
        { &parts.ffFbBlendSlider, 0.0 }, { &parts.warmthSlider, 0.0 }, { &parts.colorSlider, 30.0 },
        { &parts.outputSlider, 0.0 }
    };

    for (const auto& [slider, resetValue] : knobs)
    {
        // The words before the tooltip's first colon name the knob in a failure message.
        SCOPED_TRACE (slider->getTooltip().upToFirstOccurrenceOf (":", false, false));
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_TRUE (slider->isDoubleClickReturnEnabled());
        // This is in the knob's own units, not a proportion of its travel, so ADAPT goes back to
        // 65 and not to 0.65.
        EXPECT_EQ (slider->getDoubleClickReturnValue(), resetValue);
        // Addresses are compared: a knob without a look of its own takes its parent's, so both
        // calls must return the same object.
        EXPECT_EQ (&slider->getLookAndFeel(), &editor.getLookAndFeel());
    }

    // The three switches toggle; LOAD and SAVE are plain buttons.
    const std::tuple<juce::TextButton*, bool, const char*> buttons[] = { { &parts.processButton, true, "led" },
                                                                         { &parts.autoGainButton, true, "pill" },
                                                                         { &parts.gainLinkButton, true, "pill" },
                                                                         { &parts.loadPresetButton, false, "text" },
                                                                         { &parts.savePresetButton, false, "text" } };

    for (const auto& [button, toggles, style] : buttons)
    {
        SCOPED_TRACE (style);
        EXPECT_EQ (button->getClickingTogglesState(), toggles);
        // The style is a named property on the button. A button without it yields an empty string
        // and fails here.
        EXPECT_EQ (button->getProperties()["lentraStyle"].toString(), style);
    }

    for (auto* box :
         { &parts.modeBox, &parts.detectorModeBox, &parts.detectorTypeBox, &parts.oversamplingBox, &parts.gainCompBox })
        EXPECT_EQ (box->getJustificationType().getFlags(), juce::Justification::centred);
}

TEST_F (EditorWindow, OpensAt1020By640AndResizesDownTo900By520)
{
    EXPECT_EQ (editor.getWidth(), 1020);
    EXPECT_EQ (editor.getHeight(), 640);
    EXPECT_TRUE (editor.isResizable());

    // The constrainer holds the limits for resizing the window; calling setSize on the editor does
    // not consult it, which is why other tests can use smaller sizes.
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 900);
    EXPECT_EQ (constrainer->getMinimumHeight(), 520);
    // Any limit this large is no limit in practice, so the test does not depend on the exact
    // maximum.
    EXPECT_GE (constrainer->getMaximumWidth(), 100000);
    EXPECT_GE (constrainer->getMaximumHeight(), 100000);
    // A ratio of 0 means that width and height can change independently.
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 0.0);

    // The host resizes the window; there is no corner handle of our own.
    for (auto* child : editor.getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr);

    // The constructor starts the timer, and 100 ms makes ten callbacks a second.
    EXPECT_TRUE (Access::isTimerRunning (editor));
    EXPECT_EQ (Access::timerInterval (editor), 100);
}

TEST_F (EditorWindow, BackgroundIsCachedPerSizeAndPixelScale)
{
    // The target only needs to be big enough to look at; the cache follows the transform.
    const auto paintAt = [&] (float scale) {
        // At 2x the whole window would need 2040 x 1280 pixels, but the target stops at 1100 x
        // 700. The rest is clipped, which does not matter because the cache is measured
        // separately.
        juce::Image target (juce::Image::ARGB, juce::jmin (juce::roundToInt ((float) editor.getWidth() * scale), 1100),
                            juce::jmin (juce::roundToInt ((float) editor.getHeight() * scale), 700), true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        // Calling paint directly draws the editor without its children, so the result can be
        // compared with the bare artwork.
        editor.paint (g);
        return target;
    };
    // The address of the pixel data tells whether the image was rendered again, which equal sizes
    // or colours could not show. The pointer does not keep the pixels alive, so use it for
    // comparison only.
    const auto cachePixels = [&] { return Access::backgroundCache (editor).getPixelData().get(); };

    EXPECT_TRUE (Access::backgroundCache (editor).isNull()); // nothing rendered before the first paint

    const auto cached = paintAt (1.0f);
    ASSERT_EQ (Access::backgroundCache (editor).getWidth(), 1020);
    ASSERT_EQ (Access::backgroundCache (editor).getHeight(), 640);
    const auto* rendered = cachePixels();

    // What the editor paints is the artwork itself.
    const auto direct = renderArtwork (editor);

    // The difference of 1 per channel leaves room for rounding when the cached image is drawn into
    // the target.
    for (const auto& point : { juce::Point<int> (3, 3), { 55, 30 }, { 125, 200 }, { 510, 600 }, { 20, 500 } })
        EXPECT_LE (channelDistance (cached.getPixelAt (point.x, point.y), direct.getPixelAt (point.x, point.y)), 1)
            << point.toString();

    // An ordinary repaint draws the same cached image again.
    paintAt (1.0f);
    EXPECT_EQ (cachePixels(), rendered);

    // A display with twice the pixel density gets a sharper cache...
    paintAt (2.0f);
    // The cache is held in device pixels: 1020 * 2 = 2040 and 640 * 2 = 1280.
    EXPECT_EQ (Access::backgroundCache (editor).getWidth(), 2040);
    EXPECT_EQ (Access::backgroundCache (editor).getHeight(), 1280);
    EXPECT_FLOAT_EQ (Access::backgroundCacheScale (editor), 2.0f);
    const auto* renderedSharp = cachePixels();
    paintAt (2.0f);
    EXPECT_EQ (cachePixels(), renderedSharp);

    // ...and a resize a new one.
    editor.setSize (1100, 700);
    // The resize itself drops the old image, before any new paint. The next paint then renders at
    // the new size, 1100 * 2 = 2200.
    EXPECT_TRUE (Access::backgroundCache (editor).isNull());
    paintAt (2.0f);
    EXPECT_EQ (Access::backgroundCache (editor).getWidth(), 2200);

    // Scales below 1 render at 1, above 4 at 4.
    paintAt (0.5f);
    // At a scale of 0.5 the cache is not halved to 550 but keeps one pixel per editor pixel.
    EXPECT_EQ (Access::backgroundCache (editor).getWidth(), 1100);
    EXPECT_FLOAT_EQ (Access::backgroundCacheScale (editor), 1.0f);
    editor.setSize (300, 200); // small, as a 4x cache of a whole window is costly to draw
    paintAt (5.0f);
    // 300 * 4 = 1200; following the requested scale of 5 would give 1500.
    EXPECT_EQ (Access::backgroundCache (editor).getWidth(), 1200);
    EXPECT_FLOAT_EQ (Access::backgroundCacheScale (editor), 4.0f);
}

TEST_F (EditorWindow, ArtworkFramesTheControls)
{
    // Rendered at the opening size of 1020 x 640, so the positions below are those of the default
    // layout.
    const auto image = renderArtwork (editor);
    // The tolerance applies to channelDistance and allows for slight blending. The points are
    // editor coordinates because the image is drawn at 1x.
    const auto near = [&] (juce::Point<int> p, juce::Colour c, int tolerance = 2) {
        return channelDistance (image.getPixelAt (p.x, p.y), c) <= tolerance;
    };

    EXPECT_TRUE (near ({ 3, 3 }, palette::frame));
    EXPECT_TRUE (near ({ 1016, 636 }, palette::frame));
    EXPECT_TRUE (near ({ 55, 30 }, palette::frameEdge));     // beside the PROCESS lamp (right 44 + 11)
    EXPECT_TRUE (near ({ 125, 200 }, palette::cellDivider)); // column edge, x = 13 + 112
    // The spectrum ends at 127 + 679 = 806 and the meter starts at 808, so columns 806 and 807
    // form the gap.
    EXPECT_TRUE (near ({ 806, 200 }, palette::cellDivider)); // between spectrum and meter
    // The first cell covers rows 59 to 145 and the second starts at 148, which leaves rows 146 and
    // 147 for the divider.
    EXPECT_TRUE (near ({ 60, 147 }, palette::cellDivider));  // above the second selector cell
    EXPECT_TRUE (near ({ 412, 30 }, palette::frameEdge));    // preset bar separator after LOAD
    // SAVE starts at x = 652, so this is the last pixel in front of it.
    EXPECT_TRUE (near ({ 651, 30 }, palette::frameEdge));    // and before SAVE

    // The logo, looked at in 2x: an accent dot above and below the middle line, broken by a
    // frame-coloured dot at the grid's centre (28, 28) on a 38-pixel square from (68, 11).
    const auto sharp = renderArtwork (editor, 2);
    // The logo is designed on a grid of 56 units, so one unit is about 0.68 pixels. The grid's
    // centre lies at 68 + 28 * u = 87 and 11 + 28 * u = 30, which is (174, 60) in the 2x image.
    const auto u = 38.0f / 56.0f;
    const auto logoColour = [&] (float a, float b) {
        const auto p = (juce::Point<float> (68.0f + a * u, 11.0f + b * u) * 2.0f).roundToInt();
        // The search covers 3 x 3 pixels because a rounded position can miss the middle of a small
        // dot. In 2x the three dots on the centre line lie at rows 55, 60 and 65, so their search
        // squares do not overlap.
        return ImageHelpers::brightestPixel (sharp, juce::Rectangle<int> (3, 3).withCentre (p));
    };
    EXPECT_LE (channelDistance (logoColour (28, 24), palette::accent), 8);
    EXPECT_LE (channelDistance (logoColour (28, 32), palette::accent), 8);
    EXPECT_LE (channelDistance (logoColour (28, 28), palette::frame), 8);
    EXPECT_LE (channelDistance (logoColour (16, 28), palette::textPrimary), 12);

    // The name: "ORLEN" in the primary text colour, "TA" in the accent, further right.
    const juce::Rectangle<int> title (118, 30, 212, 18);
    // The sums of x positions and the pixel counts give the mean position of each colour, which
    // shows the order of the two parts without knowing the letter shapes.
    float primaryX = 0, accentX = 0;
    int primaryCount = 0, accentCount = 0;

    for (int y = title.getY(); y < title.getBottom(); ++y)
        for (int x = title.getX(); x < title.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // The narrow tolerance counts the solid parts of the letters and leaves out most of
            // their blended edges.
            if (channelDistance (c, palette::textPrimary) <= 6)
            {
                primaryX += (float) x;
                ++primaryCount;
            }
            if (channelDistance (c, palette::accent) <= 6)
            {
                accentX += (float) x;
                ++accentCount;
            }
        }

    // These must stop the test on failure, because the counts are the divisors in the next check.
    ASSERT_GT (primaryCount, 40);
    ASSERT_GT (accentCount, 20);
    EXPECT_GT (accentX / (float) accentCount, primaryX / (float) primaryCount + 30.0f);

    // The maker's name sits in the deck's notch (392..628, from y 580), in the dim text colour.
    EXPECT_GT (ImageHelpers::countPixelsNear (image, { 392, 580, 236, 60 }, palette::textDim, 8), 30);
}

TEST_F (EditorWindow, SelectorIconsNeedTallCells)
{
    // Resizes the shared editor, then counts icon-coloured pixels in the first selector cell. The
    // layout is read after the resize, so the searched area follows the cell.
    const auto iconPixels = [&] (int height) {
        editor.setSize (1020, height);
        const auto cell = Access::layout (editor).selectorCells[0];
        const auto image = renderArtwork (editor);
        // Skips the caption's part of the cell and searches half a cell height from there. For a
        // 74-pixel cell at y = 59 that is 37 rows from y = 81.
        return ImageHelpers::countPixelsNear (image, cell.withTrimmedTop (22).withHeight (cell.getHeight() / 2),
                                              palette::accentMuted, 20);
    };

    EXPECT_GT (iconPixels (588), 20); // 74-pixel cells
    EXPECT_EQ (iconPixels (587), 0);  // 73-pixel cells
    // Growing again after the short size shows that the icons come back and are not lost after one
    // small layout.
    EXPECT_GT (iconPixels (640), 20);
}

TEST (EditorWindowScreenshots, WholeWindowAtTheDefaultAndMinimumSizes)
{
    // Writes <build>/snapshots/window-*.png (or $ORLENTA_SNAPSHOT_DIR) for people to look at:
    // the window with programme material in the spectrum and typical meter readings.
    TessaryAudioProcessor processor;
    TessaryAudioProcessorEditor editor (processor);
    auto parts = Access::parts (editor);
    // With all three timers stopped, the spectrum advances only through the tick calls below, and
    // no timer callback can replace the staged meter values.
    Access::stopTimer (editor);
    VisualComponentsTestAccess::stopTimer (parts.spectrum);
    VisualComponentsTestAccess::stopTimer (parts.bandMeter);

    // The fixed seed gives the same noise, and so the same curves, on each run.
    juce::Random random (7);
    juce::AudioBuffer<float> programme (1, 8192), processed (1, 8192);
    float low = 0.0f, lower = 0.0f;

    for (int i = 0; i < programme.getNumSamples(); ++i)
    {
        const auto white = random.nextFloat() * 2.0f - 1.0f;
        // Two one-pole low-pass filters on the same noise. A smaller factor follows more slowly
        // and keeps only deeper frequencies: at 48 kHz, 0.05 turns over near 380 Hz and 0.01 near
        // 76 Hz.
        low += 0.05f * (white - low);
        lower += 0.01f * (white - lower);
        const auto t = (float) i / 48000.0f;
        const auto tone = 0.3f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * t)
                          + 0.1f * std::sin (juce::MathConstants<float>::twoPi * 660.0f * t);
        // Input and output share the same material, so their curves have the same shape apart from
        // level and bass. Overall the output is 0.42 / 0.5, about 1.5 dB lower; its deepest noise
        // part is 0.588 / 1.5, about 8 dB lower.
        programme.setSample (0, i, 0.5f * (0.05f * white + 0.6f * low + 3.0f * lower + tone));
        processed.setSample (0, i, 0.42f * (0.05f * white + 0.6f * low + 1.4f * lower + tone));
    }

    // Set by hand because this test does not prepare the processor for playback. It has to match
    // the 48000 used to generate the tones, or they would appear at the wrong frequencies.
    processor.analysisSampleRate = 48000.0;
    processor.inputAnalyzer.pushBlock (programme);
    processor.outputAnalyzer.pushBlock (processed);

    // Stands in for the stopped timer: the pushed blocks reach the display through these steps, so
    // they must come after the pushes and before the first rendering.
    for (int i = 0; i < 60; ++i)
        VisualComponentsTestAccess::tick (parts.spectrum);

    // Written straight into the values the meter shows, one per band, as no audio has been
    // processed that could produce them.
    parts.bandMeter.shownReductionDb = { 4.1f, 2.6f, 1.2f };
    parts.bandMeter.shownUpwardDb = { 0.0f, 1.3f, 2.2f };
    // These are normalised positions from 0 to 1, not the values printed on the knobs.
    processor.valueTreeState.getParameter (ParameterIds::adapt)->setValueNotifyingHost (0.72f);
    processor.valueTreeState.getParameter (ParameterIds::input)->setValueNotifyingHost (0.6f);

    const auto directory = ImageHelpers::snapshotDirectory();
    // Reads the editor's size at the time of the call, so the same lambda serves both window
    // sizes: 2x at 1020 gives an image 2040 wide.
    const auto write = [&] (const juce::String& name, float scale) {
        const auto image = ImageHelpers::renderComponent (editor, scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) editor.getWidth() * scale));
        const auto file = directory.getChildFile (name);
        EXPECT_TRUE (ImageHelpers::writePng (image, file)) << file.getFullPathName();
    };

    write ("window-1020x640@1x.png", 1.0f);
    write ("window-1020x640@2x.png", 2.0f);
    // The staged data stays in place, so the small window shows the same scene in the minimum
    // layout.
    editor.setSize (900, 520);
    write ("window-900x520@1x.png", 1.0f);
}
