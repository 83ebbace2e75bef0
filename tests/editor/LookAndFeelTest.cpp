/*
 * Checks the colours, button and knob drawing, font sizes, tooltip placement and popup menu sizes
 * of the look and feel. The drawing tests call one draw method into an offscreen image and then
 * probe single pixels or count pixels near a colour. Flat fills are compared exactly, while
 * blended or antialiased spots get a tolerance. The probe coordinates follow from the component
 * sizes set in each test, so changing a size means working out its pixels again.
 */
#include "editor/LentraLookAndFeel.h"
#include "helpers/ImageHelpers.h"

#include <gtest/gtest.h>

using ImageHelpers::channelDistance;

namespace
{
// googletest builds a new fixture for each test, so styles and bounds set in one test cannot leak
// into another. The components are passed to the draw methods as arguments and are never assigned
// this look and feel.
struct EditorLookAndFeel : ::testing::Test
{
    LentraLookAndFeel lookAndFeel;

    // The image takes its size from the button, so the bounds must be set before the call. Green
    // is passed as the background colour and matches none of the expected fills, so a style that
    // painted the passed colour would fail its test.
    juce::Image drawButtonBackground (juce::TextButton& button, bool hovered, bool pressed)
    {
        return ImageHelpers::renderDrawing (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g) {
            lookAndFeel.drawButtonBackground (g, button, juce::Colours::green, hovered, pressed);
        });
    }

    juce::Image drawRotary (juce::Slider& slider, int size)
    {
        slider.setBounds (0, 0, size, size);
        const auto params = slider.getRotaryParameters();
        // The draw method takes a proportion of the range, not the value: in -24..24 a value of 0
        // becomes 0.5 and 12 becomes 0.75.
        const auto position = (float) slider.valueToProportionOfLength (slider.getValue());
        return ImageHelpers::renderDrawing (size, size, [&] (juce::Graphics& g) {
            lookAndFeel.drawRotarySlider (g, 0, 0, size, size, position, params.startAngleRadians,
                                          params.endAngleRadians, slider);
        });
    }
};

// A colour with a channel brightened the way the framework does it, worked out by hand.
int brighterChannel (int c, float k) { return (int) (255.0f - (1.0f / (1.0f + k)) * (float) (255 - c)); }
} // namespace

TEST_F (EditorLookAndFeel, PaletteAndColourSettingsHoldTheirValues)
{
    // The values are repeated here as literals, so an edit to a palette colour fails until this
    // table is changed too. The comparison includes alpha.
    const std::pair<juce::Colour, juce::uint32> palette[] = {
        { palette::frame, 0xFF0F1013 },         { palette::frameEdge, 0xFF1C1F23 },
        { palette::deckTop, 0xFF292C31 },       { palette::deckBottom, 0xFF1C1F23 },
        { palette::deckHighlight, 0xFF3A3F46 }, { palette::displayTop, 0xFF211415 },
        { palette::displayBottom, 0xFF3B2324 }, { palette::cellTop, 0xFF261718 },
        { palette::cellBottom, 0xFF321E1F },    { palette::cellDivider, 0xFF130F10 },
        { palette::displayInk, 0xFFFF9D8C },    { palette::accent, 0xFFEF6B59 },
        { palette::accentBright, 0xFFFFA190 },  { palette::accentValue, 0xFFCF6150 },
        { palette::accentMuted, 0xFF6E3C38 },   { palette::onAccent, 0xFFFFF4F1 },
        { palette::textBright, 0xFFDFE4E8 },    { palette::textPrimary, 0xFFAAB3BC },
        { palette::textMuted, 0xFF747D86 },     { palette::textDim, 0xFF474D55 },
        { palette::knobTrack, 0xFF141619 },     { palette::knobPointer, 0xFFBCC6CF },
        { palette::control, 0xFF131518 },       { palette::controlEdge, 0xFF2A2E34 },
        { palette::raised, 0xFF22252A },        { palette::popup, 0xFF17191D },
        { palette::popupText, 0xFFC9A5A0 },     { palette::meterTrack, 0xFF1A1011 },
        { palette::error, 0xFFFF5A4F },
    };
    // This counts the rows of the table above, not the colours the palette declares. A new palette
    // colour needs both a row and a higher count here, or it goes unchecked.
    ASSERT_EQ (std::size (palette), 29u);

    for (const auto& [colour, argb] : palette)
        EXPECT_EQ (colour.getARGB(), argb) << juce::String::toHexString ((int) argb);

    // Alpha matters in several rows: the combo box background and outline are fully transparent,
    // the text highlight 0x59 is 89/255 or about 35 %, and the focused outline 0xB2 is 178/255 or
    // about 70 %.
    const std::pair<int, juce::uint32> settings[] = {
        { juce::ResizableWindow::backgroundColourId, 0xFF0F1013 },
        { juce::Label::textColourId, 0xFFAAB3BC },
        { juce::Slider::rotarySliderOutlineColourId, 0xFF141619 },
        { juce::Slider::rotarySliderFillColourId, 0xFFEF6B59 },
        { juce::Slider::thumbColourId, 0xFFBCC6CF },
        { juce::ComboBox::textColourId, 0xFFCF6150 },
        { juce::ComboBox::arrowColourId, 0xFFCF6150 },
        { juce::ComboBox::backgroundColourId, 0x00000000 },
        { juce::ComboBox::outlineColourId, 0x00000000 },
        { juce::PopupMenu::backgroundColourId, 0xFF17191D },
        { juce::PopupMenu::textColourId, 0xFFC9A5A0 },
        { juce::PopupMenu::headerTextColourId, 0xFFEF6B59 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFFEF6B59 },
        { juce::PopupMenu::highlightedTextColourId, 0xFFFFF4F1 },
        { juce::TextButton::buttonColourId, 0xFF22252A },
        { juce::TextButton::buttonOnColourId, 0xFF22252A },
        { juce::TextButton::textColourOffId, 0xFFAAB3BC },
        { juce::TextButton::textColourOnId, 0xFFDFE4E8 },
        { juce::TooltipWindow::backgroundColourId, 0xFF17191D },
        { juce::TooltipWindow::textColourId, 0xFFFFF4F1 },
        { juce::TooltipWindow::outlineColourId, 0xFF2A2E34 },
        { juce::BubbleComponent::backgroundColourId, 0xFFEF6B59 },
        { juce::BubbleComponent::outlineColourId, 0xFFEF6B59 },
        { juce::TextEditor::backgroundColourId, 0xFE0F1013 },
        { juce::TextEditor::textColourId, 0xFFDFE4E8 },
        { juce::TextEditor::highlightColourId, 0x59EF6B59 },
        { juce::TextEditor::highlightedTextColourId, 0xFFDFE4E8 },
        { juce::TextEditor::outlineColourId, 0xFF2A2E34 },
        { juce::TextEditor::focusedOutlineColourId, 0xB2EF6B59 },
        { juce::CaretComponent::caretColourId, 0xFFEF6B59 },
    };

    for (const auto& [id, argb] : settings)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);
}

TEST_F (EditorLookAndFeel, LedLampFollowsToggleStateNotThePressedFlag)
{
    juce::TextButton button ("ON");
    button.setBounds (0, 0, 30, 30);
    setStyle (button, "led");

    // Lamp centre: S is the whole 30 x 30 square, the lamp is S less 7.2 px on every side.
    button.setToggleState (true, juce::dontSendNotification);
    // The lamp spans 7.2 to 22.8 px, so this pixel is well inside it. The bounds ask for more than
    // the plain accent, whose green of 0x6B is below 0x70.
    const auto lit = drawButtonBackground (button, false, false).getPixelAt (14, 14);
    EXPECT_GT (lit.getRed(), 0xE0);
    EXPECT_GT (lit.getGreen(), 0x70);

    button.setToggleState (false, juce::dontSendNotification);
    // Pressed is passed while the toggle is off, so a lamp that followed the mouse would light up
    // here. The hovered case below must also stay unlit, just in a lighter grey.
    const auto unlitPressed = drawButtonBackground (button, false, true);
    EXPECT_LE (channelDistance (unlitPressed.getPixelAt (15, 15), juce::Colour (0xFF2A2D32)), 1);
    EXPECT_LE (
        channelDistance (drawButtonBackground (button, true, false).getPixelAt (15, 15), juce::Colour (0xFF3A3E44)), 1);

    // The well outside the lamp is near-black whatever the state; no text is ever drawn.
    EXPECT_LE (channelDistance (unlitPressed.getPixelAt (15, 4), juce::Colour (0xFF060708)), 2);
    const auto text = ImageHelpers::renderDrawing (
        30, 30, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, true, true); });
    // 900 is 30 x 30: with a tolerance of 0, not one pixel may change, although the button has the
    // text "ON" and both state flags are set.
    EXPECT_EQ (ImageHelpers::countPixelsNear (text, text.getBounds(), juce::Colours::transparentBlack, 0), 900);
}

TEST_F (EditorLookAndFeel, PillInnerShadowOnlyFromTwelvePixelsWide)
{
    juce::TextButton button;
    setStyle (button, "pill");

    button.setBounds (0, 0, 11, 26);
    // At 11 px wide, column 5 is the middle one, so this is where an inner shadow would show if
    // the width limit were dropped.
    EXPECT_EQ (drawButtonBackground (button, false, false).getPixelAt (5, 2), palette::control);

    // At 12 px the 1 px shadow starts at x = 5.5 and half covers pixel 5.
    button.setBounds (0, 0, 12, 26);
    const auto shaded = drawButtonBackground (button, false, false).getPixelAt (5, 2);
    EXPECT_LT (shaded.getBrightness(), palette::control.getBrightness());

    button.setBounds (0, 0, 80, 26);
    const auto wide = drawButtonBackground (button, false, false);
    // The expected colour is worked out by blending, not stored: black at 0x59 leaves about 65 %
    // of the control colour, so its red of 19 drops to about 12. The probe at y = 13 then proves
    // that the shadow stays near the top edge.
    const auto expected = palette::control.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    EXPECT_LE (channelDistance (wide.getPixelAt (40, 2), expected), 1);
    EXPECT_EQ (wide.getPixelAt (40, 13), palette::control);
}

TEST_F (EditorLookAndFeel, ButtonFillsFollowStyleAndState)
{
    juce::TextButton button;
    button.setBounds (0, 0, 60, 24);

    // Default style, pressed: 0x22252A with every channel divided by 1.18.
    EXPECT_EQ (drawButtonBackground (button, true, true).getPixelAt (30, 12).getARGB(), 0xFF1C1F23u);
    EXPECT_EQ (drawButtonBackground (button, false, false).getPixelAt (30, 12), palette::raised);

    setStyle (button, "primary");
    const auto hovered = drawButtonBackground (button, true, false).getPixelAt (30, 12);
    // Worked through, 0xEF (239) gives 255 - 16 / 1.1 = 240.45, cut to 240. In the same way 0x6B
    // becomes 120 and 0x59 becomes 104.
    EXPECT_EQ (hovered.getARGB(),
               juce::Colour ((juce::uint8) brighterChannel (0xEF, 0.1f), (juce::uint8) brighterChannel (0x6B, 0.1f),
                             (juce::uint8) brighterChannel (0x59, 0.1f))
                   .getARGB());

    setStyle (button, "text");
    const auto text = drawButtonBackground (button, true, true);
    EXPECT_EQ (ImageHelpers::countPixelsNear (text, text.getBounds(), juce::Colours::transparentBlack, 0), 60 * 24);

    // The style is compared exactly: another case is just the default button.
    setStyle (button, "Primary");
    EXPECT_EQ (drawButtonBackground (button, false, false).getPixelAt (30, 12), palette::raised);
}

TEST_F (EditorLookAndFeel, BipolarKnobMarksZeroWithADot)
{
    // 100 px knob: track radius 47, track width 3.2, so the top of the track is at y = 3.
    juce::Slider bipolar (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // The range must come first, because setValue clamps to the current range. Zero sits at
    // proportion 0.5, which is the top of the knob.
    bipolar.setRange (-24.0, 24.0);
    bipolar.setValue (0.0);
    const auto image = drawRotary (bipolar, 100);
    EXPECT_LE (channelDistance (image.getPixelAt (49, 3), palette::accent), 40);
    // A dot as wide as the 3.2 px track covers about 8 pixels, so a limit of 20 lets it through
    // but not an arc. The next check uses a wider tolerance to catch faint accent pixels from row
    // 20 down.
    EXPECT_LT (ImageHelpers::countPixelsNear (image, image.getBounds(), palette::accent, 40), 20);
    EXPECT_EQ (ImageHelpers::countPixelsNear (image, { 0, 20, 100, 80 }, palette::accent, 60), 0);

    // A unipolar knob at its minimum shows only the track.
    juce::Slider unipolar (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    unipolar.setRange (0.0, 100.0);
    unipolar.setValue (0.0);
    const auto empty = drawRotary (unipolar, 100);
    EXPECT_EQ (ImageHelpers::countPixelsNear (empty, empty.getBounds(), palette::accent, 60), 0);
    EXPECT_LE (channelDistance (empty.getPixelAt (49, 3), palette::knobTrack), 8);

    // Off zero, the arc grows from the top towards the value.
    bipolar.setValue (12.0);
    // With JUCE's default rotary angles of 1.2 pi to 2.8 pi, proportion 0.75 is 2.4 pi, or 72
    // degrees right of the top, so the arc stays in the upper right quarter. The left check stops
    // at column 45 to leave room for the arc's start around the centre line.
    const auto positive = drawRotary (bipolar, 100);
    EXPECT_GT (ImageHelpers::countPixelsNear (positive, { 50, 0, 50, 50 }, palette::accent, 40), 40);
    EXPECT_EQ (ImageHelpers::countPixelsNear (positive, { 0, 0, 45, 100 }, palette::accent, 60), 0);
}

TEST_F (EditorLookAndFeel, SmallKnobKeepsMinimumTrack)
{
    // 16 px: radius floors at 8 and the track at 2 px, so the track reaches 1.75 px past
    // the box on every side; the top of the track is centred 8 px above the centre.
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (1.0);
    // The knob is drawn at (12, 12) on a larger canvas, because an image of its own size would cut
    // off the part outside the box. The centre is (20, 20), the top of the track is at y = 12 and
    // its outer edge at 10.25, so row 9 must stay empty.
    const auto image = ImageHelpers::renderDrawing (40, 40, [&] (juce::Graphics& g) {
        const auto params = slider.getRotaryParameters();
        lookAndFeel.drawRotarySlider (g, 12, 12, 16, 16, 1.0f, params.startAngleRadians, params.endAngleRadians,
                                      slider);
    });
    EXPECT_LE (channelDistance (image.getPixelAt (19, 12), palette::accent), 40);
    EXPECT_EQ (image.getPixelAt (19, 9).getAlpha(), 0);
}

TEST_F (EditorLookAndFeel, ComboFontSizeSwitchesAtTwentySixPixels)
{
    juce::ComboBox box;
    // 26 px is the first height with the large font; the 25 px case below pins the other side of
    // the limit.
    box.setBounds (0, 0, 120, 26);
    auto font = lookAndFeel.getComboBoxFont (box);
    EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    EXPECT_EQ (font.getTypefacePtr()->getStyle(), "Bold");

    box.setBounds (0, 0, 120, 25);
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 14.0f);

    juce::Label label;
    lookAndFeel.positionComboBoxText (box, label);
    // The label starts at the left edge and gives up 12 px on the right: 120 - 12 = 108. It must
    // also receive the font that matches the box height.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 108, 25));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 14.0f);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
}

TEST_F (EditorLookAndFeel, TooltipOpensAwayFromTheNearCornerAndStaysInside)
{
    const juce::Rectangle<int> editor { 0, 0, 1020, 640 };
    const juce::String tip = "IN/OUT LINK: Moving INPUT or OUTPUT moves the other in the opposite direction by the "
                             "same dB amount.";

    const auto nearBottomRight = lookAndFeel.getTooltipBounds (tip, { 1010, 630 }, editor);
    EXPECT_TRUE (editor.contains (nearBottomRight));
    // Near the corner the tooltip must end left of and above the pointer, so it cannot cover the
    // spot being pointed at.
    EXPECT_LT (nearBottomRight.getRight(), 1010);
    EXPECT_LT (nearBottomRight.getBottom(), 630);

    // Upper left: 24 px right of and 6 px below the pointer.
    const auto nearTopLeft = lookAndFeel.getTooltipBounds (tip, { 40, 30 }, editor);
    EXPECT_EQ (nearTopLeft.getPosition(), juce::Point<int> (64, 36));
    // Dropping the origins compares sizes alone: the pointer position may move the tooltip but
    // must not change how its text wraps.
    EXPECT_EQ (nearTopLeft.withZeroOrigin(), nearBottomRight.withZeroOrigin());
    EXPECT_LE (nearTopLeft.getWidth(), 320 + 24);
    EXPECT_GT (nearTopLeft.getHeight(), 14 + 14); // long text wraps onto at least two lines

    // Bottom right away from the corner: exactly (width + 12) left and (height + 6) up.
    const auto inside = lookAndFeel.getTooltipBounds (tip, { 900, 500 }, editor);
    // The size depends on text measurement, so the position is derived from the returned bounds.
    // Whatever the size, the right edge lands at 888 and the bottom at 494.
    EXPECT_EQ (inside.getPosition(), juce::Point<int> (900 - inside.getWidth() - 12, 500 - inside.getHeight() - 6));
}

TEST_F (EditorLookAndFeel, PopupItemsAndMenuMetrics)
{
    const juce::Rectangle<int> area { 0, 0, 160, 30 };
    // The image is filled with the popup colour first, so an item that paints no background reads
    // as exactly that colour. The two fixed false flags stand for separator and submenu.
    const auto draw = [&] (bool active, bool highlighted, bool ticked) {
        return ImageHelpers::renderDrawing (
            160, 30,
            [&] (juce::Graphics& g) {
                lookAndFeel.drawPopupMenuItem (g, area, false, active, highlighted, ticked, false, "punchy", {},
                                               nullptr, nullptr);
            },
            palette::popup);
    };

    EXPECT_EQ (draw (true, true, false).getPixelAt (150, 15), palette::accent);
    EXPECT_EQ (draw (false, true, false).getPixelAt (150, 15), palette::popup); // inactive: never highlighted
    EXPECT_LE (channelDistance (draw (true, false, true).getPixelAt (14, 15), palette::accent), 30); // tick dot

    int width = 0, height = 0;
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 24, width, height);
    // A separator ignores the standard height of 24 that is passed in and reports its own 50 x 9.
    EXPECT_EQ (juce::Point<int> (width, height), juce::Point<int> (50, 9));
    lookAndFeel.getIdealPopupMenuItemSize ("loud", false, 0, width, height);
    // A standard height of 0 means none was given and falls back to 30; a positive one, such as 22
    // below, is used as it is.
    EXPECT_EQ (height, 30);
    // The text is measured with the same 15 px body font, so the check holds whatever the glyph
    // widths are and pins just the 48 px added around them.
    EXPECT_EQ (width, juce::roundToInt (getTextWidth (uiFont (15.0f, FontRole::body), "loud")) + 48);
    lookAndFeel.getIdealPopupMenuItemSize ("loud", false, 22, width, height);
    EXPECT_EQ (height, 22);
    EXPECT_EQ (lookAndFeel.getPopupMenuBorderSize(), 4);
}
