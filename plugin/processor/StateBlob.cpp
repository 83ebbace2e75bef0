#include "processor/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace StateBlob
{
namespace
{
// The framework's XML reader has limits that a hostile blob could reach, so text that no
// state ever contains is refused before it is parsed:
// - nesting: the reader recurses once per level and would overflow the calling thread's
//   stack; every element needs an opening '<' of its own, so their count bounds the depth;
// - a DTD: its entities can expand without end;
// - a processing instruction inside an element: the reader loops on it for ever.
constexpr int maxElements = 256;

bool isSafeToParse (const juce::String& xmlText)
{
    int elements = 0;

    for (auto p = xmlText.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() != '<')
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
    if (length > 0 && ! juce::CharPointer_UTF8::isValidString (bytes + 8, textBytes))
        return {};
    if (length > 0 && ! isSafeToParse (juce::String::fromUTF8 (bytes + 8, textBytes)))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (bytes, sizeInBytes);
}
} // namespace StateBlob
