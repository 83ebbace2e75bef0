/*
 * Checks the settings on one processor, plans the inputs, then renders them on several threads; a
 * failure in the first two steps ends the run before a thread starts. Jobs draw input indices from
 * a shared counter and fill one slot per input, while the calling thread waits on the slots,
 * passes reports on in input order and redraws the progress. What went wrong ends up in the
 * outcome, from which the exit code is worked out.
 */
#include "BatchRunner.h"

#include "BatchPlan.h"
#include "FileRender.h"
#include "StateFiles.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
// One input's place in the batch, shared between the job that renders it and the calling
// thread that reports it.
struct Slot
{
    // The order matters: anything from done upwards counts as settled and is tested with >=, so a
    // new unfinished state must go before done.
    enum State
    {
        waiting,
        running,
        done,
        interrupted
    };

    // Has no lock of its own: the job fills it before storing done in state, and the calling
    // thread reads it only after seeing done.
    FileReport report;
    std::atomic<int> state { waiting };
    std::atomic<double> fraction { 0.0 };
};

juce::String describeSource (const PlannedFile& plan, const RenderOptions& options)
{
    if (plan.input != juce::File())
        return plan.input.getFullPathName();
    return "demo signal (drums and bass, " + juce::String (options.demoSeconds, 1) + " s, "
           + juce::String (options.demoRate / 1000.0, 1) + " kHz stereo)";
}

int jobCount (const RenderOptions& options, size_t files)
{
    const int wanted = options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus();
    // At least one thread, but no more than there are files: 8 processors and 3 files give 3 when
    // no job count is set.
    return juce::jlimit (1, (int) juce::jmax ((size_t) 1, files), wanted);
}

class Batch
{
public:
    Batch (const RenderOptions& o, const juce::File& p, const BatchHooks& h, const std::vector<PlannedFile>& files)
        : options (o), preset (p), hooks (h), planned (files), slots (files.size())
    {}

    // Starts the jobs, then reports each file in input order as soon as it and every file
    // before it are finished, drawing the batch's progress in between.
    void run (RunSummary& summary)
    {
        std::vector<std::thread> jobs;
        for (int j = 0; j < jobCount (options, planned.size()); ++j)
            jobs.emplace_back ([this] { work(); });

        size_t reported = 0;
        while (reported < slots.size())
        {
            {
                std::unique_lock lock (mutex);
                // The timeout serves the display: while no file finishes, the loop still reaches
                // showProgress() about ten times a second.
                changed.wait_for (lock, std::chrono::milliseconds (100),
                                  [&] { return slots[reported].state.load() >= Slot::done; });
            }
            // If file 1 finishes before file 0 it is held back, and both are passed on here once
            // file 0 is done. The mutex is free by now, so a slow hook does not keep jobs from
            // settling their slots.
            for (; reported < slots.size() && slots[reported].state.load() >= Slot::done; ++reported)
            {
                if (slots[reported].state.load() == Slot::interrupted)
                {
                    summary.interrupted = true;
                    continue;
                }
                if (hooks.progress != nullptr)
                    hooks.progress->clear();
                summary.files.push_back (slots[reported].report);
                if (hooks.onFileDone)
                    hooks.onFileDone (summary.files.back());
            }
            showProgress();
        }
        for (auto& job : jobs)
            job.join();
        if (hooks.progress != nullptr)
            hooks.progress->clear();
    }

private:
    bool stopRequested() const { return hooks.shouldStop && hooks.shouldStop(); }

    // A job: takes the next file nobody has taken until none is left.
    void work()
    {
        // After a stop request the jobs still draw the remaining indices and mark them interrupted
        // without rendering; otherwise run() would wait on those slots for ever.
        for (size_t i = next++; i < slots.size(); i = next++)
        {
            auto& slot = slots[i];
            bool finished = false;
            if (! stopRequested())
            {
                slot.state = Slot::running;
                slot.report.source = describeSource (planned[i], options);
                slot.report.error = planned[i].error;
                const FileHooks fileHooks { [this] { return stopRequested(); },
                                            [&slot] (double f) { slot.fraction = f; } };
                // A planning error counts as finished, so the file is reported as failed without
                // being rendered; false from renderFile is taken as an interrupt.
                finished =
                    slot.report.error.isNotEmpty() || renderFile (planned[i], options, preset, slot.report, fileHooks);
            }
            {
                // Without the mutex, the change could fall between the waiter's test and its
                // sleep, and the notification would be missed until the timeout.
                const std::scoped_lock lock (mutex);
                slot.state = finished ? Slot::done : Slot::interrupted;
            }
            changed.notify_all();
        }
    }

    void showProgress()
    {
        if (hooks.progress == nullptr)
            return;
        int finished = 0;
        double total = 0.0;
        juce::StringArray running;
        for (size_t i = 0; i < slots.size(); ++i)
        {
            const auto state = slots[i].state.load();
            finished += state >= Slot::done ? 1 : 0;
            // Interrupted files count as whole too. Two settled files, one half rendered and one
            // waiting make 2.5 of 4, shown as 0.625.
            total += state >= Slot::done      ? 1.0
                     : state == Slot::running ? juce::jlimit (0.0, 1.0, slots[i].fraction.load())
                                              : 0.0;
            if (state == Slot::running)
                running.add (planned[i].input != juce::File() ? planned[i].input.getFileName() : "demo signal");
        }
        hooks.progress->show (finished, (int) slots.size(), running, total / (double) slots.size());
    }

    const RenderOptions& options;
    const juce::File preset;
    const BatchHooks& hooks;
    const std::vector<PlannedFile>& planned;
    std::vector<Slot> slots;
    std::atomic<size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable changed;
};
} // namespace

int BatchOutcome::exitCode (int interruptedCode) const
{
    if (setupError.isNotEmpty())
        return 2;
    // Tested before the file errors, so an interrupted run returns this code even when some files
    // failed.
    if (run.interrupted)
        return interruptedCode;
    if (stateOutError.isNotEmpty())
        return 1;
    for (const auto& file : run.files)
        if (file.error.isNotEmpty())
            return 1;
    return 0;
}

BatchOutcome runBatch (const RenderOptions& options, const juce::File& cwd, const BatchHooks& hooks)
{
    BatchOutcome outcome;
    outcome.run.parameters = options.parameters;
    outcome.run.blockSize = options.blockSize;

    juce::File preset;
    if (options.presetPath.isNotEmpty())
    {
        preset = cwd.getChildFile (options.presetPath);
        outcome.run.presetPath = preset.getFullPathName();
    }

    // Settings are checked once, before any file is touched, so a typo costs nothing. The
    // probe keeps them: rendering never moves a parameter, so its state is the run's final one.
    TessaryAudioProcessor probe;
    if (const auto error = configureProcessor (probe, preset, options); error.isNotEmpty())
    {
        outcome.setupError = error;
        return outcome;
    }

    const auto plan = planBatch (options, cwd);
    if (plan.error.isNotEmpty())
    {
        outcome.setupError = plan.error;
        return outcome;
    }

    // run() joins its threads before it returns, so the references to plan.files, options and
    // hooks outlive every job.
    Batch (options, preset, hooks, plan.files).run (outcome.run);

    // Failed files do not stop the state from being written; an interrupt does.
    if (options.stateOutPath.isNotEmpty() && ! outcome.run.interrupted)
        outcome.stateOutError = StateFiles::write (probe, cwd.getChildFile (options.stateOutPath));
    return outcome;
}
