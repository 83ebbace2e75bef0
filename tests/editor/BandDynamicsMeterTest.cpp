#include "PluginProcessor.h"
#include "VisualComponentsTestAccess.h"
#include "editor/LentraLookAndFeel.h"
#include "helpers/ImageHelpers.h"

#include <gtest/gtest.h>

using Access = VisualComponentsTestAccess;
using ImageHelpers::channelDistance;

namespace
{
// At 240 x 300 the bars run from y 44 to 260 (216 px for 12 dB, 18 px per dB). Column
// width is (240 - 24 - 22) / 3; the low band's bars are 16 px wide, the reduction bar from
// x 47.8 and the upward bar from x 68.8, so x 55 and x 76 are their middles.
constexpr int reductionX = 55, upwardX = 76, barsTop = 44, barsBottom = 260;
const juce::Rectangle<int> lowReductionReadout { 34, 266, 64, 15 };

struct EditorMeters : ::testing::Test
{
    TessaryAudioProcessor processor;
    BandDynamicsMeterComponent meter { processor };

    EditorMeters()
    {
        Access::stopTimer (meter);
        meter.setBounds (0, 0, 240, 300);
    }

    juce::Image show (float reductionDb, float upwardDb)
    {
        meter.shownReductionDb = { reductionDb, 0.0f, 0.0f };
        meter.shownUpwardDb = { upwardDb, 0.0f, 0.0f };
        return ImageHelpers::renderComponent (meter);
    }

    static bool isTrack (juce::Colour c) { return channelDistance (c, palette::meterTrack) <= 3; }
};
} // namespace

TEST_F (EditorMeters, TinyReductionDrawsTheMinimumBar)
{
    const auto image = show (0.04f, 0.0f);

    for (int y = barsBottom - 3; y < barsBottom; ++y)
        EXPECT_GT (image.getPixelAt (reductionX, y).getRed(), 0xB0) << "row " << y;

    EXPECT_TRUE (isTrack (image.getPixelAt (reductionX, barsBottom - 5)));
    EXPECT_TRUE (isTrack (image.getPixelAt (upwardX, barsBottom - 2)));
    EXPECT_EQ (Access::reductionText (0.04f), "-0.0");

    // No reduction at all draws no bar.
    EXPECT_TRUE (isTrack (show (0.0f, 0.0f).getPixelAt (reductionX, barsBottom - 2)));
    EXPECT_TRUE (isTrack (show (-3.0f, -3.0f).getPixelAt (reductionX, barsBottom - 2)));
}

TEST_F (EditorMeters, ReductionBeyondTheScaleFillsTheTrackWithAPaleCap)
{
    const auto image = show (15.0f, 0.0f);

    EXPECT_LE (channelDistance (image.getPixelAt (reductionX, barsTop + 1), palette::knobPointer), 4);
    EXPECT_GT (image.getPixelAt (reductionX, barsTop + 5).getRed(), 0xF0);
    EXPECT_GT (image.getPixelAt (reductionX, barsBottom - 2).getRed(), 0xB0);
    EXPECT_EQ (Access::reductionText (15.0f), "-15.0");

    // Readout: bright beyond 12 dB, the value colour within the scale.
    EXPECT_LE (channelDistance (ImageHelpers::brightestPixel (image, lowReductionReadout), palette::accentBright), 24);
    const auto withinScale = show (12.0f, 0.0f);
    EXPECT_LE (channelDistance (ImageHelpers::brightestPixel (withinScale, lowReductionReadout), palette::accentValue),
               24);

    // Exactly 12 dB fills the track but needs no cap.
    EXPECT_GT (withinScale.getPixelAt (reductionX, barsTop + 1).getRed(), 0xF0);
    EXPECT_GT (channelDistance (withinScale.getPixelAt (reductionX, barsTop + 1), palette::knobPointer), 20);
}

TEST_F (EditorMeters, SixDecibelsUpwardFillsHalfTheTrack)
{
    const auto image = show (0.0f, 6.0f);
    const auto halfway = barsBottom - 108;

    EXPECT_GT (image.getPixelAt (upwardX, halfway + 2).getBrightness(), 0.6f);
    EXPECT_TRUE (isTrack (image.getPixelAt (upwardX, halfway - 2)));
    EXPECT_LE (channelDistance (image.getPixelAt (upwardX, barsBottom - 1), palette::textMuted), 12);
    EXPECT_EQ (Access::upwardText (6.0f), "+6.0");
}

TEST_F (EditorMeters, TimerCopiesPublishedValuesAndClearingZeroesThem)
{
    const float reductions[] = { 1.5f, 4.0f, 13.0f }, upwards[] = { 0.5f, 0.0f, 2.25f };

    for (size_t band = 0; band < 3; ++band)
    {
        processor.bandGainReductionDb[band] = reductions[band];
        processor.bandUpwardGainDb[band] = upwards[band];
    }

    Access::tick (meter);

    for (size_t band = 0; band < 3; ++band)
    {
        EXPECT_EQ (meter.shownReductionDb[band], reductions[band]);
        EXPECT_EQ (meter.shownUpwardDb[band], upwards[band]);
    }

    meter.clearShownValues();
    EXPECT_EQ (meter.shownReductionDb, (std::array<float, 3> {}));
    EXPECT_EQ (meter.shownUpwardDb, (std::array<float, 3> {}));

    // Cleared for a stall, the meter does not bring the stale readings back while the
    // processor's chunk counter stands still, and follows them again once it moves.
    Access::tick (meter);
    EXPECT_EQ (meter.shownReductionDb, (std::array<float, 3> {}));
    processor.processedChunkCount.fetch_add (1);
    Access::tick (meter);
    EXPECT_EQ (meter.shownReductionDb[1], reductions[1]);

    EXPECT_TRUE (meter.isOpaque());
    EXPECT_TRUE (
        meter.getTooltip().startsWith ("BAND DYNAMICS: Coral bars show gain reduction; pale bars show upward"));
}

TEST_F (EditorMeters, ScaleIsDrawnOnceAtTheLeft)
{
    const auto image = show (0.0f, 0.0f);
    const auto scaleColour = palette::accentMuted.brighter (0.3f);

    // The "12" at the top of the scale and the "dB" unit beside the readouts.
    EXPECT_GT (ImageHelpers::countPixelsNear (image, { 12, barsTop - 7, 18, 14 }, scaleColour, 30), 3);
    EXPECT_GT (ImageHelpers::countPixelsNear (image, { 12, 266, 18, 15 }, scaleColour, 30), 3);

    // Nowhere else: not beside the mid or high band.
    EXPECT_EQ (
        ImageHelpers::countPixelsNear (image, { 100, barsTop - 7, 140, barsBottom - barsTop + 14 }, scaleColour, 12),
        0);
}

// The meter decides whether a readout changed without printing it; it must agree with the
// printed texts everywhere, above all at values halfway between two tenths and around zero.
TEST (MeterReadouts, AlikeExactlyWhenTheTextsAreEqual)
{
    const std::pair<float, float> pairs[] = {
        { 0.05f, 0.04f }, { 0.05f, 0.06f },  { 0.15f, 0.149f },          { 0.25f, 0.2f },    { 12.25f, 12.2f },
        { -0.0f, 0.0f },  { -0.04f, 0.04f }, { -0.06f, -0.04f },         { -0.04f, -0.02f }, { 3.0f, 3.0f },
        { 2.95f, 3.0f },  { 2.949f, 2.9f },  { 1.0e9f, 1.0e9f + 64.0f }, { 99.95f, 100.0f },
    };
    for (const auto& [a, b] : pairs)
        EXPECT_EQ (Access::readoutsAlike (a, b), Access::reductionText (a) == Access::reductionText (b))
            << a << " " << b;

    juce::Random random (11);
    for (int i = 0; i < 20000; ++i)
    {
        const float a = random.nextFloat() * 30.0f - 1.0f;
        const float b = a + (random.nextFloat() - 0.5f) * 0.3f;
        ASSERT_EQ (Access::readoutsAlike (a, b), Access::upwardText (a) == Access::upwardText (b)) << a << " " << b;
    }
}
