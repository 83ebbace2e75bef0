#include "helpers/ScratchFolders.h"
#include "helpers/SoundFiles.h"
#include "render/BatchRunner.h"
#include "render/DemoSignal.h"

#include <gtest/gtest.h>

// The renderer among the files people have: masters and stems in WAV, AIFF and FLAC,
// references in MP3, Ogg Vorbis and Opus, and files that are damaged, empty or have too
// many channels, processed several at a time.
namespace
{
class RenderFormats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = ScratchFolders::createWithInputs ("orlenta-formats");
        ASSERT_TRUE (root.isDirectory());
        inputs = root.getChildFile ("in");
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::File make (const char* name, double rate, int channels, int format, double seconds = 0.8)
    {
        const auto file = inputs.getChildFile (name);
        EXPECT_TRUE (SoundFiles::write (file, DemoSignal::generate (rate, seconds, channels), rate, format)) << name;
        return file;
    }

    BatchOutcome run (RenderOptions options)
    {
        finished.clear();
        BatchHooks hooks;
        hooks.onFileDone = [this] (const FileReport& report) { finished.push_back (report); };
        return runBatch (options, root, hooks);
    }

    juce::File root, inputs;
    std::vector<FileReport> finished;
};
} // namespace

// A folder holding every readable format next to broken files, with two jobs: each readable
// file comes out in the right format at its own rate, width and length, lossy ones as
// 24-bit FLAC; each broken one gets its reason and no output; the run ends with 1.
TEST_F (RenderFormats, AFolderOfEveryFormatWithTwoJobs)
{
    make ("a-master.wav", 48000.0, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    make ("b-stem.flac", 44100.0, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    make ("c-reference.mp3", 44100.0, 2, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    make ("d-reference.ogg", 48000.0, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    make ("e-reference.opus", 48000.0, 1, SF_FORMAT_OGG | SF_FORMAT_OPUS);
    make ("f-mix.aiff", 96000.0, 2, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
    // Cut off in the middle of its audio, as an interrupted copy leaves a file.
    const auto cut = make ("g-cut-off.flac", 48000.0, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 3.0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cut.loadFileAsData (bytes));
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    inputs.getChildFile ("h-no-data.wav").replaceWithData ("RIFF\x24\0\0\0WAVEjunk\4\0\0\0abcd", 24);
    inputs.getChildFile ("i-empty.wav").create();
    juce::AudioBuffer<float> surround (6, 4800);
    surround.clear();
    ASSERT_TRUE (SoundFiles::write (inputs.getChildFile ("j-surround.flac"), surround, 48000.0,
                                    SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    inputs.getChildFile ("k-song.m4a")
        .replaceWithData ("\0\0\0\x20"
                          "ftypM4A \0\0\0\0",
                          16);
    inputs.getChildFile ("cover.jpg").replaceWithText ("not audio, passed over");

    RenderOptions options;
    options.inputs = { "in" };
    options.outputPath = "out";
    options.jobs = 2;
    const auto outcome = run (options);
    EXPECT_EQ (outcome.exitCode(), 1);

    struct Expected
    {
        const char* input;
        const char* output; // or the error
        const char* inputFormat;
        int container, encoding, rate, channels;
    };
    const Expected expected[] = {
        { "a-master.wav", "a-master.wav", "WAV", SF_FORMAT_WAV, SF_FORMAT_PCM_24, 48000, 2 },
        { "b-stem.flac", "b-stem.flac", "FLAC", SF_FORMAT_FLAC, SF_FORMAT_PCM_16, 44100, 1 },
        { "c-reference.mp3", "c-reference.flac", "MP3", SF_FORMAT_FLAC, SF_FORMAT_PCM_24, 44100, 2 },
        { "d-reference.ogg", "d-reference.flac", "Ogg Vorbis", SF_FORMAT_FLAC, SF_FORMAT_PCM_24, 48000, 2 },
        { "e-reference.opus", "e-reference.flac", "Opus", SF_FORMAT_FLAC, SF_FORMAT_PCM_24, 48000, 1 },
        { "f-mix.aiff", "f-mix.aiff", "AIFF", SF_FORMAT_AIFF, SF_FORMAT_PCM_24, 96000, 2 },
        { "g-cut-off.flac", "damaged file", "", 0, 0, 0, 0 },
        { "h-no-data.wav", "damaged file", "", 0, 0, 0, 0 },
        { "i-empty.wav", "empty file", "", 0, 0, 0, 0 },
        { "j-surround.flac", "6 channels", "", 0, 0, 0, 0 },
        { "k-song.m4a", "unsupported format (MP4/M4A)", "", 0, 0, 0, 0 },
    };
    ASSERT_EQ (finished.size(), std::size (expected));
    juce::StringArray outputs;
    for (size_t i = 0; i < finished.size(); ++i)
    {
        const auto& e = expected[i];
        const auto& report = finished[i];
        SCOPED_TRACE (e.input);
        EXPECT_TRUE (report.source.endsWith (e.input)) << report.source; // input order, whatever finished first
        if (e.container == 0)
        {
            EXPECT_TRUE (report.error.startsWith (e.output)) << report.error;
            continue;
        }
        ASSERT_TRUE (report.error.isEmpty()) << report.error;
        EXPECT_EQ (report.inputFormat, e.inputFormat);
        outputs.add (e.output);
        const auto written = SoundFiles::read (root.getChildFile ("out").getChildFile (e.output));
        ASSERT_TRUE (written.ok);
        EXPECT_EQ (written.container(), e.container);
        EXPECT_EQ (written.encoding(), e.encoding);
        EXPECT_EQ (written.info.samplerate, e.rate);
        EXPECT_EQ (written.info.channels, e.channels);
        EXPECT_EQ (written.info.frames, SoundFiles::read (inputs.getChildFile (e.input)).info.frames);
        EXPECT_EQ (report.numSamples, written.info.frames);
    }
    outputs.sort (false);
    EXPECT_EQ (ScratchFolders::fileNames (root.getChildFile ("out")), outputs); // nothing partial, nothing temporary
}

// --format and --bits apply to every output; a FLAC output never claims 32 bits; a single
// output's name decides its format, and a name or combination that cannot be written
// stops the run before any work.
TEST_F (RenderFormats, FormatAndBitsApplyToEveryOutput)
{
    make ("a.wav", 48000.0, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    make ("b.mp3", 48000.0, 2, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    make ("c.flac", 44100.0, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);

    struct Case
    {
        std::optional<OutputFormat> format;
        int bits;
        std::vector<std::tuple<const char*, int, int>> outputs; // name, container, encoding
    };
    const Case cases[] = {
        { OutputFormat::aiff,
          16,
          { { "a.aiff", SF_FORMAT_AIFF, SF_FORMAT_PCM_16 },
            { "b.aiff", SF_FORMAT_AIFF, SF_FORMAT_PCM_16 },
            { "c.aiff", SF_FORMAT_AIFF, SF_FORMAT_PCM_16 } } },
        { OutputFormat::flac,
          0,
          { { "a.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24 },
            { "b.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24 },
            { "c.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24 } } },
        { OutputFormat::wav,
          32,
          { { "a.wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT },
            { "b.wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT },
            { "c.wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT } } },
        { std::nullopt,
          16,
          { { "a.wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16 },
            { "b.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16 },
            { "c.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16 } } },
    };
    for (const auto& c : cases)
    {
        const auto folder = root.getChildFile ("out");
        folder.deleteRecursively();
        RenderOptions options;
        options.inputs = { "in" };
        options.outputPath = "out";
        options.format = c.format;
        options.bitDepth = c.bits;
        ASSERT_EQ (run (options).exitCode(), 0);
        for (const auto& [name, container, encoding] : c.outputs)
        {
            const auto written = SoundFiles::read (folder.getChildFile (name));
            ASSERT_TRUE (written.ok) << name;
            EXPECT_EQ (written.container(), container) << name;
            EXPECT_EQ (written.encoding(), encoding) << name;
        }
    }

    // Asked for 32 bits, an input whose output stays FLAC gets one line; the others go on.
    RenderOptions wide;
    wide.inputs = { "in" };
    wide.outputPath = "wide";
    wide.bitDepth = 32;
    EXPECT_EQ (run (wide).exitCode(), 1);
    ASSERT_EQ (finished.size(), 3u);
    EXPECT_TRUE (finished[0].error.isEmpty());
    EXPECT_TRUE (finished[2].error.contains ("at most 24-bit")) << finished[2].error;

    struct Refused
    {
        const char* output;
        std::optional<OutputFormat> format;
        const char* message;
    };
    for (const auto& r :
         { Refused { "single.mp3", std::nullopt, "written as WAV (.wav), AIFF (.aif, .aiff) or FLAC" },
           Refused { "single.wav", OutputFormat::flac, "names a WAV file, but --format asks for FLAC" } })
    {
        RenderOptions options;
        options.inputs = { "in/a.wav" };
        options.outputPath = r.output;
        options.format = r.format;
        const auto outcome = run (options);
        EXPECT_EQ (outcome.exitCode(), 2);
        EXPECT_TRUE (outcome.setupError.contains (r.message)) << outcome.setupError;
    }
    EXPECT_TRUE (parseRenderOptions ({ "--format", "flac", "--bits", "32" }).error.contains ("at most 24-bit"));
    EXPECT_TRUE (parseRenderOptions ({ "--format", "mp3" }).error.contains ("wav, aiff or flac"));
    EXPECT_TRUE (parseRenderOptions ({ "--jobs", "0" }).error.contains ("--jobs"));
    EXPECT_EQ (parseRenderOptions ({ "--jobs", "3" }).options.jobs, 3);
}

// The same samples whichever format holds them: a FLAC output and a WAV output of one input
// at one width are equal sample for sample, and a single output named .flac is FLAC.
TEST_F (RenderFormats, FlacHoldsTheSameSamplesAsWav)
{
    make ("a.wav", 44100.0, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.3);
    RenderOptions options;
    options.inputs = { "in/a.wav" };
    options.outputPath = "out.flac";
    ASSERT_EQ (run (options).exitCode(), 0);
    options.outputPath = "out.wav";
    ASSERT_EQ (run (options).exitCode(), 0);

    const auto flac = SoundFiles::read (root.getChildFile ("out.flac"));
    const auto wav = SoundFiles::read (root.getChildFile ("out.wav"));
    ASSERT_EQ (flac.container(), SF_FORMAT_FLAC);
    ASSERT_EQ (flac.encoding(), SF_FORMAT_PCM_24);
    ASSERT_EQ (flac.audio.getNumSamples(), wav.audio.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < wav.audio.getNumSamples(); ++i)
            ASSERT_EQ (flac.audio.getSample (c, i), wav.audio.getSample (c, i)) << i;
}
