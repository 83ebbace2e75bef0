/*
 * Supplies the editor's shared visual vocabulary: named colours, a style tag for buttons and the
 * JUCE look-and-feel class that draws with them. A component is tagged through setStyle, the tag
 * travels as a property on the component, and the button methods read it back at paint time, so no
 * button subclasses are needed. The remaining overrides are called by JUCE for components that use
 * this look.
 */
#pragma once

#include "UiTypefaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's colours. Every piece of editor drawing refers to them by name.
namespace palette
{
// Every entry is fully opaque; drawing code that needs a translucent shade derives it with
// withAlpha at the point of use.
inline const juce::Colour frame { 0xFF0F1013 };
inline const juce::Colour frameEdge { 0xFF1C1F23 };
inline const juce::Colour deckTop { 0xFF292C31 };
inline const juce::Colour deckBottom { 0xFF1C1F23 };
inline const juce::Colour deckHighlight { 0xFF3A3F46 };
inline const juce::Colour displayTop { 0xFF211415 };
inline const juce::Colour displayBottom { 0xFF3B2324 };
inline const juce::Colour cellTop { 0xFF261718 };
inline const juce::Colour cellBottom { 0xFF321E1F };
inline const juce::Colour cellDivider { 0xFF130F10 };
inline const juce::Colour displayInk { 0xFFFF9D8C };
inline const juce::Colour accent { 0xFFEF6B59 };
inline const juce::Colour accentBright { 0xFFFFA190 };
inline const juce::Colour accentValue { 0xFFCF6150 };
inline const juce::Colour accentMuted { 0xFF6E3C38 };
// For text and marks on top of an accent fill, such as primary buttons and highlighted menu items.
inline const juce::Colour onAccent { 0xFFFFF4F1 };
inline const juce::Colour textBright { 0xFFDFE4E8 };
inline const juce::Colour textPrimary { 0xFFAAB3BC };
inline const juce::Colour textMuted { 0xFF747D86 };
inline const juce::Colour textDim { 0xFF474D55 };
inline const juce::Colour knobTrack { 0xFF141619 };
inline const juce::Colour knobPointer { 0xFFBCC6CF };
inline const juce::Colour control { 0xFF131518 };
inline const juce::Colour controlEdge { 0xFF2A2E34 };
inline const juce::Colour raised { 0xFF22252A };
inline const juce::Colour popup { 0xFF17191D };
inline const juce::Colour popupText { 0xFFC9A5A0 };
inline const juce::Colour meterTrack { 0xFF1A1011 };
inline const juce::Colour error { 0xFFFF5A4F };
} // namespace palette

// Buttons pick their look through this component property: "led", "pill", "text",
// "primary", or anything else for the default raised button.
inline constexpr const char* lentraStyleProperty = "lentraStyle";

// Only stores the tag, replacing an earlier one, and does not request a repaint: a style changed
// on a visible button shows at its next paint. The text is copied into a juce::String, so the
// pointer need not outlive the call.
inline void setStyle (juce::Component& component, const char* style)
{
    component.getProperties().set (lentraStyleProperty, juce::String (style));
}

// The editor's look: dark, warm-accented buttons, knobs, menus, bubbles and tooltips.
class LentraLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // JUCE components refer to a look without owning it, so an instance must outlive the
    // components using it, or be detached from them with setLookAndFeel (nullptr) first.
    LentraLookAndFeel();
    ~LentraLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    // Returns its answer through the two references. The width has to cover the insets of
    // drawPopupMenuItem, or menu texts get squeezed.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    // Places the text that drawComboBox later measures to position its arrow, so the two share a
    // font and a right-hand margin.
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Not a JUCE override: getTooltipBounds and drawTooltip both call it, so that a tip is
    // measured with the same line breaks it is drawn with.
    juce::TextLayout createTooltipLayout (const juce::String& text) const;

private:
    // All holders share one UiTypefaces object, created by the first and destroyed with the last,
    // so it stays alive at least as long as this look.
    juce::SharedResourcePointer<UiTypefaces> typefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LentraLookAndFeel)
};
