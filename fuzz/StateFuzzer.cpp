#include "FuzzChecks.h"

// Any bytes as a host's saved state. Each input starts from the default state. After the
// restore every parameter must be usable, the state must save and restore to the same bytes
// (so the next session gets what this one used), and audio must still come out finite.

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
    using namespace fuzz_checks;
    auto& processor = session->processor;

    processor.setStateInformation (session->defaults.getData(), (int) session->defaults.getSize());
    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    expectUsableParameters (processor);

    const auto saved = stateOf (processor);
    session->second.setStateInformation (saved.getData(), (int) saved.getSize());
    if (stateOf (session->second) != saved)
        fail ("the restored state does not save back to the same bytes");

    expectFiniteAudio (processor);
    return 0;
}
