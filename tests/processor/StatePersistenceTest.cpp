/*
 * Checks how the processor's state is written and read back: the byte layout of the blob, the
 * round trip, the handling of missing or out-of-range entries, and the blobs that are refused. The
 * usual path is to take nonDefaultEntries(), drop or add entries, turn them into XML text, wrap
 * that in the binary header, restore it into a new processor and compare parameter values. A
 * refused state and a restored default can look alike on a new processor, so many tests first move
 * the values away from both or also read stateRestorePending(), which an accepted state raises.
 * The last test follows that flag into audio processing, where the first chunk clears it.
 */
#include "helpers/ProcessorHelpers.h"
#include "helpers/StateBlobs.h"

#include <gtest/gtest.h>

using namespace state_blobs;
using testing_helpers::getParameter;
using testing_helpers::setParameter;

namespace
{
// Distinct from both the defaults and nonDefaultEntries(), so a restore that changes
// nothing or restores a default is told apart from a real one.
void setAwayFromEverything (TessaryAudioProcessor& p)
{
    const std::pair<const char*, float> values[] = {
        { "MODE", 1 },         { "DETECTOR_MODE", 1 }, { "DETECTOR_TYPE", 0 },     { "GAIN_COMP_MODE", 1 },
        { "OVERSAMPLING", 1 }, { "LOW_MID_HZ", 400 },  { "MID_HIGH_HZ", 6000 },    { "INPUT", 6 },
        { "ADAPT", 20 },       { "STEREO_LINK", 10 },  { "PROCESS", 0 },           { "FF_FB_BLEND", 60 },
        { "AUTO_GAIN", 0 },    { "OUTPUT", -4 },       { "INPUT_OUTPUT_LINK", 1 }, { "WARMTH", 80 },
        { "COLOR", 90 }
    };
    for (const auto& [id, value] : values)
        setParameter (p, id, value);
}

juce::MemoryBlock saveState (TessaryAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}
} // namespace

TEST (StatePersistence, BlobIsTheWrappedOneLineParameterTree)
{
    TessaryAudioProcessor p;
    const auto blob = saveState (p);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    // Eight header bytes and the closing zero make 9, so anything longer has some text. This must
    // stop the test on failure, because the unsigned "size - 9" below would wrap round for a
    // shorter blob.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length field counts the text alone, without the header or the closing zero: a 100-byte
    // blob stores 91.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) blob.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TessaryState>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 0);
    EXPECT_EQ (xml->getNumChildElements(), 17);

    std::map<juce::String, double> stored;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumAttributes(), 2);
        // The fallback of -1 keeps an absent value attribute from passing as a stored 0.
        stored[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value", -1.0);
    }
    // Has to run before the lookups below, since operator[] on a map inserts a 0 for an absent id.
    // A map also merges duplicates, so this shows only that each id is present; the child count
    // above is what limits extra entries.
    for (const char* id : ParameterIds::all)
        EXPECT_EQ (stored.count (id), 1u) << id;
    EXPECT_EQ (stored["ADAPT"], 65.0);
    EXPECT_EQ (stored["DETECTOR_TYPE"], 1.0);
}

TEST (StatePersistence, SaveThenRestoreGivesIdenticalValues)
{
    TessaryAudioProcessor source;
    restore (source, wrap (stateXml (nonDefaultEntries())));
    const auto saved = parameterValues (source);
    const auto blob = saveState (source);

    TessaryAudioProcessor fresh, changed;
    setAwayFromEverything (changed);
    // One target starts at the defaults and the other away from them, so the result must not
    // depend on what the processor held before.
    for (auto* target : { &fresh, &changed })
    {
        restore (*target, blob);
        EXPECT_EQ (parameterValues (*target), saved);
    }

    // The values are those written into the blob, not merely the same on both sides.
    for (const auto& [id, text] : nonDefaultEntries())
        EXPECT_FLOAT_EQ (saved.at (id), text.getFloatValue()) << id;
}

TEST (StatePersistence, MissingParametersRestoreAsOldSessionsOrDefaults)
{
    // The three newest parameters come back as the sound of sessions made before they
    // existed; every other missing one takes its default.
    const std::pair<const char*, float> cases[] = {
        { "COLOR", 0.0f },         { "WARMTH", 0.0f },       { "INPUT_OUTPUT_LINK", 0.0f }, { "ADAPT", 65.0f },
        { "DETECTOR_TYPE", 1.0f }, { "LOW_MID_HZ", 180.0f }, { "GAIN_COMP_MODE", 2.0f },    { "PROCESS", 1.0f },
    };

    // COLOR shows why the starting point matters: it is 90 before the restore and 30 by default,
    // so only the rule for old sessions can give 0.
    for (const auto& [missing, expected] : cases)
    {
        TessaryAudioProcessor p;
        setAwayFromEverything (p);
        restore (p, wrap (stateXml (without (nonDefaultEntries(), missing))));

        EXPECT_FLOAT_EQ (getParameter (p, missing), expected) << missing;
        // Shows that the other entries were still applied: ADAPT reads 40 from the state, except
        // in the case that removes ADAPT itself, where it falls back to 65.
        EXPECT_FLOAT_EQ (getParameter (p, "ADAPT"), juce::String (missing) == "ADAPT" ? 65.0f : 40.0f) << missing;
    }

    // An entry whose value attribute is missing or misspelt counts as no entry at all.
    TessaryAudioProcessor p;
    setAwayFromEverything (p);
    // The real ADAPT entry is removed first, so the misspelt one is the only candidate. Each wrong
    // outcome would give a different number: 20 if the old value were kept, 40 if the entry were
    // read, 0 if the absent attribute counted as zero.
    restore (p, wrap (stateXml (without (nonDefaultEntries(), "ADAPT"))
                          .replace ("</TessaryState>", "<PARAM id=\"ADAPT\" valeu=\"40\"/></TessaryState>")));
    EXPECT_FLOAT_EQ (getParameter (p, "ADAPT"), 65.0f);
}

TEST (StatePersistence, StatesWithoutAnyOfTheNewestParametersRestoreThemAllAsOff)
{
    auto old = nonDefaultEntries();
    for (const char* id : { "INPUT_OUTPUT_LINK", "WARMTH", "COLOR" })
        old = without (old, id);

    TessaryAudioProcessor p;
    setAwayFromEverything (p);
    restore (p, wrap (stateXml (old)));

    EXPECT_EQ (getParameter (p, "INPUT_OUTPUT_LINK"), 0.0f);
    EXPECT_EQ (getParameter (p, "WARMTH"), 0.0f);
    EXPECT_EQ (getParameter (p, "COLOR"), 0.0f);

    // The fix-up looks for the identifier exactly: a differently spelled entry does not count.
    TessaryAudioProcessor q;
    // This processor starts at the defaults, with COLOR at 30. The result tells the cases apart:
    // 55 would mean the lower-case entry was taken as COLOR, 30 that it merely held back the
    // fix-up, and 0 that it was ignored.
    old.push_back ({ "color", "55" });
    restore (q, wrap (stateXml (old)));
    EXPECT_EQ (getParameter (q, "COLOR"), 0.0f);
}

TEST (StatePersistence, RootTagIsMatchedIgnoringCase)
{
    // The refused tags include one with a single extra letter, which a comparison by prefix would
    // let through.
    const std::pair<const char*, bool> cases[] = {
        { "TessaryState", true }, { "tessarystate", true },   { "TESSARYSTATE", true },
        { "OtherState", false },  { "TessaryStates", false }, { "PARAM", false },
    };

    for (const auto& [tag, accepted] : cases)
    {
        TessaryAudioProcessor p;
        restore (p, wrap (stateXml (nonDefaultEntries(), tag)));
        EXPECT_FLOAT_EQ (getParameter (p, "ADAPT"), accepted ? 40.0f : 65.0f) << tag;
        // No audio is processed here, so the flag still shows what the restore alone did.
        EXPECT_EQ (p.getEngine().stateRestorePending(), accepted) << tag;
    }
}

TEST (StatePersistence, UnusableBlobsChangeNothing)
{
    const auto valid = wrap (stateXml (nonDefaultEntries()));
    // Copies the valid blob and overwrites bytes 4 to 7 with the length, lowest byte first. For
    // 0x80000000 they become 0, 0, 0, 0x80, which is negative when read as a signed 32-bit number.
    // The text itself stays intact, so only the length can cause the refusal.
    auto withLength = [&valid] (juce::uint32 length) {
        auto blob = valid;
        auto* bytes = static_cast<juce::uint8*> (blob.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (juce::uint8) (length >> (8 * i));
        return blob;
    };

    // A parser that calls itself once per nested element could exhaust the stack on 200000 levels,
    // so this has to be turned down without going that deep.
    const auto deep =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TessaryState>" + juce::String::repeatedString ("<a>", 200000);

    // Each entry breaks the blob at a different stage: header, length, XML syntax, root tag,
    // nesting or document type. The entity in the DTD case is defined by itself, so expanding it
    // without a limit would never end.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "first 8 bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", wrap (stateXml (nonDefaultEntries()), 0x21324357) },
        { "zero length", withLength (0) },
        { "negative length", withLength (0x80000000u) },
        { "not XML", wrap ("VC2! is not a document") },
        { "unclosed element", wrap ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TessaryState><PARAM id=\"ADAPT\"") },
        { "other root", wrap (stateXml (nonDefaultEntries(), "Preset")) },
        { "nested beyond any state", wrap (deep) },
        { "DTD", wrap ("<?xml version=\"1.0\"?><!DOCTYPE TessaryState [<!ENTITY a \"&a;\">]>"
                       "<TessaryState><PARAM id=\"ADAPT\" value=\"&a;\"/></TessaryState>") },
    };

    for (const auto& [name, blob] : cases)
    {
        TessaryAudioProcessor p;
        setAwayFromEverything (p);
        // Taken after the values were moved, so the comparison catches a reset to the defaults as
        // well as a partly applied state.
        const auto before = parameterValues (p);

        restore (p, blob);

        EXPECT_EQ (parameterValues (p), before) << name;
        EXPECT_FALSE (p.getEngine().stateRestorePending()) << name;
    }

    TessaryAudioProcessor p;
    // An empty state must be ignored both with a null pointer and with a pointer to a valid blob;
    // in the second case the size has to win over the readable bytes behind it.
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (valid.getData(), 0);
    EXPECT_FALSE (p.getEngine().stateRestorePending());
}

TEST (StatePersistence, LengthFieldBeyondTheBlobReadsWhatIsThere)
{
    // The wrapper reads no more than the blob holds, so an overstated length still restores.
    auto blob = wrap (stateXml (nonDefaultEntries()));
    // Byte 7 is the highest byte of the length. With 0x7f there the length claims over two billion
    // bytes but stays positive as a signed number, unlike the negative length that is refused
    // above.
    static_cast<juce::uint8*> (blob.getData())[7] = 0x7f;

    TessaryAudioProcessor p;
    restore (p, blob);
    EXPECT_FLOAT_EQ (getParameter (p, "ADAPT"), 40.0f);
}

TEST (StatePersistence, ValuesAreLimitedToTheirRangeAndNonNumbersTakeTheDefault)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    // Numbers outside the range go to its nearer end, even 1e300, which is finite as a double but
    // too large for a float: LOW_MID_HZ becomes 700, not its default of 180. Only nan and the
    // infinities take the default. Text such as "abc" reads as 0 instead, so ADAPT gives 0 and not
    // 65. Stepped parameters go to a whole step, so MODE 1.4 becomes 1 and a switch at 0.1 is off.
    const Case cases[] = {
        { "ADAPT", "1e30", 100.0f },
        { "ADAPT", "-5", 0.0f },
        { "LOW_MID_HZ", "1e300", 700.0f },
        { "MID_HIGH_HZ", "-1e300", 1200.0f },
        { "MODE", "99", 3.0f },
        { "MODE", "-1", 0.0f },
        { "INPUT", "18.04", 18.0f },
        { "ADAPT", "abc", 0.0f },
        { "ADAPT", "nan", 65.0f },
        { "ADAPT", "inf", 65.0f },
        { "COLOR", "-inf", 30.0f },
        { "LOW_MID_HZ", "NaN", 180.0f },
        { "MODE", "nan", 0.0f },
        { "DETECTOR_TYPE", "nan", 1.0f },
        { "PROCESS", "nan", 1.0f },
        { "INPUT_OUTPUT_LINK", "inf", 0.0f },
        { "AUTO_GAIN", "2.0", 1.0f },
        { "INPUT_OUTPUT_LINK", "0.1", 0.0f },
        { "MODE", "1.4", 1.0f },
    };

    for (const auto& c : cases)
    {
        // The old entry is taken out before the new one is added, so the id occurs once and the
        // result does not depend on which duplicate wins.
        auto entries = without (nonDefaultEntries(), c.id);
        entries.push_back ({ c.id, c.text });

        TessaryAudioProcessor p;
        setAwayFromEverything (p);
        restore (p, wrap (stateXml (entries)));

        const auto value = getParameter (p, c.id);
        EXPECT_EQ (value, c.expected) << c.id << " = " << c.text;
        EXPECT_FLOAT_EQ (getParameter (p, "STEREO_LINK"), 55.0f) << "the rest of the state applies";

        // Whatever was restored is saved again as a number, and as the value the parameter
        // holds, so that the next session restores what this one used. Restored a second
        // time, the parameter already holds its value and nothing refreshes the saved text:
        // the save shows what the restore itself stored.
        restore (p, wrap (stateXml (entries)));
        // Skips the 8 header bytes and relies on the blob's closing zero to end the text, as no
        // length is passed. The temporary blob lives until the end of this full expression, so the
        // pointer stays valid while the text is copied and parsed.
        const auto xml =
            juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (saveState (p).getData()) + 8));
        ASSERT_NE (xml, nullptr);
        for (auto* child : xml->getChildIterator())
        {
            EXPECT_TRUE (std::isfinite (child->getDoubleAttribute ("value")));
            if (child->getStringAttribute ("id") == c.id)
            {
                EXPECT_EQ ((float) child->getDoubleAttribute ("value"), c.expected)
                    << c.id << " = " << c.text << " saved";
            }
        }
    }
}

TEST (StateRestore, NextChunkRestartsTheRunningDecisionsAndTheOneAfterDoesNot)
{
    // The auto-gain fade-in is one of the running decisions a restore restarts: 0.65 s,
    // 31200 samples at 48 kHz, counted down by every processed chunk.
    constexpr int block = 512;
    constexpr int fadeIn = 31200;

    TessaryAudioProcessor p;
    testing_helpers::prepare (p, 48000.0, block);
    auto tone = testing_helpers::makeSignal (2, block, [] (int, int i) { return 0.1f * std::sin (0.13f * (float) i); });
    // Plays one block from a fresh copy of the tone, so every chunk gets the same input, and
    // returns what is left of the fade-in afterwards.
    auto runChunk = [&] {
        auto copy = tone;
        testing_helpers::processInBlocks (p, copy, { block });
        return p.getEngine().getAutoGain().rampSamplesRemaining();
    };

    // The fade-in needs 61 chunks of 512 samples to run out (61 * 512 = 31232); 70 leave some
    // margin. It must be at 0 before the restore, or a restart could not be told from the first
    // countdown.
    for (int i = 0; i < 70; ++i)
        runChunk();
    ASSERT_EQ (p.getEngine().getAutoGain().rampSamplesRemaining(), 0);

    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    EXPECT_FALSE (p.getEngine().stateRestorePending()) << "saving is not a restore";
    restore (p, blob);
    EXPECT_TRUE (p.getEngine().stateRestorePending());

    // The restore only raises the flag; the chunk restarts the fade-in and then counts itself off,
    // leaving 31200 - 512 = 30688.
    EXPECT_EQ (runChunk(), fadeIn - block);
    EXPECT_FALSE (p.getEngine().stateRestorePending());
    // A second restart would give 30688 again; 30176 shows that the countdown simply went on.
    EXPECT_EQ (runChunk(), fadeIn - 2 * block);
}
