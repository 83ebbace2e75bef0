#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The five embedded typefaces and the font factory every piece of the editor's drawing
// uses. Editor-private: the processor never includes this header.

// Which embedded typeface a piece of text uses; the value is the typeface's slot.
enum class FontRole
{
    body = 0,     // Nunito Medium
    bodyBold = 1, // Nunito Bold
    title = 2,    // Nunito ExtraBold
    label = 3,    // Barlow Condensed Medium
    caption = 4   // Barlow Condensed SemiBold
};

// Turns the embedded font resources into typefaces once and keeps them for as long as
// any juce::SharedResourcePointer<UiTypefaces> exists. A slot stays empty when its
// resource cannot be turned into a typeface.
class UiTypefaces
{
public:
    static constexpr int numTypefaces = 5;

    UiTypefaces();
    ~UiTypefaces();

    const juce::Typeface::Ptr& get (FontRole role) const noexcept { return typefaces[(size_t) role]; }

    // The resource names, in slot order.
    static const std::array<const char*, numTypefaces>& resourceNames() noexcept;

private:
    friend struct VisualComponentsTestAccess;

    // Lets the tests hand one resource over corrupted, to exercise the fallback fonts.
    static inline const char* damagedResourceName = nullptr;

    std::array<juce::Typeface::Ptr, numTypefaces> typefaces;

    JUCE_DECLARE_NON_COPYABLE (UiTypefaces)
};

// A font of the given role and pixel height; extraKerning is a proportion of the height.
// Falls back to the default sans-serif (bold or plain as the role wants) when the role's
// typeface is missing.
juce::Font uiFont (float height, FontRole role, float extraKerning = 0.0f);

// Width in pixels of text laid out on one line in font, whitespace included.
float getTextWidth (const juce::Font& font, const juce::String& text);
