#include "InstanceSchedule.h"
#include "PluginEditor.h"
#include "editor/PresetFileChooser.h"
#include "editor/PresetLocations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

namespace juce::detail
{
// The framework's own single step of the message loop (used by its dispatch loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

// A full mix: 32 instances at 44.1 and 96 kHz, 2x and 4x, on two audio threads, automated from
// a third, while the message thread opens and closes their editors, paints them, and saves and
// restores their states and loads factory presets, through the editors' SAVE and LOAD when one
// is open. Every output must be finite and equal, bit for bit, to the same instance's output
// when it runs alone. scripts/run-sanitizers.sh also runs this under ThreadSanitizer and
// AddressSanitizer, which watch everything the instances share (typefaces, look and feel,
// caches, the preset folder and the factory preset copy, the framework's singletons).
//
// The events that change the sound happen at fixed blocks: an instance's audio thread waits
// before such a block until the thread that owns the event has applied it, and that thread
// waits until the blocks before it are done. Meanwhile the other instances play on, so the
// threads still overlap everywhere else: meters, analysers, state saves and editor timers
// run against the audio without any such hand-over.

using namespace many_instances;

namespace
{
constexpr int numInstances = 32;
constexpr int numPresets = 4;
constexpr double secondsPerInstance = 1.0;

struct Instance
{
    Setup setup;
    std::vector<Event> automation, stateEvents; // each in block order
    juce::AudioBuffer<float> input, output;
    std::unique_ptr<TessaryAudioProcessor> processor;

    // The hand-over: block k may play once k < both holds; a hold is the block of its
    // thread's next event not yet applied.
    std::atomic<int> blocksDone { 0 }, automationHold { INT_MAX }, messageHold { INT_MAX };
    size_t nextAutomation = 0, nextStateEvent = 0; // owned by the automation / message thread

    // Message thread only
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::MemoryBlock saved;
    juce::File savedFile;

    bool finished() const { return blocksDone.load() == setup.numBlocks; }
};

int holdFor (const std::vector<Event>& events, size_t next)
{
    return next < events.size() ? events[next].block : INT_MAX;
}

// Applies the events of `instance` at the block it has reached, if they are due.
template <typename Apply>
bool applyDueEvents (Instance& instance, const std::vector<Event>& events, size_t& next, std::atomic<int>& hold,
                     Apply&& apply)
{
    if (next >= events.size() || instance.blocksDone.load (std::memory_order_acquire) != events[next].block)
        return false;

    for (const int block = events[next].block; next < events.size() && events[next].block == block; ++next)
        apply (events[next]);

    hold.store (holdFor (events, next), std::memory_order_release);
    return true;
}

void playInstances (const std::vector<Instance*>& mine)
{
    for (bool unfinished = true; unfinished;)
    {
        unfinished = false;
        bool played = false;
        for (auto* instance : mine)
        {
            const int block = instance->blocksDone.load (std::memory_order_relaxed);
            if (block == instance->setup.numBlocks)
                continue;

            unfinished = true;
            if (block >= instance->automationHold.load (std::memory_order_acquire)
                || block >= instance->messageHold.load (std::memory_order_acquire))
                continue;

            processBlockAt (*instance->processor, instance->input, instance->output, instance->setup, block);
            instance->blocksDone.store (block + 1, std::memory_order_release);
            played = true;
        }
        if (! played)
            std::this_thread::yield();
    }
}

bool allFinished (const std::vector<std::unique_ptr<Instance>>& instances)
{
    return std::all_of (instances.begin(), instances.end(), [] (const auto& i) { return i->finished(); });
}

void dispatchWaitingMessages()
{
    for (int i = 0; i < 50 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {}
}

// The message thread's side of the session: the preset folders of a user who has the
// factory presets installed, the file dialog answered with whatever file the next event wants.
class MessageThreadHost
{
public:
    explicit MessageThreadHost (const std::vector<juce::MemoryBlock>& presetStates) : presets (presetStates)
    {
        factoryFolder.createDirectory();
        for (size_t i = 0; i < presets.size(); ++i)
            factoryFolder.getChildFile (presetName ((int) i) + ".oltapreset")
                .replaceWithData (presets[i].getData(), presets[i].getSize());
    }

    ~MessageThreadHost() { root.deleteRecursively(); }

    void applyStateEvent (Instance& instance, const Event& event)
    {
        auto& processor = *instance.processor;
        auto* editor = dynamic_cast<TessaryAudioProcessorEditor*> (instance.editor.get());

        switch (event.kind)
        {
            case Event::Kind::saveState:
                processor.getStateInformation (instance.saved);
                instance.savedFile = juce::File();
                if (editor != nullptr)
                    instance.savedFile = saveThroughEditor (*editor, instance);
                break;
            case Event::Kind::restoreSaved:
                if (editor != nullptr && instance.savedFile.existsAsFile())
                    loadThroughEditor (*editor, instance.savedFile);
                else
                    processor.setStateInformation (instance.saved.getData(), (int) instance.saved.getSize());
                break;
            case Event::Kind::loadPreset:
            {
                const auto& state = presets[(size_t) event.preset];
                if (editor != nullptr)
                    loadThroughEditor (*editor, userFactoryCopy (event.preset));
                else
                    processor.setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            case Event::Kind::automate: break;
        }
    }

    int savesThroughEditors = 0, loadsThroughEditors = 0;

private:
    static juce::String presetName (int i) { return "Session Preset " + juce::String (i + 1); }

    // Where the editor's LOAD finds a factory preset: the user's copy, made on the way.
    juce::File userFactoryCopy (int preset) const
    {
        return PresetLocations::userPresetFolder()
            .getChildFile ("Factory Presets")
            .getChildFile (presetName (preset) + ".oltapreset");
    }

    juce::File saveThroughEditor (TessaryAudioProcessorEditor& editor, const Instance& instance)
    {
        const auto file = PresetLocations::userPresetFolder().getChildFile (
            "Instance " + juce::String (instance.setup.seed) + ".oltapreset");
        answer = file;
        pressButton (editor, "SAVE");
        ++savesThroughEditors;

        // The file holds exactly what the processor saved at this block.
        juce::MemoryBlock written;
        EXPECT_TRUE (file.loadFileAsData (written)) << file.getFullPathName();
        EXPECT_EQ (written, instance.saved);
        return file;
    }

    void loadThroughEditor (TessaryAudioProcessorEditor& editor, const juce::File& file)
    {
        answer = file;
        pressButton (editor, "LOAD");
        ++loadsThroughEditors;
    }

    // The dialog's answer comes at once; the editor releases the dialog through a message,
    // and ignores SAVE and LOAD until then.
    static void pressButton (juce::Component& editor, const juce::String& text)
    {
        for (auto* child : editor.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child);
                button != nullptr && button->getButtonText() == text)
            {
                button->onClick();
                dispatchWaitingMessages();
                return;
            }
        ADD_FAILURE() << "no " << text << " button";
    }

    const std::vector<juce::MemoryBlock>& presets;
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("orlenta-many-instances", "");
    juce::File factoryFolder = root.getChildFile ("factory");
    PresetLocations::ScopedOverride locations { root.getChildFile ("app-data"), { factoryFolder } };
    juce::File answer;
    PresetFileChooser::ScopedStandIn dialog { [this] (const PresetFileChooser::Request&,
                                                      PresetFileChooser::Callback closed) { closed (answer); } };
};

// One pass of the message thread: due state events, then an editor opened or closed, painted,
// or a state saved at no particular block, then whatever messages are waiting (timers, the
// parameter attachments' updates, the dialogs' releases).
void messageThreadPass (std::vector<std::unique_ptr<Instance>>& instances, MessageThreadHost& host,
                        juce::Random& random, int& editorsOpened)
{
    for (auto& instance : instances)
        applyDueEvents (*instance, instance->stateEvents, instance->nextStateEvent, instance->messageHold,
                        [&] (const Event& event) { host.applyStateEvent (*instance, event); });

    auto& picked = *instances[(size_t) random.nextInt (numInstances)];
    switch (random.nextInt (4))
    {
        case 0:
            if (picked.editor != nullptr)
                picked.editor.reset();
            else
            {
                picked.editor.reset (picked.processor->createEditorIfNeeded());
                ++editorsOpened;
            }
            break;
        case 1:
            if (picked.editor != nullptr)
                picked.editor->createComponentSnapshot (picked.editor->getLocalBounds(), true, 0.5f);
            break;
        default:
        {
            juce::MemoryBlock state;
            picked.processor->getStateInformation (state);
            break;
        }
    }

    dispatchWaitingMessages();
}

bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// The first sample whose bits differ in either channel, or -1.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c, i), b.getReadPointer (c, i), sizeof (float)) != 0)
                return i;
    return -1;
}
} // namespace

TEST (ManyInstances, ThirtyTwoInstancesOnTwoAudioThreadsPlayAsEachDoesAlone)
{
    std::vector<juce::MemoryBlock> presets;
    for (int i = 0; i < numPresets; ++i)
        presets.push_back (makePresetState (i));

    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < numInstances; ++i)
    {
        auto instance = std::make_unique<Instance>();
        instance->setup = makeSetup (i, secondsPerInstance);
        instance->processor = std::make_unique<TessaryAudioProcessor>();
        for (const auto& event :
             makeSchedule (instance->setup, instance->processor->getParameters().size(), numPresets))
            (event.kind == Event::Kind::automate ? instance->automation : instance->stateEvents).push_back (event);
        instance->automationHold = holdFor (instance->automation, 0);
        instance->messageHold = holdFor (instance->stateEvents, 0);
        instance->input = makeInput (instance->setup);
        instance->output.setSize (2, instance->input.getNumSamples());
        prepare (*instance->processor, instance->setup);
        instances.push_back (std::move (instance));
    }

    MessageThreadHost host (presets);
    std::vector<Instance*> firstHalf, secondHalf;
    for (size_t i = 0; i < instances.size(); ++i)
        (i % 2 == 0 ? firstHalf : secondHalf).push_back (instances[i].get());

    std::thread audioA ([&] { playInstances (firstHalf); });
    std::thread audioB ([&] { playInstances (secondHalf); });
    std::thread automation ([&] {
        while (! allFinished (instances))
        {
            bool applied = false;
            for (auto& instance : instances)
                applied |=
                    applyDueEvents (*instance, instance->automation, instance->nextAutomation, instance->automationHold,
                                    [&] (const Event& event) { automate (*instance->processor, event); });
            if (! applied)
                std::this_thread::yield();
        }
    });

    juce::Random random (5);
    int editorsOpened = 0;
    while (! allFinished (instances))
        messageThreadPass (instances, host, random, editorsOpened);

    audioA.join();
    audioB.join();
    automation.join();
    for (auto& instance : instances)
        instance->editor.reset();

    EXPECT_GT (editorsOpened, numInstances / 2);
    EXPECT_GT (host.savesThroughEditors + host.loadsThroughEditors, 0);

    for (int i = 0; i < numInstances; ++i)
    {
        const auto& instance = *instances[(size_t) i];
        ASSERT_TRUE (isFinite (instance.output)) << "instance " << i;

        std::vector<Event> events (instance.automation);
        events.insert (events.end(), instance.stateEvents.begin(), instance.stateEvents.end());
        std::stable_sort (events.begin(), events.end(),
                          [] (const Event& a, const Event& b) { return a.block < b.block; });
        const auto alone = runAlone (instance.setup, events, instance.input, presets);

        EXPECT_EQ (firstDifference (alone, instance.output), -1)
            << "instance " << i << " (" << instance.setup.sampleRate << " Hz, block " << instance.setup.blockSize
            << ", " << (instance.setup.fourTimesOversampling ? "4x" : "2x") << ") differs from its run alone";
    }
}
