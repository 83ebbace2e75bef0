/*
 * Paints the editor's stock JUCE controls as flat vector shapes: buttons, text fields, bubbles,
 * menus, combo boxes, knobs and tooltips. JUCE calls the overrides while it paints or measures a
 * component, and each call works from its arguments and the component's current state, keeping
 * nothing between calls. Several methods come in pairs that share numbers and must change
 * together: the two button passes, menu item sizing and drawing, combo box text placement and
 * arrow, tooltip bounds and tooltip drawing. The constructor's colour table serves components that
 * look colours up by id, while much of the drawing here takes its colours straight from the
 * palette.
 */
#include "LentraLookAndFeel.h"

namespace
{
// A component that never had setStyle called matches none of the names tested below, so it ends up
// with the default raised look.
juce::String styleOf (const juce::Component& component)
{
    return component.getProperties()[lentraStyleProperty].toString();
}

// The component's bounds pulled in by half a pixel, so one-pixel strokes land on whole pixels.
juce::Rectangle<float> strokeBounds (int width, int height)
{
    // A 100 by 30 component gives edges at 0.5 and 99.5 across and 0.5 and 29.5 down, so the
    // outline stays inside the clip region. The clamps stop a component without any size yet from
    // producing a negative rectangle.
    return { 0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0) };
}

// Angles run clockwise from twelve o'clock, as JUCE's rotary angles and addCentredArc do: 0 gives
// the point straight above the centre, a quarter turn the point to its right. Swapping in the
// usual cos/sin order would part the pointer from the arc.
juce::Point<float> pointOnCircle (float cx, float cy, float distance, float angle)
{
    return { cx + distance * std::sin (angle), cy - distance * std::cos (angle) };
}

// Takes a diameter, whereas pointOnCircle takes a radius; callers here double their radii first.
void fillCircle (juce::Graphics& g, float cx, float cy, float diameter)
{
    g.fillEllipse (cx - 0.5f * diameter, cy - 0.5f * diameter, diameter, diameter);
}

const juce::Colour ledWell { 0xFF060708 };
const juce::Colour ledUnlit { 0xFF2A2D32 };
const juce::Colour ledUnlitHovered { 0xFF3A3E44 };
const juce::Colour knobBodyLight { 0xFF23262B };
const juce::Colour knobBodyDark { 0xFF08090B };
const juce::Colour knobFaceTop { 0xFF16181C };
const juce::Colour knobFaceBottom { 0xFF0C0D10 };

// Paints from the back forwards: dark well, ring, then the lamp with its glow when on. The shorter
// side sets the diameter, so the light stays round in a button that is not square.
void drawLed (juce::Graphics& g, const juce::Button& button, bool hovered)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const auto d = juce::jmin (bounds.getWidth(), bounds.getHeight());
    const auto square = juce::Rectangle<float> (d, d).withCentre (bounds.getCentre());
    const auto on = button.getToggleState();

    g.setColour (ledWell);
    g.fillEllipse (square);

    // Pulling the ring in by half its 1.5-pixel stroke keeps its outer edge on the edge of the
    // well.
    g.setColour (on ? palette::accent.withAlpha ((juce::uint8) 0x47) : palette::controlEdge);
    g.drawEllipse (square.reduced (0.75f), 1.5f);

    // A 28-pixel button loses 6.72 pixels on each side here, leaving a lamp 14.56 pixels wide.
    const auto lamp = square.reduced (0.24f * d);
    const auto s = lamp.getWidth();

    if (on)
    {
        const auto centre = square.getCentre();
        // The halo fades to the same colour at zero alpha, so its hue holds all the way out. At 28
        // pixels it ends 11.76 from the centre, inside the 12.5 radius of the filled ellipse, and
        // so shows no hard edge.
        g.setGradientFill (juce::ColourGradient (palette::accent.withAlpha ((juce::uint8) 0x8C), centre,
                                                 palette::accent.withAlpha ((juce::uint8) 0x00),
                                                 centre.translated (0.42f * d, 0.0f), true));
        g.fillEllipse (square.reduced (1.5f));

        // The bright spot sits up and to the left of the lamp's centre, which makes the light look
        // domed and matches the knobs, also lit from the upper left.
        const auto hotSpot = lamp.getCentre().translated (-0.15f * s, -0.20f * s);
        g.setGradientFill (juce::ColourGradient (palette::accentBright, hotSpot, palette::accent.darker (0.15f),
                                                 lamp.getBottomRight(), true));
        g.fillEllipse (lamp);
        return;
    }

    // Hover shows on an unlit lamp only; the lit branch has already returned.
    g.setColour (hovered ? ledUnlitHovered : ledUnlit);
    g.fillEllipse (lamp);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.drawEllipse (lamp, 1.0f);
}
} // namespace

// Sets the defaults that findColour falls back on when a component has no colour of its own for an
// id. Changing an id here does not affect drawing that names the palette directly, such as the
// button backgrounds and knob arcs below.
LentraLookAndFeel::LentraLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, palette::frame);
    setColour (juce::Label::textColourId, palette::textPrimary);
    setColour (juce::Slider::rotarySliderOutlineColourId, palette::knobTrack);
    setColour (juce::Slider::rotarySliderFillColourId, palette::accent);
    setColour (juce::Slider::thumbColourId, palette::knobPointer);
    setColour (juce::ComboBox::textColourId, palette::accentValue);
    setColour (juce::ComboBox::arrowColourId, palette::accentValue);
    // Transparent to match drawComboBox, which lays down no base fill and lets whatever lies
    // behind the box show through.
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::backgroundColourId, palette::popup);
    setColour (juce::PopupMenu::textColourId, palette::popupText);
    setColour (juce::PopupMenu::headerTextColourId, palette::accent);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::onAccent);
    setColour (juce::TextButton::buttonColourId, palette::raised);
    setColour (juce::TextButton::buttonOnColourId, palette::raised);
    setColour (juce::TextButton::textColourOffId, palette::textPrimary);
    setColour (juce::TextButton::textColourOnId, palette::textBright);
    setColour (juce::TooltipWindow::backgroundColourId, palette::popup);
    setColour (juce::TooltipWindow::textColourId, palette::onAccent);
    setColour (juce::TooltipWindow::outlineColourId, palette::controlEdge);
    setColour (juce::BubbleComponent::backgroundColourId, palette::accent);
    setColour (juce::BubbleComponent::outlineColourId, palette::accent);
    // One step short of opaque on purpose: JUCE marks a text editor with a fully opaque background
    // colour as an opaque component and then skips painting its parent behind it, which would
    // leave the rounded corners undrawn.
    setColour (juce::TextEditor::backgroundColourId, palette::frame.withAlpha ((juce::uint8) 0xFE));
    setColour (juce::TextEditor::textColourId, palette::textBright);
    setColour (juce::TextEditor::highlightColourId, palette::accent.withAlpha ((juce::uint8) 0x59));
    setColour (juce::TextEditor::highlightedTextColourId, palette::textBright);
    setColour (juce::TextEditor::outlineColourId, palette::controlEdge);
    setColour (juce::TextEditor::focusedOutlineColourId, palette::accent.withAlpha ((juce::uint8) 0xB2));
    setColour (juce::CaretComponent::caretColourId, palette::accent);
}

//==============================================================================
void LentraLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool hovered, bool pressed)
{
    // For a text button JUCE runs this pass first and drawButtonText second. Both branch on the
    // same style names, so a new style needs a case in each or it gets the default look in one of
    // them.
    const auto style = styleOf (button);
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    if (style == "led")
    {
        drawLed (g, button, hovered);
        return;
    }

    // This style is bare lettering, with all its feedback in the text colour.
    if (style == "text")
        return;

    const auto r = strokeBounds (w, h);

    if (style == "pill")
    {
        g.setColour (palette::control);
        g.fillRoundedRectangle (r, 6.0f);

        // A dark line under the top edge makes the pill look sunken. It stops 5.5 pixels short of
        // either side to clear the rounded corners, and the width test keeps the rectangle from
        // becoming empty or negative.
        if (w > 11)
        {
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
            g.fillRect (juce::Rectangle<float> (5.5f, 2.0f, (float) (w - 11), 1.0f));
        }

        g.setColour (hovered ? palette::controlEdge.brighter (0.25f) : palette::controlEdge);
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
        return;
    }

    // Any other style name, or none, arrives here; only "primary" changes the fill and drops the
    // outline.
    const auto primary = style == "primary";
    const auto base = primary ? palette::accent : palette::raised;
    // Pressed is tested before hovered because a button held down by the mouse is normally hovered
    // as well.
    g.setColour (pressed ? base.darker (0.18f) : hovered ? base.brighter (0.1f) : base);
    g.fillRoundedRectangle (r, 6.0f);

    if (! primary)
    {
        g.setColour (palette::controlEdge);
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
    }
}

void LentraLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool hovered, bool pressed)
{
    const auto style = styleOf (button);
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    if (style == "led")
        return;

    if (style == "pill")
    {
        const auto on = button.getToggleState();
        const auto font = uiFont (16.0f, FontRole::label, 0.04f);
        // Capitals are applied before measuring, so the width used for centring belongs to the
        // string that is really drawn.
        const auto text = button.getButtonText().toUpperCase();
        const auto tw = getTextWidth (font, text);
        // The 6-pixel dot, an 8-pixel gap and the text are centred as one block. With w = 132 and
        // tw = 78, x0 is 66 - 46 = 20, so the dot covers 20 to 26 and the text runs from 34 to
        // 112.
        const auto x0 = w / 2.0f - (14.0f + tw) / 2.0f;

        g.setColour (on ? palette::accent : palette::textDim);
        g.fillEllipse (x0, h / 2.0f - 3.0f, 6.0f, 6.0f);

        const auto colour = on ? palette::textPrimary : palette::textMuted;
        g.setColour (hovered ? colour.brighter (0.25f) : colour);
        g.setFont (font);
        // The 4 spare pixels absorb small differences between measured and drawn width, which
        // could otherwise cut into the last letter.
        g.drawText (text, juce::Rectangle<float> (x0 + 14.0f, 0.0f, tw + 4.0f, h), juce::Justification::centredLeft,
                    false);
        return;
    }

    if (style == "text")
    {
        g.setFont (uiFont (15.0f, FontRole::label, 0.08f));
        g.setColour (pressed ? palette::accent : hovered ? palette::textPrimary : palette::textMuted);
        g.drawText (button.getButtonText().toUpperCase(), button.getLocalBounds().toFloat(),
                    juce::Justification::centred, false);
        return;
    }

    // Raised and primary buttons keep 8 pixels clear on each side, and the fitted call squeezes a
    // long caption onto its single line.
    g.setFont (uiFont (14.0f, FontRole::bodyBold));
    g.setColour (style == "primary" ? palette::onAccent : hovered ? palette::textBright : palette::textPrimary);
    g.drawFittedText (button.getButtonText(),
                      { 8, 0, juce::jmax (button.getWidth() - 16, 0), juce::jmax (button.getHeight(), 0) },
                      juce::Justification::centred, 1);
}

//==============================================================================
void LentraLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Looked up through the editor, so a colour set on one text field wins over the default. The
    // shape is the same as in drawTextEditorOutline, which keeps fill and outline aligned at the
    // corners.
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (strokeBounds (width, height), 6.0f);
}

void LentraLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;

    // A read-only field can hold the focus, for copying text, yet keeps the plain outline because
    // typing has no effect there.
    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (
        editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (strokeBounds (width, height), 6.0f, focused ? 1.5f : 1.0f);
}

//==============================================================================
void LentraLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                    const juce::Rectangle<float>& body)
{
    // The arrow's base shrinks with the bubble: a body of 20 by 10 gets min (12, 8, 6) = 6 pixels,
    // so the arrow cannot outgrow the side it stands on.
    const auto arrowBase = juce::jmin (12.0f, 0.4f * body.getWidth(), 0.6f * body.getHeight());
    juce::Path bubble;
    // The second rectangle is the space the bubble may use. Stretching the body to take in the tip
    // is what makes addBubble draw an arrow at all, and the one-pixel size keeps the tip inside
    // that space rather than on its excluded edge.
    bubble.addBubble (body.reduced (0.5f), body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f }), tip, 5.0f, arrowBase);
    g.setColour (palette::accent);
    g.fillPath (bubble);
}

juce::Font LentraLookAndFeel::getSliderPopupFont (juce::Slider&) { return uiFont (14.0f, FontRole::bodyBold); }

int LentraLookAndFeel::getSliderPopupPlacement (juce::Slider&) { return juce::BubbleComponent::above; }

//==============================================================================
void LentraLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (palette::popup);
    g.setColour (palette::controlEdge);
    g.drawRect (0, 0, width, height, 1);
}

// Leaves room for the one-pixel frame that drawPopupMenuBackground draws around the items.
int LentraLookAndFeel::getPopupMenuBorderSize() { return 4; }

juce::Font LentraLookAndFeel::getPopupMenuFont() { return uiFont (15.0f, FontRole::body); }

// Must agree with drawPopupMenuItem in font and insets. That method uses up 36 pixels of width (3
// + 22 on the left, 8 + 3 on the right), so text 100 wide asks for 148 and has 112 to draw in.
void LentraLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    // A standard height of zero or less means none was requested, and 30 pixels is used.
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : 30;
    idealWidth = juce::roundToInt (getTextWidth (uiFont (15.0f, FontRole::body), text)) + 48;
}

void LentraLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool,
                                           const juce::String& text, const juce::String&, const juce::Drawable*,
                                           const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour (palette::controlEdge);
        // In the 9-pixel row from getIdealPopupMenuItemSize the line falls at offset 4, with equal
        // space above and below.
        g.fillRect (area.getX() + 10, area.getY() + (area.getHeight() - 1) / 2, area.getWidth() - 20, 1);
        return;
    }

    const auto q = area.reduced (3, 1);
    // Disabled items never take the highlight, even under the pointer.
    const auto highlighted = isActive && isHighlighted;

    if (highlighted)
    {
        g.setColour (palette::accent);
        g.fillRoundedRectangle (q.toFloat(), 4.0f);
    }

    if (isTicked)
    {
        g.setColour (highlighted ? palette::onAccent : palette::accent);
        // The dot is centred 11 pixels in, the middle of the 22-pixel gutter that is kept free for
        // every item, so ticked and unticked texts line up.
        g.fillEllipse (
            juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ (float) q.getX() + 11.0f, q.toFloat().getCentreY() }));
    }

    // The order decides overlapping states: disabled beats all, and highlighted comes before
    // ticked because the tick's bright accent would stand out poorly on the accent-coloured bar.
    if (! isActive)
        g.setColour (palette::textPrimary.withAlpha ((juce::uint8) 0xCC));
    else if (highlighted)
        g.setColour (palette::onAccent);
    else if (isTicked)
        g.setColour (palette::accentBright);
    else
        g.setColour (palette::popupText);

    const auto left = q.getX() + 22;
    const auto right = q.getRight() - 8;
    g.setFont (uiFont (15.0f, FontRole::body));
    g.drawFittedText (text, { left, q.getY(), juce::jmax (right - left, 0), q.getHeight() },
                      juce::Justification::centredLeft, 1);
}

void LentraLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    g.setFont (uiFont (14.0f, FontRole::caption, 0.12f));
    g.setColour (palette::accent);
    g.drawFittedText (sectionName.toUpperCase(),
                      { area.getX() + 14, area.getY() + 4, juce::jmax (area.getWidth() - 28, 0),
                        juce::jmax (area.getHeight() - 4, 0) },
                      juce::Justification::centredLeft, 1);
}

//==============================================================================
juce::Font LentraLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Boxes shorter than 26 pixels get the smaller size. In placeSelectorPair a 48-pixel cell
    // leaves a box 26 high and 16-point text, while a 47-pixel cell leaves 25 and drops to 14.
    return uiFont (box.getHeight() >= 26 ? 16.0f : 14.0f, FontRole::bodyBold);
}

void LentraLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The 12 pixels kept free on the right are for the arrow, and drawComboBox subtracts the same
    // 12 when it works out where the text ends. Raising the width to at least 12 first keeps the
    // result from going negative.
    label.setBounds (0, 0, juce::jmax (box.getWidth(), 12) - 12, box.getHeight());
    label.setFont (getComboBoxFont (box));
    // Any label border would move the text away from where drawComboBox expects it.
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setJustificationType (juce::Justification::centred);
    label.setMinimumHorizontalScale (0.8f);
}

void LentraLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                      juce::ComboBox& box)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const juce::Rectangle<float> background { 1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) };

    // An open or pressed box gets a stronger tint than a hovered one. The hover test includes
    // child components because the label covers most of the box.
    if (isButtonDown || box.isPopupActive())
    {
        g.setColour (palette::accent.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (background, 5.0f);
    }
    else if (box.isMouseOver (true))
    {
        g.setColour (palette::accent.withAlpha ((juce::uint8) 0x14));
        g.fillRoundedRectangle (background, 5.0f);
    }

    // The arrow follows the centred text rather than sitting at the far edge.
    const auto tw = juce::jmin (getTextWidth (getComboBoxFont (box), box.getText()), w - 12.0f);
    // Half the text area plus half the text width is the text's right end; the arrow starts 6
    // pixels after it. With w = 96 and tw = 40 that is 42 + 20 + 6 = 68. Text that fills the box
    // would give 90, so the cap of w - 10 = 86 keeps the 7-pixel arrow inside.
    const auto ax = juce::jmin ((w - 12.0f) / 2.0f + tw / 2.0f + 6.0f, w - 10.0f);
    const auto cy = h / 2.0f + 0.5f;

    juce::Path arrow;
    arrow.addTriangle (ax, cy - 2.0f, ax + 7.0f, cy - 2.0f, ax + 3.5f, cy + 2.5f);

    auto colour = box.findColour (juce::ComboBox::arrowColourId);

    if (! box.isEnabled())
        colour = colour.withMultipliedAlpha (0.4f);

    g.setColour (colour);
    g.fillPath (arrow);
}

//==============================================================================
void LentraLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto size = juce::jmin (area.getWidth(), area.getHeight());
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();
    // The 3-pixel margin holds the outer half of the track's stroke. A 112-pixel knob gets radius
    // 53 and knobRadius 40.28. layOutKnobRow repeats the 3 and the 0.76 for knobFaceRadii, so a
    // change here must be made there too.
    const auto radius = juce::jmax (0.5f * size - 3.0f, 8.0f);
    const auto trackWidth = juce::jlimit (2.0f, 3.4f, 0.032f * size);
    const auto knobRadius = 0.76f * radius;
    const auto valueAngle = startAngle + position * (endAngle - startAngle);
    const auto enabled = slider.isEnabled();

    juce::Path track;
    track.addCentredArc (cx, cy, radius, radius, 0.0f, startAngle, endAngle, true);
    g.setColour (palette::knobTrack);
    // The track is 1.5 pixels wider than the value arc, which leaves a dark rim visible along both
    // sides of it.
    g.strokePath (track, { trackWidth + 1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });

    // Bipolar controls grow their arc from zero rather than from the start of the travel.
    auto originAngle = startAngle;

    // Asking the slider for zero's place respects any skew and uneven range: a linear -20 to +10
    // puts the origin two thirds along the travel.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        originAngle = startAngle + (endAngle - startAngle) * (float) slider.valueToProportionOfLength (0.0);

    const auto arcColour = enabled ? palette::accent : palette::textDim;

    // Below this angle the arc would be a mere speck. A bipolar knob at zero then shows a dot at
    // its origin, and one resting at the start of its travel shows nothing.
    if (std::abs (valueAngle - originAngle) > 0.005f)
    {
        juce::Path valueArc;
        // Sorting the two angles makes the arc run clockwise on either side of the origin.
        valueArc.addCentredArc (cx, cy, radius, radius, 0.0f, juce::jmin (valueAngle, originAngle),
                                juce::jmax (valueAngle, originAngle), true);
        g.setColour (arcColour);
        g.strokePath (valueArc, { trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    }
    else if (originAngle > startAngle)
    {
        const auto dot = pointOnCircle (cx, cy, radius, originAngle);
        g.setColour (arcColour);
        fillCircle (g, dot.x, dot.y, trackWidth);
    }

    const auto black = juce::Colours::black;
    const auto white = juce::Colours::white;

    // Drop shadow under the knob.
    const juce::Point<float> shadowCentre { cx, cy + 0.1f * knobRadius };
    juce::ColourGradient shadow (black.withAlpha ((juce::uint8) 0xA6), shadowCentre,
                                 black.withAlpha ((juce::uint8) 0x00),
                                 shadowCentre.translated (1.24f * knobRadius, 0.0f), true);
    // This stop lies at 0.76 * 1.24 = 0.94 of the knob's radius, so the shadow is still dark where
    // it emerges from under the body and then fades to nothing exactly at the edge of the circle
    // filled below.
    shadow.addColour (0.76, black.withAlpha ((juce::uint8) 0x73));
    g.setGradientFill (shadow);
    fillCircle (g, shadowCentre.x, shadowCentre.y, 2.48f * knobRadius);

    // Body.
    g.setGradientFill (juce::ColourGradient (knobBodyLight, cx - knobRadius, cy - knobRadius, knobBodyDark,
                                             cx + knobRadius, cy + knobRadius, false));
    fillCircle (g, cx, cy, 2.0f * knobRadius);

    // Face.
    const auto inset = juce::jmax (0.055f * knobRadius, 1.5f);
    // The face is smaller than the body by the inset, leaving a thin bevel of body colour around
    // it. The 1.5-pixel minimum keeps that bevel visible on small knobs.
    g.setGradientFill (juce::ColourGradient (knobFaceTop, cx, cy - knobRadius + inset, knobFaceBottom, cx,
                                             cy + knobRadius - inset, false));
    fillCircle (g, cx, cy, juce::jmax (2.0f * knobRadius - 2.0f * inset, 0.0f));

    // Rim light along the upper half.
    g.setGradientFill (juce::ColourGradient (white.withAlpha ((juce::uint8) 0x29), cx, cy - knobRadius,
                                             white.withAlpha ((juce::uint8) 0x00), cx, cy, false));
    // One pixel less in diameter keeps the whole stroke on the body. The gradient is fully
    // transparent from the centre down, so the full ellipse shows only in its upper half.
    const auto rimDiameter = juce::jmax (2.0f * knobRadius - 1.0f, 0.0f);
    g.drawEllipse (cx - 0.5f * rimDiameter, cy - 0.5f * rimDiameter, rimDiameter, rimDiameter, 1.0f);

    // Pointer.
    juce::Path pointer;
    pointer.startNewSubPath (pointOnCircle (cx, cy, 0.46f * knobRadius, valueAngle));
    pointer.lineTo (pointOnCircle (cx, cy, 0.80f * knobRadius, valueAngle));
    // The disabled colour is chosen first, so a disabled knob does not brighten under the mouse.
    g.setColour (! enabled                        ? palette::textDim
                 : slider.isMouseOverOrDragging() ? palette::textBright
                                                  : palette::knobPointer);
    g.strokePath (pointer, { juce::jlimit (2.0f, 3.2f, 0.03f * size), juce::PathStrokeType::curved,
                             juce::PathStrokeType::rounded });
}

//==============================================================================
juce::TextLayout LentraLookAndFeel::createTooltipLayout (const juce::String& text) const
{
    // Measuring and drawing both go through here, so the font, the 320-pixel limit and therefore
    // the line breaks are the same in both. Balanced lines avoid leaving one short word on the
    // last line.
    juce::AttributedString string;
    string.setJustification (juce::Justification::centredLeft);
    string.setWordWrap (juce::AttributedString::byWord);
    string.append (text, uiFont (14.0f, FontRole::body), palette::textBright);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (string, 320.0f);
    return layout;
}

juce::Rectangle<int> LentraLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto layout = createTooltipLayout (tipText);
    // The 24 and 14 are the margins drawTooltip leaves, 12 at each side and 7 above and below.
    // Text of 100 by 17 gives a tip of 124 by 31.
    const auto w = juce::roundToInt (layout.getWidth() + 24.0f);
    const auto h = juce::roundToInt (layout.getHeight() + 14.0f);

    // Open away from the nearer edges so the tip stays clear of the pointer and inside.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    // Past the middle the tip goes on the other side of the pointer: with a parent 1000 wide, the
    // pointer at 800 and w = 124, x is 664 and the tip ends 12 pixels before the pointer.
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;

    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void LentraLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (palette::popup);
    g.setColour (palette::controlEdge);
    g.drawRect (0, 0, width, height, 1);

    // The layout is built afresh from the text because getTooltipBounds keeps nothing; the origin
    // and size undo the margins added there.
    createTooltipLayout (text).draw (
        g, { 12.0f, 7.0f, (float) juce::jmax (width - 24, 0), (float) juce::jmax (height - 14, 0) });
}
