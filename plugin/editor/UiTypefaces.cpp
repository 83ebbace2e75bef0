/*
 * Loads the interface's typefaces from embedded resources and builds fonts from them. One shared
 * set is filled slot by slot on construction, and uiFont looks a role up in it, turning to a
 * system font when that slot is null. Text measurement works on whichever font it is handed.
 */
#include "UiTypefaces.h"

#include <OrlentaAssets.h>

#include <cstring>
#include <vector>

const std::array<const char*, UiTypefaces::numTypefaces>& UiTypefaces::resourceNames() noexcept
{
    static const std::array<const char*, numTypefaces> names { "NunitoMedium_ttf", "NunitoBold_ttf",
                                                               "NunitoExtraBold_ttf", "BarlowCondensedMedium_ttf",
                                                               "BarlowCondensedSemiBold_ttf" };
    return names;
}

UiTypefaces::UiTypefaces()
{
    for (size_t slot = 0; slot < typefaces.size(); ++slot)
    {
        const auto* name = resourceNames()[slot];
        int size = 0;
        const auto* data = OrlentaAssets::getNamedResource (name, size);

        // The slot stays null, which is what sends uiFont to its fallback.
        if (data == nullptr || size <= 0)
            continue;

        if (damagedResourceName != nullptr && std::strcmp (damagedResourceName, name) == 0)
        {
            // Same length, header wiped: what a truncated or overwritten file looks like.
            std::vector<char> damaged (data, data + size);
            // The cap keeps the fill inside a resource shorter than 64 bytes.
            std::fill (damaged.begin(), damaged.begin() + std::min<size_t> (damaged.size(), 64), '\0');
            typefaces[slot] = juce::Typeface::createSystemTypefaceFor (damaged.data(), damaged.size());
            continue;
        }

        typefaces[slot] = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
}

UiTypefaces::~UiTypefaces()
{
    // Releases in reverse order; testing before decrementing lets the unsigned index finish at 0
    // without wrapping.
    for (auto slot = typefaces.size(); slot-- > 0;)
        typefaces[slot] = nullptr;
}

juce::Font uiFont (float height, FontRole role, float extraKerning)
{
    // Unless another such pointer is alive, this one loads the whole set and frees it on return.
    juce::SharedResourcePointer<UiTypefaces> typefaces;

    if (const auto& typeface = typefaces->get (role))
        return juce::Font (juce::FontOptions (typeface).withHeight (height)).withExtraKerningFactor (extraKerning);

    const auto bold = role == FontRole::bodyBold || role == FontRole::title || role == FontRole::caption;
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain))
        .withExtraKerningFactor (extraKerning);
}

float getTextWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    // The huge width keeps the line from being curtailed; whitespace counts towards the result
    // below.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, false);
    return glyphs.getBoundingBox (0, text.length(), true).getWidth();
}
