#include "DemoSignal.h"
#include "HostedOrlenta.h"
#include "helpers/XErrors.h"

#include <atomic>
#include <chrono>
#include <thread>

// A JUCE-based host's editor rounds over several live instances while the demo plays through
// them: on its message thread the host takes the instances in turn, and for each opens the
// editor in a DocumentWindow, runs its loop 25 ms, resizes the editor by 24 pixels (larger and
// smaller in turn) and runs the loop 10 ms, clears and hides the window and deletes the editor,
// saves and restores the state, and runs the loop 5 ms.
//
// The framework's hosting embeds an editor in an XEmbedComponent, which answers a change of
// its client window's geometry with MessageManager::callAsync holding a raw pointer to itself.
// Every resize makes such a change, whatever the plug-in: the host sizes its own embedding
// windows, and the LV2 hosting's inner XEmbedComponent also follows the plug-in's window. A
// host that deletes the editor from inside a message of its own queue is safe, since that call
// was queued before and runs first; so the rounds here close the editor that way, and cover
// the editors' lives over several playing instances (the LV2's editor had no such test).
//
// A host whose own code deletes the editor between two runs of its loop crashes when it
// handled such a change in the last turn of the loop before: a matter of timing, which hits
// every plug-in now and then (the framework's example plug-in, ZaMultiCompX2 and x42's
// compressor too). EditorsClosedBetweenTheHostsLoops runs the rounds that way when
// ORLENTA_EDITOR_ROUNDS plans them, and scripts/run-editor-rounds.sh counts the crashes.
//
// ORLENTA_EDITOR_ROUNDS: "INSTANCES:ROUNDS" pairs, comma-separated, each on fresh instances
// (every instance gets at least ROUNDS / INSTANCES editor rounds). ORLENTA_EDITOR_ROUNDS_LV2
// names another LV2 bundle to go through the same rounds in place of ORLENTA's.
namespace
{
using HostKit::Format;
using namespace HostedOrlenta;

struct RoundsPlan
{
    int instances = 0;
    int rounds = 0;
};

std::vector<RoundsPlan> plannedRounds (const juce::String& fallback)
{
    std::vector<RoundsPlan> plan;
    for (const auto& item : juce::StringArray::fromTokens (
             juce::SystemStats::getEnvironmentVariable ("ORLENTA_EDITOR_ROUNDS", fallback), ",", {}))
    {
        const RoundsPlan entry { item.upToFirstOccurrenceOf (":", false, false).trim().getIntValue(),
                                 item.fromFirstOccurrenceOf (":", false, false).trim().getIntValue() };
        if (entry.instances > 0 && entry.rounds > 0)
            plan.push_back (entry);
    }
    return plan;
}

std::unique_ptr<juce::AudioPluginInstance> loadForRounds (Format format)
{
    const auto otherLv2 = juce::SystemStats::getEnvironmentVariable ("ORLENTA_EDITOR_ROUNDS_LV2", {});
    if (format == Format::lv2 && otherLv2.isNotEmpty())
    {
        auto loaded = host().load (format, otherLv2, 48000.0, 512);
        EXPECT_NE (loaded.instance, nullptr) << loaded.error;
        return std::move (loaded.instance);
    }
    return load (format);
}

// The demo through every instance in turn, one 512-sample block each at the pace of a 48 kHz
// audio device, as a host's audio thread plays a session.
class DemoPlayback
{
public:
    explicit DemoPlayback (const std::vector<std::unique_ptr<juce::AudioPluginInstance>>& pluginsIn)
        : plugins (pluginsIn), thread ([this] { run(); })
    {}

    ~DemoPlayback()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        const auto demo = DemoSignal::generate (48000.0, 12.0, 2);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto blockDuration = std::chrono::microseconds (1000000 * blockSize / 48000);
        auto deadline = std::chrono::steady_clock::now();

        for (int position = 0; ! stop; position = (position + blockSize) % (demo.getNumSamples() - blockSize))
        {
            for (const auto& plugin : plugins)
            {
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, demo, c, position, blockSize);
                plugin->processBlock (block, midi);
            }
            deadline += blockDuration;
            std::this_thread::sleep_until (deadline);
        }
    }

    static constexpr int blockSize = 512;
    const std::vector<std::unique_ptr<juce::AudioPluginInstance>>& plugins;
    std::atomic<bool> stop { false };
    std::thread thread;
};

enum class Closing
{
    fromTheHostsQueue,
    betweenTheHostsLoops
};

// One editor round of the host, in a window of its own.
void editorRound (juce::AudioPluginInstance& plugin, int sizeStep, Closing closing)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    juce::DocumentWindow window (plugin.getName(), juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    pumpMessages (25);

    editor->setSize (editor->getWidth() + sizeStep, editor->getHeight() + sizeStep);
    pumpMessages (10);

    const auto close = [&] {
        window.clearContentComponent();
        window.setVisible (false);
        editor.reset();
    };
    if (closing == Closing::fromTheHostsQueue)
        onHostMessage (close);
    else
        close();

    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (5);
}

void runRounds (Format format, const std::vector<RoundsPlan>& plan, Closing closing)
{
    ignoreXErrorsLikeAnApplication();
    for (const auto& [instances, rounds] : plan)
    {
        SCOPED_TRACE (juce::String (instances) + " instances");
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
        for (int i = 0; i < instances; ++i)
        {
            plugins.push_back (loadForRounds (format));
            ASSERT_NE (plugins.back(), nullptr);
            prepare (*plugins.back(), 48000.0, 512);
        }

        DemoPlayback playback (plugins);
        const int passes = (rounds + instances - 1) / instances;
        for (int round = 0; round < passes * instances; ++round)
        {
            SCOPED_TRACE ("round " + juce::String (round));
            editorRound (*plugins[(size_t) (round % instances)], round % 2 == 0 ? 24 : -24, closing);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

class HostEditorRounds : public testing::TestWithParam<Format>
{};

TEST_P (HostEditorRounds, EditorsOfPlayingInstancesOpenResizeAndCloseInTurn)
{
    runRounds (GetParam(), plannedRounds ("3:6"), Closing::fromTheHostsQueue);
}

TEST_P (HostEditorRounds, EditorsClosedBetweenTheHostsLoops)
{
    const auto plan = plannedRounds ({});
    if (plan.empty())
        GTEST_SKIP() << "crashes now and then with any plug-in; scripts/run-editor-rounds.sh counts the crashes";
    runRounds (GetParam(), plan, Closing::betweenTheHostsLoops);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostEditorRounds, testing::Values (Format::vst3, Format::lv2), FormatName());
} // namespace
