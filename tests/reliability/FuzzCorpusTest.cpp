#include "editor/PresetFiles.h"
#include "fuzz/AudioFileChecks.h"
#include "fuzz/FuzzChecks.h"
#include "helpers/InputDeadline.h"

#include <gtest/gtest.h>

// Every input the fuzzers start from, through the rules the fuzzers check: the hand-made seeds
// and every input that once failed (fuzz/corpus, fuzz/corpus-audio), and the minimised corpora
// of the long runs (fuzz/minimised/<target>). An input that once crashed or stalled a fuzzer
// stays here, so the fault it showed is checked by every test run, sanitizers included. Each
// input has ten seconds, as in the fuzzers: they take milliseconds, even under the sanitizers
// on a busy machine, so one that takes longer stalls, and the run ends naming it.
namespace
{
const juce::File fuzz (ORLENTA_SOURCE_DIR "/fuzz");
constexpr std::chrono::seconds perInput { 10 };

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
    InputDeadline deadline (perInput);
    for (const auto& input : inputs)
    {
        const auto name = input.getRelativePathFrom (fuzz);
        SCOPED_TRACE (name);
        const auto bytes = bytesOf (input);
        deadline.run (name.toStdString(), [&] {
            EXPECT_EQ (fuzz_checks::brokenStateRule (processor, second, defaults, bytes.getData(), bytes.getSize()),
                       "");
            EXPECT_EQ (fuzz_checks::brokenReaderRule (bytes.getData(), bytes.getSize(), fuzz_checks::readStateBlob),
                       "");
            EXPECT_EQ (fuzz_checks::brokenReaderRule (bytes.getData(), bytes.getSize(), readPresetFile), "");
        });
    }
}

// As an audio file read to its end, the way orlenta-render reads it.
TEST (FuzzCorpus, EveryAudioSeedAndEveryKeptInputKeepsTheReaderRules)
{
    const auto inputs = inputsOf ("corpus-audio", { "audio-probe", "audio-file" });
    ASSERT_GE (inputs.size(), 10);
    InputDeadline deadline (perInput);
    for (const auto& input : inputs)
    {
        const auto name = input.getRelativePathFrom (fuzz);
        const auto bytes = bytesOf (input);
        deadline.run (name.toStdString(), [&] {
            // As the whole-file fuzzer reads, and as the probe does: a few short reads, from
            // memory and from a file.
            EXPECT_EQ (audio_file_checks::brokenReaderRule (bytes.getData(), bytes.getSize(), 4096, 1 << 20), "")
                << name;
            EXPECT_EQ (audio_file_checks::brokenReaderRule (bytes.getData(), bytes.getSize(), 512, 1024), "") << name;
            EXPECT_EQ (audio_file_checks::brokenFileReaderRule (bytes.getData(), bytes.getSize(), 512, 1024), "")
                << name;
        });
    }
}
