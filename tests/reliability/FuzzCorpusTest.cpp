#include "fuzz/FuzzChecks.h"

#include <gtest/gtest.h>

// Every input the fuzzers start from, as a host's saved state, through the rules the state
// fuzzer checks: the hand-made seeds and every input that once failed (fuzz/corpus), and the
// minimised corpora of the long runs (fuzz/minimised). An input that once crashed a fuzzer
// stays here, so the fault it showed is checked by every test run, sanitizers included.

TEST (FuzzCorpus, EverySeedAndEveryKeptInputKeepsTheStateRules)
{
    TessaryAudioProcessor processor, second;
    fuzz_checks::prepareStereo (processor);
    const auto defaults = fuzz_checks::stateOf (processor);

    const juce::File fuzz (ORLENTA_SOURCE_DIR "/fuzz");
    auto inputs = fuzz.getChildFile ("corpus").findChildFiles (juce::File::findFiles, false);
    inputs.addArray (fuzz.getChildFile ("minimised").findChildFiles (juce::File::findFiles, true));
    ASSERT_GE (inputs.size(), 10);

    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes) || input.getSize() == 0) << input.getFullPathName();
        EXPECT_EQ (fuzz_checks::brokenStateRule (processor, second, defaults, bytes.getData(), bytes.getSize()), "")
            << input.getRelativePathFrom (fuzz);
    }
}
