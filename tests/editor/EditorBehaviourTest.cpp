/*
 * Runs the editor in a window and checks how it behaves between host and user. A test sets
 * parameters the way a host would, works the knobs and buttons with the mouse, then reads back
 * parameter values, gesture counts, button texts and tooltips. Google Test builds a new fixture
 * for each test, so processor, window and counts start fresh. A pressed knob stays held until it
 * is released or the window closes, which lets linked drags be checked both while they last and
 * afterwards. Expectations placed before a tick pin down what must not depend on the timer, those
 * after it what the timer has to catch up on.
 */
#include "EditorTestAccess.h"
#include "VisualComponentsTestAccess.h"

#include <gtest/gtest.h>

#include <thread>

// What the editor adds on top of the parameter attachments: the linked INPUT/OUTPUT drag,
// the FF/FB BLEND centre detent, the switch texts and the processing heartbeat. The knobs
// are driven through the window's own mouse input, as a person would drive them.

using Access = EditorTestAccess;
using namespace editor_testing;

namespace
{
// Compared in full with the button's tooltip, so a change of wording in the editor has to be
// repeated here.
const char* const processOffTip = "PROCESS: OFF (dry). Click to hear the processed signal.";
const char* const processOnTip = "PROCESS: ON. Click to hear the latency-aligned dry signal.";

// Member order matters. The processor comes first because the gesture counter and the window are
// built on it, and the counter precedes the window so it is already in place when the editor
// opens. The editor reference and the parts are taken from the finished window. Destruction runs
// in reverse, so the processor goes last.
struct EditorBehaviour : ::testing::Test
{
    TessaryAudioProcessor processor;
    GestureCounter gestures { processor };
    EditorOnScreen screen { processor };
    TessaryAudioProcessorEditor& editor = *screen.editor;
    Access::Parts parts = Access::parts (editor);

    EditorBehaviour()
    {
        // Ticks are run by hand, so each test decides when the timer has been.
        Access::stopTimer (editor);
    }

    // As a host sets a parameter, in the parameter's own units.
    void hostSets (const char* id, float value)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        // setValueNotifyingHost expects the normalised 0 to 1 value, hence the conversion. It
        // opens no gesture, so the gestures counted in these tests do not come from these writes.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // The same from a host thread other than the message thread, followed by the message
    // loop running for a moment.
    void hostSetsFromItsOwnThread (const char* id, float value)
    {
        std::thread host ([&] { hostSets (id, value); });
        // Joining here keeps the by-reference captures valid and guarantees the value is written
        // before the message loop runs. The loop is needed because a parameter attachment hands
        // changes from other threads over to the message thread asynchronously.
        host.join();
        pumpMessages (30);
    }

    // Reads the parameter's current value in its own units, not the knob's, so a knob that moved
    // without writing its parameter would be noticed.
    float value (const char* id) { return processor.valueTreeState.getRawParameterValue (id)->load(); }

    juce::Slider& knobFor (const char* id)
    {
        // The comparison goes through juce::String to compare characters, not pointers. Any id
        // other than INPUT yields the OUTPUT knob, so pass just these two.
        return juce::String (id) == ParameterIds::input ? parts.inputSlider : parts.outputSlider;
    }
};
} // namespace

// The dragged knob starts at 0, so the distance dragged equals dragTo and the partner should land
// on partnerStart - dragTo, held within its range. In the second case -10 - 5 = -15 is held at
// -12; in the fourth 15 + 7 = 22 is held at 18.
TEST_F (EditorBehaviour, LinkedDragMovesThePartnerTheOtherWayFromItsStart)
{
    struct Case
    {
        const char* dragged;
        const char* partner;
        float partnerStart;
        double dragTo;
        float partnerWhileDragged;
    };

    const Case cases[] = {
        { ParameterIds::input, ParameterIds::output, 0.0f, 6.0, -6.0f },
        { ParameterIds::input, ParameterIds::output, -10.0f, 5.0, -12.0f }, // pinned at OUTPUT's minimum
        { ParameterIds::output, ParameterIds::input, 0.0f, -6.0, 6.0f },
        { ParameterIds::output, ParameterIds::input, 15.0f, -7.0, 18.0f }, // pinned at INPUT's maximum
    };

    hostSets (ParameterIds::inputOutputLink, 1.0f);
    // Stops the test early if the link did not reach the button, since the partner checks below
    // would then mean nothing.
    ASSERT_TRUE (parts.gainLinkButton.getToggleState());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dragged) + " to " + juce::String (c.dragTo));
        hostSets (c.dragged, 0.0f);
        hostSets (c.partner, c.partnerStart);
        auto& knob = knobFor (c.dragged);

        screen.grabKnobAndTurnTo (knob, c.dragTo);
        // The tolerance allows for rounding as values pass through the normalised form and back.
        EXPECT_NEAR (value (c.dragged), c.dragTo, 1.0e-4);
        EXPECT_NEAR (value (c.partner), c.partnerWhileDragged, 1.0e-4);
        EXPECT_EQ (gestures.open[c.partner], 1) << "the partner moves inside a gesture of its own";
        EXPECT_EQ (gestures.open[c.dragged], 1);

        // Back to the start: the partner returns exactly, even after being pinned.
        screen.turnGrabbedKnobTo (knob, 0.0);
        EXPECT_NEAR (value (c.dragged), 0.0f, 1.0e-4);
        // This fails if the partner is moved step by step from where it stands. In the second
        // case, undoing the 5 dB from the pinned -12 would give -7, not -10, so the partner has to
        // be worked out from its value at the start of the drag.
        EXPECT_NEAR (value (c.partner), c.partnerStart, 1.0e-4);

        screen.releaseKnob();
        EXPECT_TRUE (gestures.unmatched().isEmpty()) << gestures.unmatched().joinIntoString (", ");
        // The link state must end with the release, or the next case would begin with the old
        // partner and start value.
        EXPECT_FALSE (Access::linkDragActive (editor));
    }
}

TEST_F (EditorBehaviour, DoubleClickWithTheLinkOnResetsBothGains)
{
    hostSets (ParameterIds::inputOutputLink, 1.0f);
    hostSets (ParameterIds::input, 6.0f);
    hostSets (ParameterIds::output, -6.0f);

    screen.doubleClick (parts.inputSlider.getBounds().getCentre().toFloat());

    EXPECT_NEAR (value (ParameterIds::input), 0.0f, 1.0e-4);
    EXPECT_NEAR (value (ParameterIds::output), 0.0f, 1.0e-4);
    EXPECT_TRUE (gestures.unmatched().isEmpty()) << gestures.unmatched().joinIntoString (", ");
}

// Whether a drag is linked is settled when the knob is pressed. A zero begin count for OUTPUT is
// the stricter check: it also catches a partner gesture that opens and closes without changing the
// value.
TEST_F (EditorBehaviour, WithTheLinkOffTheGainsMoveAlone)
{
    ASSERT_FALSE (parts.gainLinkButton.getToggleState());

    screen.grabKnobAndTurnTo (parts.inputSlider, 6.0);
    EXPECT_NEAR (value (ParameterIds::input), 6.0f, 1.0e-4);
    EXPECT_EQ (value (ParameterIds::output), 0.0f);
    EXPECT_EQ (gestures.begins[ParameterIds::output], 0);

    // Switching the link on during the drag does not make this drag a linked one.
    hostSets (ParameterIds::inputOutputLink, 1.0f);
    // The link is on by now. Were it looked up during the drag, this turn from 6 to 3 would open a
    // gesture on OUTPUT or shift it from 0.
    screen.turnGrabbedKnobTo (parts.inputSlider, 3.0);
    screen.releaseKnob();
    EXPECT_NEAR (value (ParameterIds::input), 3.0f, 1.0e-4);
    EXPECT_EQ (value (ParameterIds::output), 0.0f);
    EXPECT_EQ (gestures.begins[ParameterIds::output], 0);
    EXPECT_TRUE (gestures.unmatched().isEmpty()) << gestures.unmatched().joinIntoString (", ");
}

TEST_F (EditorBehaviour, LinkSwitchedOffMidDragLetsGoOfThePartnerByTheNextTick)
{
    hostSets (ParameterIds::inputOutputLink, 1.0f);

    // A restore from a host thread, and a toggle change that arrives without any click.
    const std::function<void()> switchOffs[] = {
        [&] { hostSetsFromItsOwnThread (ParameterIds::inputOutputLink, 0.0f); },
        [&] { parts.gainLinkButton.setToggleState (false, juce::dontSendNotification); },
    };

    for (const auto& switchOff : switchOffs)
    {
        hostSets (ParameterIds::inputOutputLink, 1.0f);
        // Each round needs the link on again and both gains at 0, because the round before left
        // INPUT at 8 and OUTPUT at -3.
        hostSets (ParameterIds::input, 0.0f);
        hostSets (ParameterIds::output, 0.0f);
        Access::tick (editor);

        screen.grabKnobAndTurnTo (parts.inputSlider, 3.0);
        ASSERT_EQ (gestures.open[ParameterIds::output], 1);
        ASSERT_NEAR (value (ParameterIds::output), -3.0f, 1.0e-4);

        switchOff();
        Access::tick (editor);
        // The partner's gesture has to end while the mouse is still down; waiting for the release
        // would be too late.
        EXPECT_EQ (gestures.open[ParameterIds::output], 0);

        screen.turnGrabbedKnobTo (parts.inputSlider, 8.0);
        EXPECT_NEAR (value (ParameterIds::input), 8.0f, 1.0e-4);
        // OUTPUT keeps the -3 it had when the link went off. A drag that was still linked would
        // have taken it to -8.
        EXPECT_NEAR (value (ParameterIds::output), -3.0f, 1.0e-4);
        screen.releaseKnob();
        EXPECT_TRUE (gestures.unmatched().isEmpty()) << gestures.unmatched().joinIntoString (", ");
    }
}

// A host may treat a parameter as still being touched until its gesture ends, so closing must end
// both the dragged knob's gesture and the partner's. The values reached so far stay. After close()
// the test reads just the processor and the counter, not the editor or its parts.
TEST_F (EditorBehaviour, ClosingTheWindowMidDragLeavesNoGestureOpen)
{
    hostSets (ParameterIds::inputOutputLink, 1.0f);
    screen.grabKnobAndTurnTo (parts.outputSlider, 4.0);
    ASSERT_EQ (gestures.open[ParameterIds::input], 1);
    ASSERT_EQ (gestures.open[ParameterIds::output], 1);

    screen.close();

    EXPECT_TRUE (gestures.unmatched().isEmpty()) << gestures.unmatched().joinIntoString (", ");
    EXPECT_NEAR (value (ParameterIds::output), 4.0f, 1.0e-4);
    EXPECT_NEAR (value (ParameterIds::input), -4.0f, 1.0e-4);
}

TEST_F (EditorBehaviour, DoubleAndAltClicksReturnKnobsToTheirDefaults)
{
    // Each row holds the knob, its parameter, a value to move it to and the expected default. The
    // two values differ in every row, so a click that does nothing fails.
    const std::tuple<juce::Slider*, const char*, float, float> knobs[] = {
        { &parts.inputSlider, ParameterIds::input, 5.0f, 0.0f },
        { &parts.adaptSlider, ParameterIds::adapt, 20.0f, 65.0f },
        { &parts.stereoLinkSlider, ParameterIds::stereoLink, 40.0f, 100.0f },
        { &parts.ffFbBlendSlider, ParameterIds::ffFbBlend, 40.0f, 0.0f },
        { &parts.warmthSlider, ParameterIds::warmth, 50.0f, 0.0f },
        { &parts.colorSlider, ParameterIds::color, 80.0f, 30.0f },
        { &parts.outputSlider, ParameterIds::output, -3.0f, 0.0f },
    };

    for (const auto& [slider, id, moved, reset] : knobs)
    {
        SCOPED_TRACE (id);
        const auto centre = slider->getBounds().getCentre().toFloat();

        hostSets (id, moved);
        screen.doubleClick (centre);
        EXPECT_NEAR (value (id), reset, 1.0e-4);

        // Moved away again, because the double click has already reset it and the alt click would
        // otherwise have nothing to prove.
        hostSets (id, moved);
        screen.click (centre, juce::ModifierKeys::altModifier);
        EXPECT_NEAR (value (id), reset, 1.0e-4);
    }

    EXPECT_TRUE (gestures.unmatched().isEmpty()) << gestures.unmatched().joinIntoString (", ");
}

// The two zones differ in width, so the result depends on when it is read. A drag to 2.8 is
// outside the inner zone and stays at 2.8, then falls to 0 on release because it is inside the
// outer one; 3.1 is outside both and stays.
TEST_F (EditorBehaviour, BlendSnapsToItsCentreOnlyUnderTheMouse)
{
    struct Case
    {
        double dragTo;
        float whileDragging;
        float afterRelease;
    };

    // Within +-2 while dragging, within +-3 on release.
    const Case cases[] = { { 1.5, 0.0f, 0.0f },   { -1.9, 0.0f, 0.0f }, { 2.8, 2.8f, 0.0f },
                           { -2.9, -2.9f, 0.0f }, { 3.1, 3.1f, 3.1f },  { -3.1, -3.1f, -3.1f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dragTo);
        hostSets (ParameterIds::ffFbBlend, 0.0f);
        screen.grabKnobAndTurnTo (parts.ffFbBlendSlider, c.dragTo);
        EXPECT_NEAR (value (ParameterIds::ffFbBlend), c.whileDragging, 1.0e-4);
        screen.releaseKnob();
        EXPECT_NEAR (value (ParameterIds::ffFbBlend), c.afterRelease, 1.0e-4);
        // Knob and parameter must agree exactly, so a snap that corrects one and leaves the other
        // at 2.8 is caught.
        EXPECT_EQ (parts.ffFbBlendSlider.getValue(), (double) value (ParameterIds::ffFbBlend));
    }

    EXPECT_TRUE (gestures.unmatched().isEmpty()) << gestures.unmatched().joinIntoString (", ");

    // Automation near the centre stays where it lands.
    for (const auto automated : { 1.0f, -1.5f, 2.8f })
    {
        hostSets (ParameterIds::ffFbBlend, automated);
        EXPECT_NEAR (value (ParameterIds::ffFbBlend), automated, 1.0e-4);
        EXPECT_NEAR (parts.ffFbBlendSlider.getValue(), automated, 1.0e-4);
    }
}

TEST_F (EditorBehaviour, SwitchTextsFollowChangesThatComeWithoutAClick)
{
    // From a host thread: the change reaches the buttons through the message loop.
    hostSetsFromItsOwnThread (ParameterIds::process, 0.0f);
    hostSetsFromItsOwnThread (ParameterIds::autoGain, 0.0f);
    Access::tick (editor);
    EXPECT_EQ (parts.processButton.getButtonText(), "OFF");
    EXPECT_EQ (parts.processButton.getTooltip(), processOffTip);
    EXPECT_TRUE (parts.autoGainButton.getTooltip().startsWith ("AUTO GAIN: OFF. Automatically matches"));
    EXPECT_EQ (parts.autoGainButton.getButtonText(), "AUTO GAIN");

    // Toggle states changed behind the buttons' backs: only the timer can notice.
    parts.processButton.setToggleState (true, juce::dontSendNotification);
    parts.autoGainButton.setToggleState (true, juce::dontSendNotification);
    // The silent toggle must leave the text alone until the tick. This confirms that the next
    // expectations really test the timer.
    EXPECT_EQ (parts.processButton.getButtonText(), "OFF");
    Access::tick (editor);
    EXPECT_EQ (parts.processButton.getButtonText(), "ON");
    EXPECT_EQ (parts.processButton.getTooltip(), processOnTip);
    EXPECT_EQ (parts.autoGainButton.getTooltip(),
               "AUTO GAIN: ON. Automatically matches the processed loudness to the input for easier comparison. "
               "GAIN COMP chooses which gain changes it compensates for. OUTPUT remains available for final level "
               "adjustment.");

    // A click on the lamp switches PROCESS and its text at once.
    hostSets (ParameterIds::process, 1.0f);
    // The silent toggle left the parameter at 0 with the button on, so the parameter is first set
    // to 1 to bring them together. The click then turns both off, and with no tick in between the
    // new text must come from the click itself.
    screen.click (parts.processButton.getBounds().getCentre().toFloat());
    EXPECT_EQ (value (ParameterIds::process), 0.0f);
    EXPECT_EQ (parts.processButton.getButtonText(), "OFF");
    EXPECT_TRUE (gestures.unmatched().isEmpty()) << gestures.unmatched().joinIntoString (", ");
}

TEST_F (EditorBehaviour, DetectorTypeTooltipFollowsTheSelection)
{
    const std::pair<float, const char*> cases[] = { { 0.0f, "DET. TYPE - PEAK: Follows signal peaks" },
                                                    { 1.0f, "DET. TYPE - RMS: Follows average signal energy" },
                                                    { 2.0f, "DET. TYPE - LOUDNESS: Uses a longer averaging window" } };

    for (const auto& [choice, start] : cases)
    {
        hostSets (ParameterIds::detectorType, choice);
        EXPECT_TRUE (parts.detectorTypeBox.getTooltip().startsWith (start)) << parts.detectorTypeBox.getTooltip();
        // No tick runs in this test, so box and label have to be updated by the selection change
        // alone.
        EXPECT_EQ (parts.detectorTypeLabel.getTooltip(), parts.detectorTypeBox.getTooltip());
    }

    // Nothing selected reads as the longest window.
    hostSets (ParameterIds::detectorType, 0.0f);
    parts.detectorTypeBox.setSelectedId (0, juce::dontSendNotification);
    // Clearing the selection without notification does not trigger the callback, so it is called
    // by hand. The tooltip read PEAK before, which makes the switch to LOUDNESS visible.
    parts.detectorTypeBox.onChange();
    EXPECT_TRUE (parts.detectorTypeLabel.getTooltip().startsWith ("DET. TYPE - LOUDNESS:"));
}

TEST_F (EditorBehaviour, MetersClearAtTheFifthTickWithoutProcessing)
{
    // The meter's own timer copies the processor's values over the shown ones, which would
    // overwrite the readings planted here.
    VisualComponentsTestAccess::stopTimer (parts.bandMeter);
    auto& meter = parts.bandMeter;
    const auto showReadings = [&] {
        meter.shownReductionDb = { 4.0f, 2.0f, 1.0f };
        meter.shownUpwardDb = { 0.5f, 1.5f, 2.5f };
    };
    const auto cleared = [&] {
        // All six values must be zero, so a meter cleared in part does not count as cleared.
        return meter.shownReductionDb == std::array<float, 3> {} && meter.shownUpwardDb == std::array<float, 3> {};
    };

    // Nothing has been processed since the window opened.
    showReadings();
    for (int tick = 1; tick <= 4; ++tick)
    {
        Access::tick (editor);
        EXPECT_FALSE (cleared()) << "tick " << tick;
    }
    Access::tick (editor);
    EXPECT_TRUE (cleared());

    // ...and again five ticks later while processing stays stopped.
    showReadings();
    for (int tick = 1; tick <= 4; ++tick)
        Access::tick (editor);
    EXPECT_FALSE (cleared());
    Access::tick (editor);
    EXPECT_TRUE (cleared());

    // Processing resumes for a while: no clearing, and the count starts again from zero.
    showReadings();
    for (int tick = 1; tick <= 8; ++tick)
    {
        // Eight ticks are more than the five that clear the meters, so a stall count that kept
        // growing while chunks arrive would show up here.
        processor.processedChunkCount.fetch_add (3);
        Access::tick (editor);
        EXPECT_FALSE (cleared()) << "tick " << tick;
    }

    // The last moving tick leaves the stall count at zero. These four raise it to 4, which must
    // not clear yet, and the one after makes 5 and does.
    Access::tick (editor); // the first stalled tick after processing stopped
    Access::tick (editor);
    Access::tick (editor);
    Access::tick (editor);
    EXPECT_FALSE (cleared());
    Access::tick (editor);
    EXPECT_TRUE (cleared());
}
