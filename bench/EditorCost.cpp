#include "EditorCost.h"

#include "HostKit.h"

#include <pthread.h>
#include <thread>

namespace
{
// Feeds the programme through the plug-in at the pace of a real audio device, looping.
class RealtimeAudioThread
{
public:
    RealtimeAudioThread (juce::AudioPluginInstance& pluginIn, const juce::AudioBuffer<float>& programmeIn,
                         double sampleRateIn, int blockSizeIn)
        : plugin (pluginIn), programme (programmeIn), sampleRate (sampleRateIn), blockSize (blockSizeIn)
    {
        thread = std::thread ([this] { run(); });
    }

    ~RealtimeAudioThread()
    {
        stop = true;
        thread.join();
    }

    double cpuSeconds()
    {
        clockid_t clock;
        if (pthread_getcpuclockid (thread.native_handle(), &clock) != 0)
            return 0.0;
        timespec t {};
        clock_gettime (clock, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

private:
    void run()
    {
        const int numChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;
        const auto blockDuration = std::chrono::duration<double> (blockSize / sampleRate);
        auto deadline = std::chrono::steady_clock::now();
        int position = 0;

        while (! stop)
        {
            block.clear();
            for (int c = 0; c < juce::jmin (numChannels, programme.getNumChannels()); ++c)
                block.copyFrom (c, 0, programme, c, position, blockSize);
            position = (position + blockSize) % (programme.getNumSamples() - blockSize);
            plugin.processBlock (block, midi);

            deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
            std::this_thread::sleep_until (deadline);
        }
    }

    juce::AudioPluginInstance& plugin;
    const juce::AudioBuffer<float>& programme;
    const double sampleRate;
    const int blockSize;
    std::atomic<bool> stop { false };
    std::thread thread;
};

struct CpuShares
{
    double others = 0.0, audio = 0.0;
};

// Runs the message loop for the given time and returns the CPU seconds per wall second spent
// outside and inside the audio thread.
CpuShares runMessageLoop (RealtimeAudioThread& audio, double seconds)
{
    const double process0 = HostKit::processCpuSeconds(), audio0 = audio.cpuSeconds();
    const auto wall0 = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
    const double wall = 0.001 * (juce::Time::getMillisecondCounterHiRes() - wall0);
    const double audioCpu = audio.cpuSeconds() - audio0;
    return { (HostKit::processCpuSeconds() - process0 - audioCpu) / wall, audioCpu / wall };
}
} // namespace

EditorCost measureEditorCost (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& programme,
                              double sampleRate, int blockSize, double seconds)
{
    EditorCost result;
    if (programme.getNumSamples() <= 2 * blockSize)
    {
        result.error = "programme too short";
        return result;
    }

    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    {
        RealtimeAudioThread audio (plugin, programme, sampleRate, blockSize);
        runMessageLoop (audio, 1.0); // let the audio settle before measuring
        const auto closed = runMessageLoop (audio, seconds);
        result.closedCpuPerSecond = closed.others;

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            result.error = plugin.getName() + " created no editor";
        else
        {
            juce::DocumentWindow window (plugin.getName(), juce::Colours::black, 0, true);
            window.setUsingNativeTitleBar (true);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            result.editorWidth = editor->getWidth();
            result.editorHeight = editor->getHeight();

            runMessageLoop (audio, 1.0); // opening the window is not what we measure
            const auto open = runMessageLoop (audio, seconds);
            result.openCpuPerSecond = open.others;
            result.audioCpuPerSecond = open.audio;
            window.clearContentComponent();
        }
        editor.reset();
    }
    plugin.releaseResources();
    return result;
}
