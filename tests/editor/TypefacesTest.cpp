/*
 * Checks the embedded font data from three sides: that each resource matches its source file byte
 * for byte, that its glyphs cover what the editor may draw, and that uiFont hands out the right
 * typeface for each role. One table of expected fonts drives the resource, coverage and role
 * tests, partly by index, so its order is part of what is tested. The coverage test narrows a set
 * of code points font by font, then reads the plugin's own sources from disk, pulls out their
 * string literals and looks up each character in that set. The later tests go through the shared
 * typeface holder, whose lifetime decides when fonts are loaded again.
 */
#include "VisualComponentsTestAccess.h"
#include "helpers/FontCoverage.h"

#include <OrlentaAssets.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct EmbeddedFont
{
    const char* resourceName;
    const char* originalFile;
    std::uint32_t nameHash;
    const char* face; // family and weight, as the font files name them
};

// The order matters twice: entry i is compared with entry i of the generated resource lists, and
// with the typeface of entry i of the roles array in RolesUseTheirTypefaces. Adding or moving a
// font means changing those together.
const EmbeddedFont embeddedFonts[] = {
    { "NunitoMedium_ttf", "Nunito-Medium.ttf", 0xC5BA81D9, "Nunito Medium" },
    { "NunitoBold_ttf", "Nunito-Bold.ttf", 0xA465F029, "Nunito Bold" },
    { "NunitoExtraBold_ttf", "Nunito-ExtraBold.ttf", 0x1DB2907F, "Nunito ExtraBold" },
    { "BarlowCondensedMedium_ttf", "BarlowCondensed-Medium.ttf", 0x385DE662, "Barlow Condensed Medium" },
    { "BarlowCondensedSemiBold_ttf", "BarlowCondensed-SemiBold.ttf", 0x2A717580, "Barlow Condensed SemiBold" },
};

std::uint32_t nameHash (const char* name)
{
    std::uint32_t hash = 0;

    // Unsigned arithmetic wraps modulo 2^32, which long names rely on. For "AB" the steps give 65,
    // then 31 * 65 + 66 = 2081. The cast keeps bytes above 0x7F from being added as negative
    // numbers where char is signed.
    for (auto* p = name; *p != 0; ++p)
        hash = 31u * hash + (unsigned char) *p;

    return hash;
}

// The 200 code points the interface is allowed to draw.
std::set<std::uint32_t> requiredCodePoints()
{
    std::set<std::uint32_t> points;

    // Printable ASCII gives 95 code points, the Latin-1 range below 96 and the punctuation list 9,
    // which add up to the 200 that the coverage test asserts.
    for (std::uint32_t c = 0x20; c <= 0x7E; ++c)
        points.insert (c);

    for (std::uint32_t c = 0xA0; c <= 0xFF; ++c)
        points.insert (c);

    for (auto c : { 0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x2212u })
        points.insert (c);

    return points;
}

// "Nunito Bold", "Barlow Condensed SemiBold": the weight sits in the family name or the
// style, depending on how the file's name table groups it.
juce::String faceOf (const juce::Font& font)
{
    const auto typeface = font.getTypefacePtr();

    // An empty result equals none of the face names in the table, so a font without a typeface
    // fails the comparison instead of crashing.
    if (typeface == nullptr)
        return {};

    const auto style = typeface->getStyle();
    return style == "Regular" ? typeface->getName() : typeface->getName() + " " + style;
}

// The string literals of a C++ source, escapes decoded, comments and character literals skipped.
juce::StringArray stringLiterals (const juce::String& source)
{
    // A single pass where each branch consumes a whole comment or literal. That is why a // inside
    // a string starts no comment, and an apostrophe or quote inside a comment opens no literal.
    // Quoted include paths are returned as literals too.
    juce::StringArray literals;
    const auto utf8 = source.toStdString();
    size_t i = 0;

    while (i < utf8.size())
    {
        const auto c = utf8[i];

        if (c == '/' && i + 1 < utf8.size() && utf8[i + 1] == '/')
        {
            i = utf8.find ('\n', i);
            i = i == std::string::npos ? utf8.size() : i;
        }
        else if (c == '/' && i + 1 < utf8.size() && utf8[i + 1] == '*')
        {
            i = utf8.find ("*/", i + 2);
            i = i == std::string::npos ? utf8.size() : i + 2;
        }
        else if (c == '\'')
        {
            // The character after a backslash is stepped over, so '\'' ends at its last quote.
            // Without this branch, '"' would open a string and shift all literals after it.
            for (++i; i < utf8.size() && utf8[i] != '\''; ++i)
                if (utf8[i] == '\\')
                    ++i;
            ++i;
        }
        else if (c == '"')
        {
            // Raw bytes are gathered first and decoded once at the closing quote, because one
            // character may be spread over several escapes: \xE2\x80\x93 is three bytes but the
            // single code point U+2013.
            std::string bytes;

            for (++i; i < utf8.size() && utf8[i] != '"'; ++i)
            {
                if (utf8[i] != '\\')
                {
                    bytes += utf8[i];
                    continue;
                }

                const auto e = utf8[++i];

                if (e == 'x')
                {
                    size_t used = 0;
                    bytes += (char) std::stoi (utf8.substr (i + 1, 2), &used, 16);
                    // Leaves i on the last hex digit; the loop's own increment then moves past it.
                    i += used;
                }
                else if (e == 'n' || e == 't' || e == 'r')
                {
                    // Control characters are not among the required code points, so a line break
                    // or tab counts as a space, which is.
                    bytes += ' ';
                }
                else
                {
                    bytes += e;
                }
            }

            ++i;
            literals.add (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
        }
        else
        {
            ++i;
        }
    }

    return literals;
}
} // namespace

TEST (EditorFonts, NamedResourcesAreTheFontFilesUnderTheirHashes)
{
    // Must stop the test on failure, since the loop below indexes the generated lists with the
    // table's positions.
    ASSERT_EQ (OrlentaAssets::namedResourceListSize, 5);
    const juce::File resources (juce::String (ORLENTA_SOURCE_DIR) + "/resources");

    for (size_t index = 0; index < std::size (embeddedFonts); ++index)
    {
        const auto& font = embeddedFonts[index];
        SCOPED_TRACE (font.resourceName);

        // The generator's table is keyed by a 31-multiplier hash of the name.
        EXPECT_EQ (nameHash (font.resourceName), font.nameHash);
        EXPECT_STREQ (OrlentaAssets::namedResourceList[index], font.resourceName);
        EXPECT_STREQ (OrlentaAssets::originalFilenames[index], font.originalFile);
        EXPECT_STREQ (OrlentaAssets::getNamedResourceOriginalFilename (font.resourceName), font.originalFile);

        int size = -1;
        const auto* data = OrlentaAssets::getNamedResource (font.resourceName, size);
        ASSERT_NE (data, nullptr);

        juce::MemoryBlock file;
        ASSERT_TRUE (resources.getChildFile (font.originalFile).loadFileAsData (file));
        // Has to hold before the memcmp, which reads as many bytes from the resource as the file
        // has.
        ASSERT_EQ ((size_t) size, file.getSize());
        EXPECT_EQ (std::memcmp (data, file.getData(), file.getSize()), 0);

        // TrueType outlines (sfnt version 1.0), not CFF.
        const auto* bytes = reinterpret_cast<const unsigned char*> (data);
        EXPECT_EQ (FontCoverage::readU32 (bytes), 0x00010000u);
    }
}

TEST (EditorFonts, UnknownEmptyAndNullNamesFindNothing)
{
    // Near misses of a real entry: the suffix left off, wrong case, and the file name in place of
    // the resource name.
    for (const char* name : { "", "NunitoBold", "nunitobold_ttf", "Nunito-Bold.ttf" })
    {
        SCOPED_TRACE (name);
        // A non-zero start value shows that a failed lookup writes the size itself.
        int size = 123;
        EXPECT_EQ (OrlentaAssets::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (OrlentaAssets::getNamedResourceOriginalFilename (name), nullptr);
    }

    int size = 123;
    EXPECT_EQ (OrlentaAssets::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (EditorFonts, EveryInterfaceTextIsCoveredByEveryEmbeddedFont)
{
    const auto required = requiredCodePoints();
    ASSERT_EQ (required.size(), 200u);
    // Starting from the required set rather than from the first font's glyphs means a literal
    // using a character outside the 200 fails, even if all the fonts happen to contain it.
    std::set<std::uint32_t> coveredByAll = required;

    for (const auto& font : embeddedFonts)
    {
        SCOPED_TRACE (font.resourceName);
        int size = 0;
        const auto* data = OrlentaAssets::getNamedResource (font.resourceName, size);
        const auto mapped = FontCoverage::mappedCodePoints (data, (size_t) size);

        for (auto c : required)
            EXPECT_EQ (mapped.count (c), 1u) << "U+" << juce::String::toHexString ((int) c).toStdString();

        // The intersection goes into a separate set because the output of std::set_intersection
        // must not overlap its inputs.
        std::set<std::uint32_t> both;
        std::set_intersection (coveredByAll.begin(), coveredByAll.end(), mapped.begin(), mapped.end(),
                               std::inserter (both, both.begin()));
        coveredByAll = both;
    }

    // Every literal in the editor's sources and in the parameter texts it shows.
    const juce::File plugin (juce::String (ORLENTA_SOURCE_DIR) + "/plugin");
    juce::Array<juce::File> sources { plugin.getChildFile ("PluginEditor.cpp"), plugin.getChildFile ("PluginEditor.h"),
                                      plugin.getChildFile ("processor/ParameterLayout.cpp") };
    sources.addArray (plugin.getChildFile ("editor").findChildFiles (juce::File::findFiles, false, "*.cpp;*.h"));
    int literalsChecked = 0;

    for (const auto& file : sources)
    {
        if (! file.existsAsFile())
            continue;

        for (const auto& text : stringLiterals (file.loadFileAsString()))
        {
            ++literalsChecked;

            // Advances by code point, not by byte, so a multi-byte character is looked up once as
            // a whole.
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = (std::uint32_t) p.getAndAdvance();
                EXPECT_EQ (coveredByAll.count (c), 1u)
                    << file.getFileName() << ": \"" << text << "\" has U+" << juce::String::toHexString ((int) c);
            }
        }
    }

    // Guards against passing with nothing checked: missing files are skipped above, so a wrong
    // source directory would otherwise leave the loop without a single expectation.
    EXPECT_GT (literalsChecked, 20);
}

TEST (EditorFonts, RolesUseTheirTypefaces)
{
    // Same order as embeddedFonts, as one index picks both the role and the face expected for it.
    const FontRole roles[] = { FontRole::body, FontRole::bodyBold, FontRole::title, FontRole::label,
                               FontRole::caption };

    for (size_t index = 0; index < std::size (roles); ++index)
    {
        SCOPED_TRACE (embeddedFonts[index].resourceName);
        const auto font = uiFont (17.0f, roles[index]);
        EXPECT_EQ (faceOf (font), embeddedFonts[index].face);
        EXPECT_FLOAT_EQ (font.getHeight(), 17.0f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.0f);
    }

    const auto title = uiFont (24.0f, FontRole::title, 0.05f);
    EXPECT_EQ (faceOf (title), "Nunito ExtraBold");
    EXPECT_FLOAT_EQ (title.getHeight(), 24.0f);
    EXPECT_FLOAT_EQ (title.getExtraKerningFactor(), 0.05f);
}

TEST (EditorFonts, TypefacesAreSharedAndCreatedOnce)
{
    juce::SharedResourcePointer<UiTypefaces> holder;
    juce::SharedResourcePointer<UiTypefaces> another;
    EXPECT_EQ (&holder.get(), &another.get());

    for (auto role : { FontRole::body, FontRole::bodyBold, FontRole::title, FontRole::label, FontRole::caption })
    {
        ASSERT_NE (holder->get (role), nullptr);
        // Compares pointers, not names: a second typeface object with the same face would fail
        // here.
        EXPECT_EQ (uiFont (12.0f, role).getTypefacePtr(), holder->get (role));
    }
}

TEST (EditorFonts, DamagedResourceFallsBackOnlyForItsRole)
{
    const auto defaultBold = juce::Font (juce::FontOptions (14.0f, juce::Font::bold));
    const auto defaultPlain = juce::Font (juce::FontOptions (14.0f, juce::Font::plain));

    {
        // Declared before the holder so that the damage is in place when the shared object is
        // created, and is lifted only after the holder has been released. A holder still alive
        // elsewhere would hand over its already loaded typefaces instead.
        VisualComponentsTestAccess::ScopedDamagedResource damage ("BarlowCondensedSemiBold_ttf");
        juce::SharedResourcePointer<UiTypefaces> holder;
        EXPECT_EQ (holder->get (FontRole::caption), nullptr);

        const auto caption = uiFont (14.0f, FontRole::caption, 0.12f);
        EXPECT_EQ (faceOf (caption), faceOf (defaultBold));
        // Being equal to the default face proves a fallback only if the default isn't Barlow
        // itself.
        EXPECT_FALSE (faceOf (caption).containsIgnoreCase ("Barlow"));
        EXPECT_TRUE (caption.isBold());
        EXPECT_FLOAT_EQ (caption.getHeight(), 14.0f);
        EXPECT_FLOAT_EQ (caption.getExtraKerningFactor(), 0.12f);

        EXPECT_EQ (faceOf (uiFont (14.0f, FontRole::label)), "Barlow Condensed Medium");
        EXPECT_EQ (faceOf (uiFont (14.0f, FontRole::bodyBold)), "Nunito Bold");
    }

    {
        VisualComponentsTestAccess::ScopedDamagedResource damage ("NunitoMedium_ttf");
        juce::SharedResourcePointer<UiTypefaces> holder;
        const auto body = uiFont (14.0f, FontRole::body);
        EXPECT_EQ (faceOf (body), faceOf (defaultPlain));
        EXPECT_FALSE (body.isBold());
        // Caption was the damaged role in the previous block, so this also shows that its fallback
        // did not outlast that holder.
        EXPECT_EQ (faceOf (uiFont (14.0f, FontRole::caption)), "Barlow Condensed SemiBold");
    }

    // Once the damaged holder is gone, the next one loads every typeface again.
    EXPECT_EQ (faceOf (uiFont (14.0f, FontRole::caption)), "Barlow Condensed SemiBold");
}

TEST (EditorFonts, TextWidthCountsWhitespaceAndScalesWithHeight)
{
    const auto font = uiFont (16.0f, FontRole::label, 0.0f);
    EXPECT_FLOAT_EQ (getTextWidth (font, {}), 0.0f);

    const auto word = getTextWidth (font, "AUTO GAIN");
    EXPECT_GT (word, 30.0f);
    // The margin of one unit is well above rounding, so a measurement that trims outer spaces
    // can't pass.
    EXPECT_GT (getTextWidth (font, "AUTO GAIN "), word + 1.0f);
    EXPECT_GT (getTextWidth (font, " AUTO GAIN"), word + 1.0f);
    EXPECT_NEAR (getTextWidth (uiFont (32.0f, FontRole::label), "AUTO GAIN"), 2.0f * word, 1.0f);

    // Barlow Condensed is much narrower than Nunito at the same height.
    EXPECT_LT (word, 0.85f * getTextWidth (uiFont (16.0f, FontRole::bodyBold), "AUTO GAIN"));
}
