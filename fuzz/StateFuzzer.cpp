#include "FuzzChecks.h"

// Any bytes as a host's saved state, checked by fuzz_checks::brokenStateRule.

namespace
{
struct Session
{
    juce::ScopedJuceInitialiser_GUI framework;
    TessaryAudioProcessor processor, second;
    juce::MemoryBlock defaults;

    Session()
    {
        fuzz_checks::prepareStereo (processor);
        defaults = fuzz_checks::stateOf (processor);
    }
};

Session* session = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    session = new Session(); // lives for the whole run; libFuzzer exits without unwinding
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz_checks::check (
        fuzz_checks::brokenStateRule (session->processor, session->second, session->defaults, data, size));
    return 0;
}
