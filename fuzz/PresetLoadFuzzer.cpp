#include "FuzzChecks.h"
#include "editor/EditorTestAccess.h"
#include "editor/PresetFileChooser.h"
#include "editor/PresetLocations.h"

// Any bytes as a preset file, loaded through the editor exactly as a user's LOAD does: the
// button, the (stood-in) file dialog, the file on disk. A file the editor refuses must leave
// every setting as it was; a file it accepts must leave usable parameters and finite audio.

namespace
{
struct Session
{
    juce::ScopedJuceInitialiser_GUI framework;
    // A folder of the run's own: the real preset folders are never touched.
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orlenta-fuzz-presets", "");
    PresetLocations::ScopedOverride locations { folder.getChildFile ("app-data"), {} };
    PresetFileChooser::Callback whenClosed;
    PresetFileChooser::ScopedStandIn dialog { [this] (const PresetFileChooser::Request&,
                                                      PresetFileChooser::Callback c) { whenClosed = std::move (c); } };
    TessaryAudioProcessor processor;
    std::unique_ptr<TessaryAudioProcessorEditor> editor;
    juce::File presetFile;
    juce::MemoryBlock unusual;

    Session()
    {
        folder.createDirectory();
        presetFile = folder.getChildFile ("fuzzed.oltapreset");
        fuzz_checks::prepareStereo (processor);

        // Away from the defaults, so a refused file that changed anything shows.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (0.37f);
        unusual = fuzz_checks::stateOf (processor);

        editor = std::make_unique<TessaryAudioProcessorEditor> (processor);
        EditorTestAccess::stopTimer (*editor);

        // The first dialog the framework makes asks the system, once per process, whether a
        // native one exists (it runs `which zenity`), which on a busy machine can take longer
        // than the per-input time limit: asked here, it is charged to no input.
        juce::FileChooser::isPlatformDialogAvailable();
    }

    void load()
    {
        EditorTestAccess::parts (*editor).loadPresetButton.onClick();
        if (whenClosed == nullptr)
            fuzz_checks::fail ("LOAD opened no dialog");
        std::exchange (whenClosed, nullptr) (presetFile);

        // The dialog is released by a posted message; until it runs, LOAD does nothing.
        for (int i = 0; i < 100 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
        {}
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

    processor.setStateInformation (session->unusual.getData(), (int) session->unusual.getSize());
    const auto before = stateOf (processor);
    if (! session->presetFile.replaceWithData (data, size) && size > 0)
        fail ("could not write the input file");
    if (size == 0)
        session->presetFile.create();

    session->load();

    const bool refused = EditorTestAccess::parts (*session->editor).presetNameLabel.getText() == "ERROR";
    if (refused && stateOf (processor) != before)
        fail ("a refused preset file changed the settings");

    check (unusableParameter (processor));
    check (nonFiniteAudio (processor));
    return 0;
}
