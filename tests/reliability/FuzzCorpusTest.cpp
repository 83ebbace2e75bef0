#include "editor/PresetFiles.h"
#include "fuzz/AudioFileChecks.h"
#include "fuzz/FuzzChecks.h"

#include <gtest/gtest.h>

// Every input the fuzzers start from, through the rules the fuzzers check: the hand-made seeds
// and every input that once failed (fuzz/corpus, fuzz/corpus-audio), and the minimised corpora
// of the long runs (fuzz/minimised/<target>). An input that once crashed or stalled a fuzzer
// stays here, so the fault it showed is checked by every test run, sanitizers included.
namespace
{
const juce::File fuzz (ORLENTA_SOURCE_DIR "/fuzz");

juce::Array<juce::File> inputsOf (const char* seeds, std::initializer_list<const char*> targets)
{
    auto inputs = fuzz.getChildFile (seeds).findChildFiles (juce::File::findFiles, false);
    for (const auto* target : targets)
        inputs.addArray (
            fuzz.getChildFile ("minimised").getChildFile (target).findChildFiles (juce::File::findFiles, false));
    return inputs;
}

juce::MemoryBlock bytesOf (const juce::File& input)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (input.loadFileAsData (bytes) || input.getSize() == 0) << input.getFullPathName();
    return bytes;
}
} // namespace

// As a host's saved state into a live processor, and through the state blob and preset file
// readers alone.
TEST (FuzzCorpus, EverySeedAndEveryKeptInputKeepsTheStateRules)
{
    TessaryAudioProcessor processor, second;
    fuzz_checks::prepareStereo (processor);
    const auto defaults = fuzz_checks::stateOf (processor);
    const auto readPresetFile = [] (const void* data, size_t size) {
        return PresetFiles::parseStateBlob (juce::MemoryBlock (data, size));
    };

    const auto inputs = inputsOf ("corpus", { "state", "preset-load", "state-reader", "preset-reader" });
    ASSERT_GE (inputs.size(), 10);
    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.getRelativePathFrom (fuzz));
        const auto bytes = bytesOf (input);
        EXPECT_EQ (fuzz_checks::brokenStateRule (processor, second, defaults, bytes.getData(), bytes.getSize()), "");
        EXPECT_EQ (fuzz_checks::brokenReaderRule (bytes.getData(), bytes.getSize(), fuzz_checks::readStateBlob), "");
        EXPECT_EQ (fuzz_checks::brokenReaderRule (bytes.getData(), bytes.getSize(), readPresetFile), "");
    }
}

// As an audio file read to its end, the way orlenta-render reads it.
TEST (FuzzCorpus, EveryAudioSeedAndEveryKeptInputKeepsTheReaderRules)
{
    const auto inputs = inputsOf ("corpus-audio", { "audio-probe", "audio-file" });
    ASSERT_GE (inputs.size(), 10);
    for (const auto& input : inputs)
    {
        const auto bytes = bytesOf (input);
        EXPECT_EQ (audio_file_checks::brokenReaderRule (bytes.getData(), bytes.getSize(), 4096, 1 << 20), "")
            << input.getRelativePathFrom (fuzz);
    }
}
