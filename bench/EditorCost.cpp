/*
 * Measures CPU use with a plug-in's editor closed and then open, while a second thread feeds it
 * audio at real-time pace. A timer on the message thread steps through the phases and reads a
 * meter that subtracts the audio thread's CPU clock from that of the whole process.
 * measureEditorCost prepares the plug-in, starts both and blocks in the message loop until the
 * last step ends it. The results go straight into the EditorCost it returns.
 */
#include "EditorCost.h"

#include <X11/Xlib.h>
#include <pthread.h>
#include <thread>

namespace
{
// Serves process and thread clocks alike: 2 s and 500,000,000 ns give 2.5.
double cpuSecondsOf (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Feeds the programme through the plug-in at the pace of a real audio device, looping.
class RealtimeAudioThread
{
public:
    RealtimeAudioThread (juce::AudioProcessor& pluginIn, const juce::AudioBuffer<float>& programmeIn,
                         double sampleRateIn, int blockSizeIn)
        : plugin (pluginIn), programme (programmeIn), sampleRate (sampleRateIn), blockSize (blockSizeIn)
    {
        // Started in the body, when all the members that run() reads, the stop flag among them,
        // are initialised. The plug-in and programme are held by reference and must outlive this
        // object.
        thread = std::thread ([this] { run(); });
    }

    ~RealtimeAudioThread()
    {
        // The flag is looked at once per block, so the join waits for the current block and its
        // sleep, about 11 ms for 512 samples at 48 kHz.
        stop = true;
        thread.join();
    }

    double cpuSeconds()
    {
        clockid_t clock;
        return pthread_getcpuclockid (thread.native_handle(), &clock) == 0 ? cpuSecondsOf (clock) : 0.0;
    }

private:
    void run()
    {
        // processBlock works in place, so the one buffer must hold the wider of the input and
        // output layouts.
        const int numChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;
        const auto blockDuration = std::chrono::duration<double> (blockSize / sampleRate);
        auto deadline = std::chrono::steady_clock::now();
        int position = 0;

        while (! stop)
        {
            // The buffer still holds the last block's output; clearing it keeps channels that the
            // programme lacks silent.
            block.clear();
            for (int c = 0; c < juce::jmin (numChannels, programme.getNumChannels()); ++c)
                block.copyFrom (c, 0, programme, c, position, blockSize);
            // Wrapping at the length less one block keeps each read inside the programme. With
            // 2000 samples and blocks of 512 the divisor is 1488: positions run 0, 512, 1024, then
            // 1536 wraps to 48. The highest possible start, 1487, ends at 1999.
            position = (position + blockSize) % (programme.getNumSamples() - blockSize);
            plugin.processBlock (block, midi);

            // The deadline grows from the previous deadline, not from the current time, so
            // lateness does not add up. After a slow block the next sleeps return at once until
            // the thread has caught up.
            deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
            std::this_thread::sleep_until (deadline);
        }
    }

    juce::AudioProcessor& plugin;
    const juce::AudioBuffer<float>& programme;
    const double sampleRate;
    const int blockSize;
    std::atomic<bool> stop { false };
    std::thread thread;
};

// CPU seconds per wall second outside and inside the audio thread since a starting point.
class CpuMeter
{
public:
    explicit CpuMeter (RealtimeAudioThread& audioIn) : audio (audioIn) { restart(); }

    void restart()
    {
        process0 = cpuSecondsOf (CLOCK_PROCESS_CPUTIME_ID);
        audio0 = audio.cpuSeconds();
        wall0 = juce::Time::getMillisecondCounterHiRes();
    }

    // Over 10 s of wall time, 1.5 s of process CPU with 0.9 s of it in the audio thread gives 0.06
    // for the others and 0.09 for audio.
    std::pair<double, double> othersAndAudio() const
    {
        const double wall = 0.001 * (juce::Time::getMillisecondCounterHiRes() - wall0);
        const double audioCpu = audio.cpuSeconds() - audio0;
        return { (cpuSecondsOf (CLOCK_PROCESS_CPUTIME_ID) - process0 - audioCpu) / wall, audioCpu / wall };
    }

private:
    RealtimeAudioThread& audio;
    double process0 = 0.0, audio0 = 0.0, wall0 = 0.0;
};

// The measurement runs inside one turn of the message loop, as a host's would: a timer steps
// through settling, editor closed, opening, editor open, and then ends the loop.
class Sequence : private juce::Timer
{
public:
    Sequence (juce::AudioProcessor& pluginIn, RealtimeAudioThread& audioIn, double secondsIn, EditorCost& resultIn)
        : plugin (pluginIn), meter (audioIn), seconds (secondsIn), result (resultIn)
    {
        startTimer (1000); // settle
    }

    ~Sequence() override { closeEditor(); }

private:
    void timerCallback() override
    {
        // Each tick runs one step, and startTimer sets how long the phase it begins will last.
        switch (step++)
        {
            case 0:
                meter.restart();
                startTimer ((int) (seconds * 1000.0));
                break;
            case 1:
                result.closedCpuPerSecond = meter.othersAndAudio().first;
                openEditor();
                startTimer (1000); // opening the window is not what we measure
                break;
            case 2:
                meter.restart();
                startTimer ((int) (seconds * 1000.0));
                break;
            default:
            {
                // Read before the editor closes, so that tearing down the window is not counted.
                const auto [others, audio] = meter.othersAndAudio();
                result.openCpuPerSecond = others;
                result.audioCpuPerSecond = audio;
                stopTimer();
                closeEditor();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        }
    }

    void openEditor()
    {
        editor.reset (plugin.createEditorIfNeeded());
        if (editor == nullptr)
        {
            // The later steps still run without an editor, so the message loop ends as usual and
            // the caller finds the error in the result.
            result.error = plugin.getName() + " created no editor";
            return;
        }
        window = std::make_unique<juce::DocumentWindow> (plugin.getName(), juce::Colours::black, 0, true);
        // The window only shows the editor; the editor member stays its owner.
        window->setContentNonOwned (editor.get(), true);
        window->setVisible (true);
        result.editorWidth = editor->getWidth();
        result.editorHeight = editor->getHeight();
    }

    // The window lets go of the editor before either is destroyed. The last step and the
    // destructor both call this, and a second call finds null pointers and does nothing.
    void closeEditor()
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        editor.reset();
    }

    juce::AudioProcessor& plugin;
    CpuMeter meter;
    const double seconds;
    EditorCost& result;
    int step = 0;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

void createWindowManagerAtoms()
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        for (const char* name :
             { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
               "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
               "_MOTIF_WM_HINTS", "_NET_WM_WINDOW_TYPE_NORMAL" })
            XInternAtom (display, name, False);
        // Left open on purpose: a server that loses its last client resets and forgets the atoms.
    }
}

EditorCost measureEditorCost (juce::AudioProcessor& plugin, const juce::AudioBuffer<float>& programme,
                              double sampleRate, int blockSize, double seconds)
{
    EditorCost result;
    // The audio thread divides by the length less one block, which must stay above zero. For
    // blocks of 512, 1024 samples are refused and 1025 pass.
    if (programme.getNumSamples() <= 2 * blockSize)
    {
        result.error = "programme too short";
        return result;
    }

    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    {
        // The order matters: the sequence is destroyed first, while the thread its meter refers to
        // still exists. The thread is then joined at the closing brace, so no block is being
        // processed when the resources are released.
        RealtimeAudioThread audio (plugin, programme, sampleRate, blockSize);
        Sequence sequence (plugin, audio, seconds, result);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }
    plugin.releaseResources();
    return result;
}
