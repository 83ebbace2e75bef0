#include "editor/PresetFiles.h"
#include "helpers/ProcessorHelpers.h"
#include "helpers/StateBlobs.h"

#include <gtest/gtest.h>

using namespace state_blobs;

namespace
{
using Entries = std::vector<std::pair<juce::String, juce::String>>;

juce::String pick (juce::Random& random, std::initializer_list<const char*> choices)
{
    return *(choices.begin() + random.nextInt ((int) choices.size()));
}

juce::MemoryBlock withLength (juce::MemoryBlock blob, juce::uint32 length)
{
    auto* bytes = static_cast<juce::uint8*> (blob.getData());
    for (int i = 0; i < 4 && (size_t) (4 + i) < blob.getSize(); ++i)
        bytes[4 + i] = (juce::uint8) (length >> (8 * i));
    return blob;
}

// One hostile or damaged blob. Each kind leans on a different part of the reader.
juce::MemoryBlock makeBlob (juce::Random& random, int kind, const juce::MemoryBlock& saved)
{
    auto entries = random.nextBool() ? nonDefaultEntries() : Entries {};
    if (entries.empty())
        for (const char* id : ParameterIds::all)
            entries.push_back ({ id, juce::String (random.nextDouble() * 200.0 - 50.0) });

    auto blob = saved;
    auto* bytes = static_cast<juce::uint8*> (blob.getData());
    const int size = (int) blob.getSize();

    switch (kind)
    {
        case 0: // truncated anywhere
            blob.setSize ((size_t) random.nextInt (size));
            return blob;

        case 1: // flipped bits, header included
            for (int i = 1 + random.nextInt (16); --i >= 0;)
                bytes[random.nextInt (size)] ^= (juce::uint8) (1 << random.nextInt (8));
            return blob;

        case 2: // length fields that disagree with the data
        {
            const juce::uint32 lengths[] = {
                0u,          1u,          (juce::uint32) size - 10,       (juce::uint32) size, 0x7fffffffu,
                0x80000000u, 0xffffffffu, (juce::uint32) random.nextInt()
            };
            return withLength (blob, lengths[random.nextInt (8)]);
        }

        case 3: // bytes that are not UTF-8, or overlong forms of '<' and '/'
        {
            juce::MemoryBlock text (bytes + 8, (size_t) size - 9);
            auto* t = static_cast<juce::uint8*> (text.getData());
            for (int i = 1 + random.nextInt (12); --i >= 0;)
            {
                const int at = random.nextInt ((int) text.getSize() - 2);
                const juce::uint8 overlong[][2] = { { 0xc0, 0xbc }, { 0xc0, 0xaf }, { 0xbc, 0xbc } };
                if (random.nextInt (4) == 0)
                    std::memcpy (t + at, overlong[random.nextInt (3)], 2);
                else
                    t[at] = (juce::uint8) (0x80 + random.nextInt (128));
            }
            juce::MemoryOutputStream out;
            out.writeInt ((int) stateMagic);
            out.writeInt ((int) text.getSize());
            out.write (text.getData(), text.getSize());
            if (random.nextBool())
                out.writeByte (0);
            return out.getMemoryBlock();
        }

        case 4: // nesting from shallow to far deeper than any stack allows for
        {
            const int depth = 1 << random.nextInt (17); // an 8 MB stack overflows at about 30000
            std::string text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TessaryState>");
            for (int i = 0; i < depth; ++i)
                text += random.nextInt (8) == 0 ? "<PARAM id=\"ADAPT\" value=\"12\">" : "<a>";
            if (random.nextBool())
                for (int i = 0; i <= depth; ++i)
                    text += i < depth ? "</a>" : "</TessaryState>";
            return wrap (juce::String::fromUTF8 (text.data(), (int) text.size()));
        }

        case 5: // ids missing, empty, misspelt, duplicated or of the wrong type
        {
            juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TessaryState>");
            for (const auto& [id, value] : entries)
            {
                const auto tag = random.nextInt (5) == 0 ? "OTHER" : "PARAM";
                switch (random.nextInt (5))
                {
                    case 0: text << "<" << tag << " value=\"" << value << "\"/>"; break;
                    case 1: text << "<" << tag << " id=\"\" value=\"" << value << "\"/>"; break;
                    case 2:
                        text << "<" << tag << " id=\"" << id.toLowerCase() << "\" value=\"" << value << "\"/>";
                        break;
                    case 3: text << "<" << tag << " id=\"" << id << "\"/>"; break;
                    default:
                        text << "<" << tag << " id=\"" << id << "\" value=\"" << value << "\"/><PARAM id=\"" << id
                             << "\" value=\"" << value << "1\"/>";
                }
            }
            return wrap (text + "</TessaryState>");
        }

        case 6: // numbers far outside every range
            for (auto& entry : entries)
                entry.second = random.nextBool() ? pick (random, { "1e30", "-1e30", "1e308", "-1e308", "3.5e38", "-0",
                                                                   "2147483648", "-2147483649", "1e-320" })
                                                 : juce::String ((random.nextDouble() - 0.5) * 1.0e12);
            return wrap (stateXml (entries, random.nextBool() ? "TessaryState" : "tessarystate"));

        case 7: // texts that read as a non-number
            for (auto& entry : entries)
                if (random.nextBool())
                    entry.second = pick (random, { "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e999", "-1e999",
                                                   "nan(0x1)", "", " ", "0x1p3", "--5", "1e", "e5" });
            return wrap (stateXml (entries));

        case 8: // noise in a correct wrapper
        {
            juce::MemoryBlock noise ((size_t) random.nextInt (600));
            random.fillBitsRandomly (noise.getData(), noise.getSize());
            juce::MemoryOutputStream out;
            out.writeInt ((int) stateMagic);
            out.writeInt ((int) noise.getSize());
            out << noise;
            return out.getMemoryBlock();
        }

        default: // XML tokens dropped into a valid state
        {
            auto text = stateXml (entries);
            for (int i = 1 + random.nextInt (6); --i >= 0;)
            {
                const int at = random.nextInt (text.length());
                text = text.substring (0, at)
                       + pick (random, { "<",
                                         ">",
                                         "\"",
                                         "'",
                                         "/>",
                                         "</",
                                         "&",
                                         "&#0;",
                                         "&#xFFFFFFFF;",
                                         "&amp",
                                         "<!--",
                                         "-->",
                                         "<![CDATA[",
                                         "]]>",
                                         "<!DOCTYPE x [<!ENTITY e \"&e;&e;\">]>",
                                         "&e;",
                                         "&<PARAM id=\"ADAPT\" value=\"3\"/>;",
                                         "<?",
                                         "?>",
                                         "=" })
                       + text.substring (at);
            }
            return wrap (text);
        }
    }
}

// The blob as printable text, for failure messages.
juce::String describe (const juce::MemoryBlock& blob)
{
    juce::String text;
    for (size_t i = 0; i < juce::jmin ((size_t) 2000, blob.getSize()); ++i)
    {
        const auto b = static_cast<const juce::uint8*> (blob.getData())[i];
        text << (b >= 32 && b < 127 ? juce::String::charToString ((juce::juce_wchar) b)
                                    : "\\x" + juce::String::toHexString ((int) b));
    }
    return text;
}

bool allParametersInRange (TessaryAudioProcessor& p, juce::String& problem)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto raw = p.valueTreeState.getRawParameterValue (ranged->paramID)->load();
        const auto range = ranged->getNormalisableRange();
        const auto normalised = ranged->getValue();

        if (! (std::isfinite (raw) && raw >= range.start && raw <= range.end && normalised >= 0.0f
               && normalised <= 1.0f))
        {
            problem = ranged->paramID + " = " + juce::String (raw) + " (normalised " + juce::String (normalised) + ")";
            return false;
        }
    }
    return true;
}

// A restored state waits for the next chunk; one silent sample takes it up, so that whether the
// next blob was accepted shows in whether a restore waits again.
void takeUpWaitingRestore (TessaryAudioProcessor& p)
{
    juce::AudioBuffer<float> sample (2, 1);
    sample.clear();
    testing_helpers::processInBlocks (p, sample, { 1 });
}
} // namespace

TEST (StateFuzz, DamagedAndHostileBlobsNeverBreakTheParameters)
{
    constexpr int numKinds = 10;
    TessaryAudioProcessor p;
    testing_helpers::prepare (p, 48000.0, 16);
    juce::Random random (0x0a17a);

    juce::MemoryBlock saved;
    restore (p, wrap (stateXml (nonDefaultEntries())));
    p.getStateInformation (saved);

    std::array<int, numKinds> accepted {}, rejected {};

    for (int i = 0; i < 10000; ++i)
    {
        const int kind = i % numKinds;
        for (auto* parameter : p.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
        takeUpWaitingRestore (p);

        const auto blob = makeBlob (random, kind, saved);
        const auto before = parameterValues (p);
        restore (p, blob);
        const bool wasAccepted = p.getEngine().stateRestorePending();

        juce::String problem;
        ASSERT_TRUE (allParametersInRange (p, problem)) << "blob " << i << " (kind " << kind << "): " << problem;
        if (! wasAccepted)
        {
            ASSERT_EQ (parameterValues (p), before)
                << "rejected blob " << i << " (kind " << kind << ") changed parameters";
        }

        // Whatever was accepted is saved again in a form that restores to the same values.
        if (wasAccepted)
        {
            juce::MemoryBlock again;
            p.getStateInformation (again);
            const auto restored = parameterValues (p);
            restore (p, again);
            ASSERT_EQ (parameterValues (p), restored)
                << "blob " << i << " (kind " << kind << ") did not save again: " << describe (blob)
                << "\nsaved as: " << describe (again);
        }

        ++(wasAccepted ? accepted : rejected)[(size_t) kind];
    }

    // Both sides of the reader must be well exercised, or the loop proves little.
    EXPECT_GT (accepted[6] + accepted[7], 1000);
    EXPECT_GT (rejected[0] + rejected[2] + rejected[4], 1000);
}

// Text that stops inside a multi-byte UTF-8 sequence, with a length field promising more: the
// framework copies the cut-off sequence into its own string and its XML reader decodes past
// the end of that copy. Such a blob, as host state or as a preset file, is refused whole.
TEST (StateFuzz, TextCutInsideAUtf8SequenceIsRefusedBeforeParsing)
{
    const auto text = stateXml (nonDefaultEntries()).upToLastOccurrenceOf ("/>", true, false);
    juce::MemoryBlock blob = wrap (text);
    blob.setSize (blob.getSize() - 1); // drop the terminator: the text ends where the blob ends
    blob.append ("<PARAM id=\"\xc3", 12);
    blob = withLength (blob, (juce::uint32) blob.getSize() + 40);

    TessaryAudioProcessor p;
    const auto before = parameterValues (p);
    restore (p, blob);
    EXPECT_FALSE (p.getEngine().stateRestorePending());
    EXPECT_EQ (parameterValues (p), before);

    EXPECT_EQ (PresetFiles::parseStateBlob (blob), nullptr);

    // Lead bytes followed by bytes that do not continue them are refused too, while real
    // multi-byte text still reads.
    const char raw[] = "<TessaryState><PARAM id=\"\xde\xde\" value=\"1\"/></TessaryState>";
    juce::MemoryOutputStream rawBlob;
    rawBlob.writeInt ((int) stateMagic);
    rawBlob.writeInt ((int) sizeof (raw));
    rawBlob.write (raw, sizeof (raw));
    EXPECT_EQ (PresetFiles::parseStateBlob (rawBlob.getMemoryBlock()), nullptr);
    EXPECT_NE (PresetFiles::parseStateBlob (
                   wrap (juce::String::fromUTF8 ("<TessaryState note=\"d\xc3\xa9j\xc3\xa0 \xe2\x82\xac\"/>"))),
               nullptr);
}

// A character reference cut off by the end of the text ("&#x0" with no ';'): the framework's
// reader steps over the terminator and reads on past its copy. Refused whole; the references
// its own writer produces still read.
TEST (StateFuzz, CharacterReferenceWithoutItsSemicolonIsRefused)
{
    const auto text = stateXml (nonDefaultEntries()).upToLastOccurrenceOf ("/>", true, false);
    for (const auto* ending : { "&#x0", "&#x", "&#12", "&", "&am", "&#;", "&#xG;", "&bogus;" })
    {
        const auto blob = wrap (text + "<PARAM id=\"INPUT\" value=\"1\"/>" + ending);
        TessaryAudioProcessor p;
        const auto before = parameterValues (p);
        restore (p, blob);
        EXPECT_EQ (parameterValues (p), before) << ending;
        EXPECT_EQ (PresetFiles::parseStateBlob (blob), nullptr) << ending;
    }

    const auto escaped =
        PresetFiles::parseStateBlob (wrap ("<TessaryState note=\"&amp;&quot;&apos;&lt;&gt;&#233;&#xE9;\"/>"));
    ASSERT_NE (escaped, nullptr);
    EXPECT_EQ (escaped->getStringAttribute ("note"), juce::String::fromUTF8 ("&\"'<>\xc3\xa9\xc3\xa9"));
}

// The framework's number reader overflows an int on an exponent of ten digits and reads the
// wrapped exponent as some other number. Such values are beyond double: far too large is
// non-finite (the default), far too small is zero; ordinary exponents read as before.
TEST (StateFuzz, NumbersWithHugeExponentsReadAsInfinityOrZero)
{
    const struct
    {
        const char* text;
        float expected;
    } cases[] = { { "1e3080190731", 0.0f },          // INPUT's default
                  { "-1e+3080190731", 0.0f },        // non-finite too: the default
                  { "5e-3080190731", 0.0f },         // zero
                  { "1.5e0000000000000001", 15.0f }, // leading zeros do not count
                  { "-1.2e1", -12.0f } };

    for (const auto& c : cases)
    {
        TessaryAudioProcessor p;
        testing_helpers::setParameter (p, "INPUT", 7.0f);
        restore (p, wrap (stateXml ({ { "INPUT", c.text } })));
        EXPECT_FLOAT_EQ (testing_helpers::getParameter (p, "INPUT"), c.expected) << c.text;
    }
}
