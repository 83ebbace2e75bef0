/*
 * Checks that a processor's state written to a file is byte for byte what the processor hands a
 * host, that applying such a file to another processor gives the same parameter values, and that
 * failures come back as a message. Both write and apply return an empty string on success, so the
 * tests compare against that or search the message for its reason. Each test works in its own
 * temporary folder.
 */
#include "render/StateFiles.h"
#include "helpers/StateBlobs.h"

#include <gtest/gtest.h>

using namespace state_blobs;

namespace
{
// The folder member gets its unused temporary name before the constructor body creates it, and the
// destructor removes it with all its content, also when an ASSERT leaves the test early.
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name, const juce::MemoryBlock& content) const
    {
        auto f = folder.getChildFile (name);
        f.create(); // the framework would delete the file rather than write zero bytes
        if (! content.isEmpty())
            f.replaceWithData (content.getData(), content.getSize());
        return f;
    }

    juce::File folder = juce::File::createTempFile ("orlenta-state-files");
};
} // namespace

TEST (StateFiles, WrittenStateIsTheBlobAndAppliesElsewhere)
{
    ScratchFolder scratch;
    TessaryAudioProcessor source;
    // The source is moved away from its defaults; otherwise an apply that did nothing would still
    // leave equal values.
    restore (source, wrap (stateXml (nonDefaultEntries())));

    // The folder "deeper" does not exist yet, so write has to create it.
    const auto target = scratch.folder.getChildFile ("deeper/session.state");
    ASSERT_EQ (StateFiles::write (source, target), "");

    juce::MemoryBlock expected, written;
    source.getStateInformation (expected);
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written, expected);
    EXPECT_EQ (scratch.folder.getChildFile ("deeper").getNumberOfChildFiles (juce::File::findFiles), 1)
        << "no temporary file is left behind";

    // A preset file is the same bytes, under any name; a root tag in other capitals is
    // accepted as the plug-in accepts it.
    const auto preset = scratch.file ("Drums.oltapreset", wrap (stateXml (nonDefaultEntries(), "tessarystate")));
    for (const auto& file : { target, preset })
    {
        // A new processor for each file, so that the second cannot pass on values the first one
        // set.
        TessaryAudioProcessor fresh;
        EXPECT_EQ (StateFiles::apply (fresh, file), "");
        EXPECT_EQ (parameterValues (fresh), parameterValues (source)) << file.getFileName();
    }
}

TEST (StateFiles, UnusableFilesAreNamedAndChangeNothing)
{
    ScratchFolder scratch;
    const auto valid = wrap (stateXml (nonDefaultEntries()));

    struct Case
    {
        juce::File file;
        const char* reason;
    };
    // The cases run from nothing to read, through content that is too short or not a blob, to
    // well-formed blobs with a wrong root tag or magic number.
    const Case cases[] = {
        { scratch.folder.getChildFile ("missing.state"), "no such file" },
        { scratch.folder, "folder" },
        { scratch.file ("empty.state", {}), "not an ORLENTA state" },
        { scratch.file ("notes.txt", juce::MemoryBlock ("just some text", 14)), "not an ORLENTA state" },
        { scratch.file ("short.state", juce::MemoryBlock (valid.getData(), 8)), "not an ORLENTA state" },
        { scratch.file ("other.state", wrap (stateXml (nonDefaultEntries(), "OtherPlugin"))), "not an ORLENTA state" },
        { scratch.file ("magic.state", wrap (stateXml (nonDefaultEntries()), 0x12345678)), "not an ORLENTA state" },
    };

    for (const auto& c : cases)
    {
        TessaryAudioProcessor p;
        // The blobs hold non-default values, so even a partly applied file would show against this
        // snapshot.
        const auto before = parameterValues (p);
        const auto error = StateFiles::apply (p, c.file);

        EXPECT_TRUE (error.contains (c.reason)) << error;
        EXPECT_TRUE (error.contains (c.file.getFullPathName())) << error;
        EXPECT_EQ (parameterValues (p), before) << error;
    }
}

TEST (StateFiles, UnwritableTargetsAreReported)
{
    ScratchFolder scratch;
    const auto aFile = scratch.file ("plain", juce::MemoryBlock ("x", 1));
    TessaryAudioProcessor p;

    EXPECT_TRUE (StateFiles::write (p, scratch.folder).contains ("folder"));
    // A plain file stands where the parent folder would have to be, so the folder cannot be made.
    EXPECT_TRUE (StateFiles::write (p, aFile.getChildFile ("state")).contains ("cannot write"));

    // The failed write must not have replaced the file that was in its way.
    juce::MemoryBlock unchanged;
    ASSERT_TRUE (aFile.loadFileAsData (unchanged));
    EXPECT_EQ (unchanged, juce::MemoryBlock ("x", 1));
}
