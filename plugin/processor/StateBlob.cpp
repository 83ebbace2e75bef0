#include "processor/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace StateBlob
{
namespace
{
// The framework's XML reader has limits that a hostile blob could reach, so text that no
// state ever contains is refused before it is parsed:
// - nesting: the reader recurses once per level and would overflow the calling thread's
//   stack; every element needs an opening '<' of its own, so their count bounds the depth;
// - a DTD: its entities can expand without end;
// - a processing instruction inside an element: the reader loops on it for ever;
// - a character reference without its closing ';' at the end of the text: the reader steps
//   over the terminator and on past its copy of the text.
constexpr int maxElements = 256;

// What follows an '&': one of the five predefined entities or a numeric character reference
// (at most 12 decimal or 8 hex digits, the reader's own limits), closed by ';'. States are
// written with nothing else, so anything else is refused.
bool isWellFormedReference (juce::CharPointer_UTF8 p)
{
    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
            return true;

    if (p.getAndAdvance() != '#')
        return false;

    const bool hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;

    for (int digits = 0;; ++digits)
    {
        const auto c = p.getAndAdvance();
        if (c == ';')
            return digits > 0 && digits <= (hex ? 8 : 12);
        if (hex ? juce::CharacterFunctions::getHexDigitValue (c) < 0 : ! juce::CharacterFunctions::isDigit (c))
            return false;
    }
}

bool isSafeToParse (const juce::String& xmlText)
{
    int elements = 0;

    for (auto p = xmlText.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '&' && ! isWellFormedReference (p))
            return false;

        if (c != '<')
            continue;

        const auto next = *p;
        if (next == '!' && (p + 1).compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("DOCTYPE"), 7) == 0)
            return false;

        if (next == '?' && elements > 0)
            return false;

        if (next != '?' && next != '!' && next != '/' && ++elements > maxElements)
            return false;
    }

    return true;
}

// Strict UTF-8 up to the first zero byte or the end: every continuation byte 10xxxxxx, no
// overlong forms, no surrogates, nothing above U+10FFFF. The framework's own check lets
// through lead bytes followed by non-continuation bytes, which its decoder then reads past.
bool isWholeUtf8 (const char* text, int numBytes)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text);

    for (int i = 0; i < numBytes && bytes[i] != 0;)
    {
        const auto lead = bytes[i];
        const int extra = lead < 0x80                    ? 0
                          : lead >= 0xc2 && lead <= 0xdf ? 1
                          : lead >= 0xe0 && lead <= 0xef ? 2
                          : lead >= 0xf0 && lead <= 0xf4 ? 3
                                                         : -1;
        if (extra < 0 || i + extra >= numBytes)
            return false;

        juce::uint32 codePoint = extra == 0 ? lead : (juce::uint32) (lead & (0x3f >> extra));
        for (int k = 1; k <= extra; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (juce::uint32) (bytes[i + k] & 0x3f);
        }

        const juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    // The UTF-8 decoder may look up to three bytes beyond a sequence cut off at the end of
    // the blob: read from a zero-padded copy so that it never leaves our memory.
    juce::MemoryBlock padded (data, (size_t) sizeInBytes);
    padded.setSize ((size_t) sizeInBytes + 4, true);
    const auto* bytes = static_cast<const char*> (padded.getData());

    // The same text the wrapper's reader is about to parse. It must be whole UTF-8: the
    // framework copies a sequence cut off at the end into its own string as it stands, and
    // its XML reader then decodes past the end of that copy.
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto textBytes = juce::jmin (sizeInBytes - 8, length);
    if (length > 0 && ! isWholeUtf8 (bytes + 8, textBytes))
        return {};
    if (length > 0 && ! isSafeToParse (juce::String::fromUTF8 (bytes + 8, textBytes)))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (bytes, sizeInBytes);
}
} // namespace StateBlob
