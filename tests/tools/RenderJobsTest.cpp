#include "helpers/ScratchFolders.h"
#include "helpers/SoundFiles.h"
#include "render/BatchRunner.h"
#include "render/DemoSignal.h"

#include <gtest/gtest.h>

#include <atomic>

// Several files at once, each with its own processor: the outputs and reports are those of
// one file after the other, and an interrupt stops every job without leaving partial files.
namespace
{
class RenderJobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = ScratchFolders::createWithInputs ("orlenta-jobs");
        ASSERT_TRUE (root.isDirectory());
        // The first file is the longest, so with several jobs the later ones finish first.
        const std::tuple<const char*, double, int, int> files[] = {
            { "a-long.wav", 3.0, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
            { "b.flac", 0.7, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
            { "c.wav", 1.1, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT },
            { "d.aiff", 0.5, 2, SF_FORMAT_AIFF | SF_FORMAT_PCM_16 },
            { "e.ogg", 0.9, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        };
        for (const auto& [name, seconds, channels, format] : files)
            ASSERT_TRUE (SoundFiles::write (root.getChildFile ("in").getChildFile (name),
                                            DemoSignal::generate (48000.0, seconds, channels), 48000.0, format));
    }

    void TearDown() override { root.deleteRecursively(); }

    BatchOutcome run (int jobs, const juce::String& output, std::function<bool()> shouldStop = {})
    {
        RenderOptions options;
        options.inputs = { "in" };
        options.outputPath = output;
        options.parameters = { { "MODE", "Aggressive" } };
        options.blockSize = 333;
        options.jobs = jobs;
        order.clear();
        BatchHooks hooks;
        hooks.onFileDone = [this] (const FileReport& report) { order.add (juce::File (report.source).getFileName()); };
        hooks.shouldStop = std::move (shouldStop);
        return runBatch (options, root, hooks);
    }

    juce::File root;
    juce::StringArray order;
};
} // namespace

TEST_F (RenderJobs, OutputsDoNotDependOnTheNumberOfJobs)
{
    const auto one = run (1, "one");
    const juce::StringArray inputOrder { "a-long.wav", "b.flac", "c.wav", "d.aiff", "e.ogg" };
    EXPECT_EQ (order, inputOrder);
    const auto four = run (4, "four");
    EXPECT_EQ (order, inputOrder);
    ASSERT_EQ (one.exitCode(), 0);
    ASSERT_EQ (four.exitCode(), 0);

    for (const auto& name : { "a-long.wav", "b.flac", "c.wav", "d.aiff", "e.flac" })
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE (root.getChildFile ("one").getChildFile (name).loadFileAsData (a)) << name;
        ASSERT_TRUE (root.getChildFile ("four").getChildFile (name).loadFileAsData (b)) << name;
        EXPECT_TRUE (a == b) << name << " differs between one job and four";
    }
    // The reports too, but for where the outputs went.
    EXPECT_EQ (runToJson (one.run).replace ("/one/", "/"), runToJson (four.run).replace ("/four/", "/"));
}

// Ctrl-C while two files are in progress: both jobs stop, neither leaves a file behind, and
// no file after them is started.
TEST_F (RenderJobs, AnInterruptStopsEveryJob)
{
    std::atomic<int> checks { 0 };
    const auto outcome = run (2, "out", [&checks] { return ++checks > 40; });
    EXPECT_TRUE (outcome.run.interrupted);
    EXPECT_EQ (outcome.exitCode(), 130);
    EXPECT_TRUE (outcome.run.files.empty());
    EXPECT_EQ (root.getChildFile ("out").getNumberOfChildFiles (juce::File::findFiles, "*"), 0); // hidden ones too
}
