#include "PluginProcessor.h"
#include "VisualComponentsTestAccess.h"
#include "helpers/ImageHelpers.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Access = VisualComponentsTestAccess;

namespace
{
// The display axis, written out independently: p in 0..1 to Hz and back.
double hzAt (double p) { return 20.0 * std::pow (1000.0, std::pow (p, 1.35)); }
double proportionOf (double hz) { return std::pow (std::log10 (hz / 20.0) / 3.0, 1.0 / 1.35); }

juce::MouseEvent mouseAt (juce::Component& component, float x, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             { x, 100.0f },
             mods,
             juce::MouseInputSource::defaultPressure,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &component,
             &component,
             now,
             { x, 100.0f },
             now,
             1,
             false };
}

void pushSine (AnalyzerFifo& fifo, double frequency, double sampleRate, float amplitude, int numSamples = 8192)
{
    juce::AudioBuffer<float> buffer (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (
            0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    fifo.pushBlock (buffer);
}

// Records what a parameter hears from the display: gestures and the values it was asked for.
struct ParameterRecorder : juce::AudioProcessorParameter::Listener
{
    explicit ParameterRecorder (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override
    {
        requestedHz.push_back (parameter.convertFrom0to1 (newValue));
    }

    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::RangedAudioParameter& parameter;
    std::vector<float> requestedHz;
    int begins = 0, ends = 0;
};

struct EditorSpectrum : ::testing::Test
{
    TessaryAudioProcessor processor;
    SpectrumBandComponent spectrum { processor };
    juce::RangedAudioParameter& lowMid = *processor.valueTreeState.getParameter (ParameterIds::lowMidHz);
    juce::RangedAudioParameter& midHigh = *processor.valueTreeState.getParameter (ParameterIds::midHighHz);
    // The crossover values the display reads (EditorFeed): a test may write values the
    // parameters' ranges would never allow straight into them.
    std::atomic<float>& shownLowMid = *processor.valueTreeState.getRawParameterValue (ParameterIds::lowMidHz);
    std::atomic<float>& shownMidHigh = *processor.valueTreeState.getRawParameterValue (ParameterIds::midHighHz);

    EditorSpectrum()
    {
        Access::stopTimer (spectrum);
        spectrum.setBounds (0, 0, 800, 300);
        layOut();
    }

    // Paint once so the plot area used for hit testing is known.
    void layOut() { ImageHelpers::renderComponent (spectrum); }

    float plotX() const { return 14.0f; }
    float plotWidth() const { return (float) spectrum.getWidth() - 28.0f; }
    float xOf (double hz) const { return plotX() + plotWidth() * (float) proportionOf (hz); }

    void setHz (juce::RangedAudioParameter& p, float hz) { p.setValueNotifyingHost (p.convertTo0to1 (hz)); }
    float hz (const juce::RangedAudioParameter& p) const { return p.convertFrom0to1 (p.getValue()); }

    void settle (int ticks = 60)
    {
        for (int i = 0; i < ticks; ++i)
            Access::tick (spectrum);
    }
};

int peakIndex (const std::array<float, SpectrumBandComponent::numPoints>& curve)
{
    return (int) std::distance (curve.begin(), std::max_element (curve.begin(), curve.end()));
}
} // namespace

TEST_F (EditorSpectrum, FullScaleSinePeaksNearMinusSixAtItsFrequency)
{
    // 105.47 Hz sits exactly on bin 9 at 48 kHz, where a dozen display points share each
    // bin: a Hann window averaging 1 and a magnitude divided by the size give 0.5 (-6.02 dB).
    constexpr double tone = 9.0 * 48000.0 / 4096.0;
    processor.analysisSampleRate = 48000.0;
    pushSine (processor.inputAnalyzer, tone, 48000.0, 1.0f);
    pushSine (processor.outputAnalyzer, tone, 48000.0, 0.25f);
    settle();

    const auto& input = Access::inputCurve (spectrum);
    const auto peak = peakIndex (input);
    EXPECT_NEAR (input[(size_t) peak], -6.02f, 0.5f);
    EXPECT_NEAR (hzAt (peak / 639.0), tone, 2.0);

    // A quarter of full scale reads 12 dB lower at the same place.
    const auto& output = Access::outputCurve (spectrum);
    EXPECT_EQ (peakIndex (output), peak);
    EXPECT_NEAR (output[(size_t) peak], input[(size_t) peak] - 12.04f, 0.1f);

    // Far from the tone the window's sidelobes are deep below the peak.
    EXPECT_LT (input[600], -60.0f);
}

TEST_F (EditorSpectrum, PointThreeTwentyShowsAbout302HzAtAnyRate)
{
    const auto expectedHz = hzAt (320.0 / 639.0);
    EXPECT_NEAR (expectedHz, 302.0, 1.0);

    for (auto rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        processor.analysisSampleRate = rate;
        pushSine (processor.inputAnalyzer, expectedHz, rate, 0.5f);
        settle();
        EXPECT_NEAR (peakIndex (Access::inputCurve (spectrum)), 320, 3);
    }
}

TEST_F (EditorSpectrum, CurvesStayBetweenFloorAndCeiling)
{
    // Silence against absurdly hot noise, at a rate below the lowest one handled.
    processor.analysisSampleRate = 0.0;
    juce::AudioBuffer<float> hot (1, 4096);
    juce::Random random (7);

    for (int i = 0; i < 4096; ++i)
        hot.setSample (0, i, 1.0e5f * (random.nextFloat() * 2.0f - 1.0f));

    processor.outputAnalyzer.pushBlock (hot);
    settle (40);

    for (size_t i = 0; i < (size_t) SpectrumBandComponent::numPoints; ++i)
    {
        EXPECT_EQ (Access::inputCurve (spectrum)[i], -96.0f);

        // Some +60 dB everywhere, held at the +6 dB ceiling (less what 40 ticks leave of -96).
        EXPECT_LE (Access::outputCurve (spectrum)[i], 6.0f);
        EXPECT_GE (Access::outputCurve (spectrum)[i], 5.9f);
    }
}

TEST_F (EditorSpectrum, NonFiniteSamplesShowTheFloorAndLeaveNoTrace)
{
    processor.analysisSampleRate = 48000.0;
    pushSine (processor.inputAnalyzer, 1000.0, 48000.0, 0.5f);
    pushSine (processor.outputAnalyzer, 1000.0, 48000.0, 0.5f);
    settle();
    const auto settledPeak = peakIndex (Access::outputCurve (spectrum));

    juce::AudioBuffer<float> spoiled (1, 4096);
    spoiled.clear();
    spoiled.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    spoiled.setSample (0, 2000, std::numeric_limits<float>::infinity());
    processor.outputAnalyzer.pushBlock (spoiled);
    settle (3);

    for (const auto* curve : { &Access::inputCurve (spectrum), &Access::outputCurve (spectrum) })
        for (const auto level : *curve)
        {
            ASSERT_TRUE (std::isfinite (level));
            EXPECT_GE (level, -96.0f);
            EXPECT_LE (level, 6.0f);
        }

    // Once the spoiled samples have left the analysis frame the curves come back.
    pushSine (processor.inputAnalyzer, 1000.0, 48000.0, 0.5f);
    pushSine (processor.outputAnalyzer, 1000.0, 48000.0, 0.5f);
    settle();
    EXPECT_EQ (peakIndex (Access::outputCurve (spectrum)), settledPeak);
    EXPECT_GT (Access::outputCurve (spectrum)[(size_t) settledPeak], -20.0f);
}

TEST_F (EditorSpectrum, DragIsOneGestureAndKeepsCrossoversInRangeAndApart)
{
    ParameterRecorder lowMidRecorder (lowMid), midHighRecorder (midHigh);

    // A click that misses both dividers does nothing at all.
    spectrum.mouseDown (mouseAt (spectrum, 30.0f));
    spectrum.mouseDrag (mouseAt (spectrum, 300.0f));
    spectrum.mouseUp (mouseAt (spectrum, 300.0f));
    EXPECT_EQ (lowMidRecorder.begins + midHighRecorder.begins, 0);
    EXPECT_TRUE (lowMidRecorder.requestedHz.empty());

    // Sweep the low/mid divider from far left to far right of the component.
    spectrum.mouseDown (mouseAt (spectrum, xOf (180.0) + 5.0f));
    EXPECT_EQ (Access::draggedDivider (spectrum), 1);

    for (float x = -100.0f; x <= 900.0f; x += 7.0f)
    {
        spectrum.mouseDrag (mouseAt (spectrum, x));
        EXPECT_GE (hz (lowMid), 80.0f);
        EXPECT_LE (hz (lowMid), 700.0f);
        EXPECT_FLOAT_EQ (Access::dragFrequency (spectrum), hz (lowMid));
    }

    EXPECT_FLOAT_EQ (hz (lowMid), 700.0f); // the far right ends at the parameter's maximum
    spectrum.mouseUp (mouseAt (spectrum, 900.0f));

    EXPECT_EQ (lowMidRecorder.begins, 1);
    EXPECT_EQ (lowMidRecorder.ends, 1);
    EXPECT_EQ (midHighRecorder.begins + midHighRecorder.ends, 0);
    EXPECT_EQ (Access::draggedDivider (spectrum), 0);
    EXPECT_EQ (Access::dragFrequency (spectrum), 0.0f);

    for (auto requested : lowMidRecorder.requestedHz)
        EXPECT_GE (requested, 80.0f);

    // The mid/high divider, dragged all the way left, stops at its own minimum.
    layOut();
    spectrum.mouseDown (mouseAt (spectrum, xOf (3000.0)));
    spectrum.mouseDrag (mouseAt (spectrum, -50.0f));
    spectrum.mouseUp (mouseAt (spectrum, -50.0f));
    EXPECT_FLOAT_EQ (hz (midHigh), 1200.0f);
    EXPECT_EQ (midHighRecorder.begins, 1);
    EXPECT_EQ (midHighRecorder.ends, 1);
}

TEST_F (EditorSpectrum, DividersKeepThreeHundredHertzApart)
{
    // The parameter ranges alone never bring the crossovers that close, so the display is
    // shown crossover values of its own (past the ranges) to prove it enforces the gap itself.
    shownLowMid = 180.0f;
    shownMidHigh = 500.0f;
    ParameterRecorder lowMidRecorder (lowMid), midHighRecorder (midHigh);
    layOut();

    const struct
    {
        float lowMidHz, midHighHz, fromHz, toX;
        int divider;
        float expectedHz;
    } cases[] = {
        { 180.0f, 500.0f, 180.0f, 700.0f, 1, 200.0f }, // 300 Hz below mid/high
        { 180.0f, 350.0f, 180.0f, 700.0f, 1, 80.0f },  // never below 80 Hz
        { 180.0f, 3000.0f, 180.0f, -50.0f, 1, 80.0f },
        { 600.0f, 3000.0f, 3000.0f, 0.0f, 2, 1200.0f },  // 900 asked for, the range lifts it
        { 8800.0f, 9000.0f, 9000.0f, 0.0f, 2, 9000.0f }, // never above 9000 Hz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedHz);
        shownLowMid = c.lowMidHz;
        shownMidHigh = c.midHighHz;
        auto& recorder = c.divider == 1 ? lowMidRecorder : midHighRecorder;
        recorder.requestedHz.clear();

        spectrum.mouseDown (mouseAt (spectrum, xOf (c.fromHz)));
        ASSERT_EQ (Access::draggedDivider (spectrum), c.divider);
        spectrum.mouseDrag (mouseAt (spectrum, c.toX));
        spectrum.mouseUp (mouseAt (spectrum, c.toX));

        ASSERT_FALSE (recorder.requestedHz.empty());
        const auto asked = recorder.requestedHz.back();
        EXPECT_NEAR (hz (c.divider == 1 ? lowMid : midHigh), c.expectedHz, 0.5f);

        for (auto requested : recorder.requestedHz)
        {
            EXPECT_GE (requested, 80.0f);
            EXPECT_LE (requested, 9000.0f);
        }

        // Where the parameter's own range does not hide it, the request itself keeps the gap.
        if (c.divider == 1)
        {
            EXPECT_LE (asked, std::max (c.midHighHz - 300.0f, 80.0f) + 0.5f);
        }
        else if (c.lowMidHz + 300.0f >= 1200.0f)
        {
            EXPECT_GE (asked, std::min (c.lowMidHz + 300.0f, 9000.0f) - 0.5f);
        }
    }
}

TEST_F (EditorSpectrum, EquidistantClickPicksTheLowMidDivider)
{
    ParameterRecorder lowMidRecorder (lowMid), midHighRecorder (midHigh);
    const auto x = xOf (1000.0);

    // Which divider a click at x picks with the crossovers shown at these values. A press moves
    // the parameter it picks, so the shown values are set again before each one.
    auto pick = [&] (float clickX, float lowMidHz, float midHighHz) {
        shownLowMid = lowMidHz;
        shownMidHigh = midHighHz;
        spectrum.mouseDown (mouseAt (spectrum, clickX));
        const int picked = Access::draggedDivider (spectrum);
        spectrum.mouseUp (mouseAt (spectrum, clickX));
        return picked;
    };

    // Both dividers 10 px away (to either side): the tie goes to low/mid.
    for (auto offset : { -10.0f, 10.0f })
        EXPECT_EQ (pick (x + offset, 1000.0f, 1000.0f), 1);

    // Slightly nearer the mid/high divider: it wins.
    EXPECT_EQ (pick (xOf (1010.0) + 2.0f, 1000.0f, 1010.0f), 2);

    // 12 px is still a hit, 13 px is not.
    EXPECT_EQ (pick (x - 12.0f, 1000.0f, 5000.0f), 1);
    EXPECT_EQ (pick (x - 13.0f, 1000.0f, 5000.0f), 0);

    EXPECT_EQ (lowMidRecorder.begins, 3);
    EXPECT_EQ (lowMidRecorder.ends, 3);
    EXPECT_EQ (midHighRecorder.begins, 1);
    EXPECT_EQ (midHighRecorder.ends, 1);
}

TEST_F (EditorSpectrum, ShiftDragClosesAQuarterOfTheDistancePerEvent)
{
    const auto target = proportionOf (600.0);
    const auto targetX = plotX() + plotWidth() * (float) target;

    spectrum.mouseDown (mouseAt (spectrum, xOf (180.0)));
    auto previous = proportionOf (hz (lowMid));

    for (int event = 0; event < 6; ++event)
    {
        spectrum.mouseDrag (mouseAt (spectrum, targetX, juce::ModifierKeys::shiftModifier));
        const auto now = proportionOf (hz (lowMid));

        // Whole-hertz steps of the parameter blur the ratio a little.
        EXPECT_NEAR ((now - previous) / (target - previous), 0.25, 0.01) << "event " << event;
        previous = now;
    }

    EXPECT_NEAR (target - previous, (target - proportionOf (180.0)) * std::pow (0.75, 6), 0.003);

    // Without Shift the divider jumps to the mouse.
    spectrum.mouseDrag (mouseAt (spectrum, targetX));
    EXPECT_NEAR (hz (lowMid), 600.0f, 1.0f);
    spectrum.mouseUp (mouseAt (spectrum, targetX));
}

TEST_F (EditorSpectrum, HoverChangesTooltipAndReadoutTexts)
{
    EXPECT_TRUE (spectrum.getTooltip().startsWith ("SPECTRUM: Compares the input and processed sound"));

    spectrum.mouseMove (mouseAt (spectrum, xOf (180.0) + 3.0f));
    EXPECT_EQ (Access::hoveredDivider (spectrum), 1);
    EXPECT_EQ (spectrum.getTooltip(),
               "LOW/MID CROSSOVER: Sets the split between the low and mid bands. Drag left or right to change the "
               "frequency; hold Shift for finer adjustment.");

    spectrum.mouseMove (mouseAt (spectrum, xOf (3000.0) - 3.0f));
    EXPECT_EQ (Access::hoveredDivider (spectrum), 2);
    EXPECT_TRUE (spectrum.getTooltip().startsWith ("MID/HIGH CROSSOVER: Sets the split between the mid and high"));

    // Leaving during a drag keeps the hover; leaving afterwards clears it.
    spectrum.mouseDown (mouseAt (spectrum, xOf (3000.0)));
    spectrum.mouseExit (mouseAt (spectrum, -5.0f));
    EXPECT_EQ (Access::hoveredDivider (spectrum), 2);
    spectrum.mouseUp (mouseAt (spectrum, xOf (3000.0)));
    spectrum.mouseExit (mouseAt (spectrum, -5.0f));
    EXPECT_EQ (Access::hoveredDivider (spectrum), 0);

    const std::pair<float, const char*> readouts[] = {
        { 180.0f, "180 Hz" },    { 999.0f, "999 Hz" },     { 1000.0f, "1.00 kHz" },  { 2500.0f, "2.50 kHz" },
        { 3000.0f, "3.00 kHz" }, { 9999.0f, "10.00 kHz" }, { 10000.0f, "10.0 kHz" }, { 12000.0f, "12.0 kHz" },
    };

    for (const auto& [frequency, text] : readouts)
        EXPECT_EQ (Access::readoutText (frequency), text);
}
