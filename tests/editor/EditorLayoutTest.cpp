/*
 * Pins the pixel positions of the editor's controls and painted areas at many window sizes, and
 * checks rules that hold at each tested size, such as no two pieces overlapping. The tests size an
 * editor through layOut, which returns a copy of the painted areas, while parts refers to the live
 * controls. A stored layout therefore keeps its own numbers, but parts shows only the latest
 * resize and has to be checked before the next one.
 */
#include "EditorTestAccess.h"

#include <gtest/gtest.h>

// The window's layout at the sizes people and hosts use. Every expected rectangle below was
// worked out by hand from the design's rules (header strip, display panel, knob row, footer).

using Access = EditorTestAccess;
using Rect = juce::Rectangle<int>;

namespace
{
// Each test gets a new fixture, so no size carries over. The member order matters: the editor is
// built from the processor and parts from the editor, and destruction runs the other way.
struct EditorLayout : ::testing::Test
{
    TessaryAudioProcessor processor;
    TessaryAudioProcessorEditor editor { processor };
    Access::Parts parts = Access::parts (editor);

    // Resizing lays the children out before setSize returns, so the areas can be read at once. A
    // size the editor already has triggers no new layout, so at 1020 x 640 the test sees the one
    // made at construction.
    Access::Layout layOut (int width, int height)
    {
        editor.setSize (width, height);
        return Access::layout (editor);
    }
};
} // namespace

TEST_F (EditorLayout, DefaultSizePlacesEverythingWhereTheDesignSays)
{
    const auto layout = layOut (1020, 640);

    EXPECT_EQ (parts.processButton.getBounds(), Rect (16, 16, 28, 28));
    EXPECT_EQ (layout.logoArea, Rect (68, 11, 262, 38));
    EXPECT_EQ (parts.oversamplingBox.getBounds(), Rect (950, 15, 54, 30));
    EXPECT_EQ (parts.oversamplingLabel.getBounds(), Rect (804, 20, 144, 20));
    EXPECT_EQ (layout.presetArea, Rect (342, 14, 380, 32));
    EXPECT_EQ (parts.loadPresetButton.getBounds(), Rect (342, 14, 70, 32));
    EXPECT_EQ (parts.presetNameLabel.getBounds(), Rect (420, 14, 224, 32));
    EXPECT_EQ (parts.savePresetButton.getBounds(), Rect (652, 14, 70, 32));

    // The display's border of one pixel leaves 994 x 354 inside, and the three columns with their
    // 2-pixel gaps fill the width exactly: 112 + 2 + 679 + 2 + 199 = 994.
    EXPECT_EQ (layout.displayArea, Rect (12, 58, 996, 356));
    EXPECT_EQ (layout.selectorColumn, Rect (13, 59, 112, 354));
    EXPECT_EQ (parts.bandMeter.getBounds(), Rect (808, 59, 199, 354));
    EXPECT_EQ (parts.spectrum.getBounds(), Rect (127, 59, 679, 354));

    // Four cells of 87 with 2-pixel gaps; tall cells put the caption h/9 down and the box
    // (min(30, h/3) + 4 high) max(3, (h - box)/18) above the cell's bottom.
    const std::pair<juce::Label*, juce::ComboBox*> selectors[] = { { &parts.modeLabel, &parts.modeBox },
                                                                   { &parts.detectorModeLabel, &parts.detectorModeBox },
                                                                   { &parts.detectorTypeLabel, &parts.detectorTypeBox },
                                                                   { &parts.gainCompLabel, &parts.gainCompBox } };
    // Each top is 87 + 2 below the last, and the final cell ends at 326 + 87 = 413, the column's
    // bottom. Within a cell the box is min(30, 29) + 4 = 33 high and starts at 87 - 33 - 3 = 51.
    const int cellTops[] = { 59, 148, 237, 326 };

    for (size_t i = 0; i < 4; ++i)
    {
        const auto y = cellTops[i];
        EXPECT_EQ (layout.selectorCells[i], Rect (13, y, 112, 87)) << "cell " << i;
        EXPECT_EQ (selectors[i].first->getBounds(), Rect (13, y + 9, 112, 22)) << "caption " << i;
        EXPECT_EQ (selectors[i].second->getBounds(), Rect (21, y + 51, 96, 33)) << "box " << i;
    }

    // The section starts 8 below the display, which ends at 58 + 356 = 414. The notch shares its
    // lower edge (576 + 18 = 422 + 172 = 594) and is centred on the window (392 + 118 = 510).
    EXPECT_EQ (layout.knobSection, Rect (12, 422, 996, 172));
    EXPECT_EQ (layout.knobPanelNotch, Rect (392, 576, 236, 18));

    // Columns 137 wide from x = 28; K = 106, N = round(0.84 * 106) = 89; centre line y = 489.
    const juce::Slider* knobs[] = { &parts.inputSlider,     &parts.adaptSlider, &parts.stereoLinkSlider,
                                    &parts.ffFbBlendSlider, &parts.colorSlider, &parts.warmthSlider,
                                    &parts.outputSlider };
    const juce::Label* captions[] = { &parts.inputLabel,     &parts.adaptLabel, &parts.stereoLinkLabel,
                                      &parts.ffFbBlendLabel, &parts.colorLabel, &parts.warmthLabel,
                                      &parts.outputLabel };

    for (int i = 0; i < 7; ++i)
    {
        const auto centreX = 28 + i * 137 + 68;
        const auto outer = i == 0 || i == 6;
        const auto expectedKnob = outer ? Rect (centreX - 44, 445, 89, 89) : Rect (centreX - 53, 436, 106, 106);
        EXPECT_EQ (knobs[i]->getBounds(), expectedKnob) << "column " << i;
        EXPECT_EQ (captions[i]->getBounds(), Rect (28 + i * 137, 544, 137, 20)) << "column " << i;
        EXPECT_EQ (layout.knobCentres[(size_t) i], juce::Point<float> ((float) centreX, 489.0f)) << "column " << i;
        EXPECT_NEAR (layout.knobFaceRadii[(size_t) i], outer ? 35.54f : 42.0f, 1.0e-4f) << "column " << i;
    }

    EXPECT_EQ (parts.inputSlider.getBounds(), Rect (52, 445, 89, 89));
    EXPECT_EQ (parts.adaptSlider.getBounds(), Rect (180, 436, 106, 106));
    // Each button is centred under an outer knob: 30 + 66 = 96 is the first column's centre, and
    // 852 + 66 = 918 is the last one's (28 + 6 * 137 + 68).
    EXPECT_EQ (parts.gainLinkButton.getBounds(), Rect (30, 603, 132, 28));
    EXPECT_EQ (parts.autoGainButton.getBounds(), Rect (852, 603, 132, 28));
}

TEST_F (EditorLayout, MinimumSizeUsesTheShortSelectorCells)
{
    const auto layout = layOut (900, 520);

    // Display 236 high, cells (234 - 6) / 4 = 57: caption and box as one 50-pixel block.
    EXPECT_EQ (layout.selectorCells[0], Rect (13, 59, 112, 57));
    // The 7 spare pixels are halved in integers, so the block starts at 59 + 3 = 62 and the box
    // follows directly at 62 + 22 = 84.
    EXPECT_EQ (parts.modeLabel.getBounds(), Rect (13, 62, 112, 22));
    EXPECT_EQ (parts.modeBox.getBounds(), Rect (21, 84, 96, 28));
    EXPECT_EQ (parts.bandMeter.getWidth(), 175);
    EXPECT_EQ (layout.presetArea.getWidth(), 346);
    EXPECT_EQ (layout.presetArea.getX(), 342);
}

TEST_F (EditorLayout, SelectorCellsSwitchArrangementBetween73And74Pixels)
{
    // Cells are (H - 292) / 4 high: 74 at H = 588, 73 at H = 587.
    layOut (1020, 588);
    // The 292 is 284 outside the display, 2 for its border and 6 for the three gaps. So 588 gives
    // 296 / 4 = 74, while 587 gives 73.75, which drops to 73.
    const auto tall = Access::layout (editor).selectorCells[0];
    ASSERT_EQ (tall.getHeight(), 74);
    EXPECT_EQ (parts.modeLabel.getBounds(), Rect (13, 59 + 8, 112, 22));
    // The box is 74 / 3 + 4 = 28 high. (74 - 28) / 18 is only 2, so the minimum gap of 3 applies.
    EXPECT_EQ (parts.modeBox.getBounds(), Rect (21, 59 + 74 - 28 - 3, 96, 28));

    layOut (1020, 587);
    const auto shortCell = Access::layout (editor).selectorCells[0];
    ASSERT_EQ (shortCell.getHeight(), 73);
    EXPECT_EQ (parts.modeLabel.getBounds(), Rect (13, 59 + 11, 112, 22));
    EXPECT_EQ (parts.modeBox.getBounds(), Rect (21, 59 + 11 + 22, 96, 28));
}

TEST_F (EditorLayout, MeterWidthFollowsTheWindowBetweenItsLimits)
{
    // Fixed at 170 below W = 874 (reachable only when a host ignores the minimum), then
    // (W - 24) / 5 up to 220.
    const std::pair<int, int> cases[] = { { 700, 170 },  { 860, 170 },  { 873, 170 },  { 874, 170 }, { 879, 171 },
                                          { 1020, 199 }, { 1123, 219 }, { 1124, 220 }, { 3000, 220 } };

    // The widths sit on both sides of each switch: at 873, 849 / 5 = 169 is lifted to 170, and at
    // 1123, 1099 / 5 = 219 is still below the cap. setSize does not apply the window's resize
    // limits, so small widths can be tried.
    for (const auto& [width, meterWidth] : cases)
    {
        layOut (width, 640);
        EXPECT_EQ (parts.bandMeter.getWidth(), meterWidth) << "W = " << width;
        EXPECT_EQ (parts.bandMeter.getRight(), width - 13) << "W = " << width;
        EXPECT_EQ (parts.spectrum.getRight(), parts.bandMeter.getX() - 2) << "W = " << width;
    }
}

TEST_F (EditorLayout, PresetBarIsCentredOnlyFromW1064)
{
    // Below 1064 it keeps 12 pixels from the logo area's end (x = 342); from there on it
    // sits on the centre line. It is 380 wide throughout this range.
    for (const auto width : { 1000, 1063 })
    {
        // At 1063 a centred bar would start at 531 - 190 = 341, inside the 12-pixel gap, so it
        // stays at 342 with its centre at 532. At 1064 the sum is 532 - 190 = 342, which just
        // fits.
        const auto area = layOut (width, 640).presetArea;
        EXPECT_EQ (area, Rect (342, 14, 380, 32)) << "W = " << width;
        EXPECT_NE (area.getCentreX(), width / 2) << "W = " << width;
    }

    for (const auto width : { 1064, 1100, 1600, 3000 })
    {
        const auto area = layOut (width, 640).presetArea;
        EXPECT_EQ (area.getWidth(), 380) << "W = " << width;
        EXPECT_EQ (area.getCentreX(), width / 2) << "W = " << width;
    }
}

TEST_F (EditorLayout, KnobSizesStayInTheirRange)
{
    // Narrow windows shrink the knobs down to 60; the outer knobs are always 0.84 of the
    // inner size, rounded to the nearest pixel.
    for (const auto width : { 300, 500, 600, 700, 800, 900, 1020, 1600, 3000 })
    {
        layOut (width, 640);
        const auto inner = parts.adaptSlider.getWidth();
        const auto outer = parts.inputSlider.getWidth();
        EXPECT_GE (inner, 60) << "W = " << width;
        EXPECT_LE (inner, 112) << "W = " << width;
        EXPECT_LE (std::abs ((float) outer - 0.84f * (float) inner), 0.5f) << "W = " << width;
    }

    layOut (600, 640); // columns (576 - 32) / 7 = 77 wide: K = 77 - 14 = 63
    EXPECT_EQ (parts.adaptSlider.getWidth(), 63);
    EXPECT_EQ (parts.inputSlider.getWidth(), 53);
}

TEST_F (EditorLayout, NothingOverlapsOrLeavesTheWindow)
{
    for (const auto& [width, height] : { std::pair { 900, 520 }, { 1020, 640 }, { 1600, 1000 }, { 3000, 1800 } })
    {
        const auto layout = layOut (width, height);
        const auto window = editor.getLocalBounds();
        // The logo is painted and is no child component, so it is added by hand. The loop skips
        // hidden children, which leaves out the tooltip window.
        std::vector<std::pair<juce::String, Rect>> pieces { { "logo", layout.logoArea } };

        for (auto* child : editor.getChildren())
            if (child->isVisible())
                pieces.emplace_back (child->getName().isNotEmpty() ? child->getName() : typeid (*child).name(),
                                     child->getBounds());

        // Every visible child: spectrum, meter and the 5 + 5 + 7 + 13 controls and captions.
        ASSERT_EQ (pieces.size(), 1u + 32u);

        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const auto& [name, bounds] = pieces[i];
            // An empty rectangle intersects nothing, so a control squeezed to zero size would
            // otherwise pass the overlap test below. Rectangles that merely share an edge do not
            // intersect either, as with a selector's caption and box at 900 x 520.
            EXPECT_FALSE (bounds.isEmpty()) << name << " at " << width << " x " << height;
            EXPECT_TRUE (window.contains (bounds))
                << name << " " << bounds.toString() << " at " << width << " x " << height;

            for (size_t j = i + 1; j < pieces.size(); ++j)
                EXPECT_FALSE (bounds.intersects (pieces[j].second))
                    << name << " " << bounds.toString() << " and " << pieces[j].first << " "
                    << pieces[j].second.toString() << " at " << width << " x " << height;
        }

        // These two areas are not components, so the loop above has not covered them.
        EXPECT_TRUE (window.contains (layout.presetArea));
        EXPECT_TRUE (window.contains (layout.knobSection));
        EXPECT_FALSE (layout.presetArea.intersects (layout.logoArea));
        EXPECT_FALSE (layout.presetArea.intersects (parts.oversamplingLabel.getBounds()));
    }
}
