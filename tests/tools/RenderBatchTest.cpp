/*
 * Runs the batch renderer on a real scratch folder and checks what lands on disk, in the reports,
 * in the JSON and in the exit code. Fixtures are written with JUCE's writers, run() passes the
 * options to runBatch with the scratch folder as base, and open() reads results back with JUCE's
 * readers. Reports gather in one vector per test, so a test that runs several batches must empty
 * it before counting again. Some tests go straight to the parts around the batch: the option
 * parser, the file writer, the progress line and the band statistics.
 */
#include "helpers/ScratchFolders.h"
#include "helpers/SoundFiles.h"
#include "render/AudioFiles.h"
#include "render/BandMeterTrace.h"
#include "render/BatchRunner.h"
#include "render/DemoSignal.h"
#include "render/StateFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// Writes a test file with the framework's writers directly, so the fixtures do not depend
// on the renderer's own writing code.
void writeFixture (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("wav"))
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();
    auto stream = file.createOutputStream();
    // A fatal assertion returns from this helper alone, not from the caller, so SetUp or the test
    // carries on after a fixture could not be written.
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once createWriterFor has succeeded, so the unique_ptr must let go
    // of it here, or the stream would be deleted twice. Releasing before the null check would leak
    // it when no writer could be made. The writer's destructor at the end of the function
    // completes the file.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> music (double rate, double seconds, int channels)
{
    return DemoSignal::generate (rate, seconds, channels);
}

// A file read back whole. The reader stays null and the audio empty when no registered format
// could open the file, so callers check the reader before using its properties.
struct Opened
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> audio;
};

Opened open (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    Opened opened;
    // createReaderFor hands over a raw pointer that the caller must delete, hence the reset into
    // the unique_ptr.
    opened.reader.reset (formats.createReaderFor (file));
    if (opened.reader != nullptr)
    {
        opened.audio.setSize ((int) opened.reader->numChannels, (int) opened.reader->lengthInSamples);
        opened.reader->read (&opened.audio, 0, (int) opened.reader->lengthInSamples, 0, true, true);
    }
    return opened;
}

// Sets the given parameters on a fresh processor and stores its serialised state, so the preset
// also holds the starting value of each parameter not listed. The checks are EXPECT because a
// fatal ASSERT contains a plain return, which does not compile in a function that returns a value.
juce::File writePreset (const juce::File& file, const std::vector<std::pair<juce::String, juce::String>>& settings)
{
    TessaryAudioProcessor processor;
    EXPECT_TRUE (applyParameterSettings (processor, settings).isEmpty());
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_TRUE (file.replaceWithData (state.getData(), state.getSize()));
    return file;
}

// Lists files but not subfolders: the scratch root also holds "in", yet tests expect to see just
// the files beside it. Hidden files do count, which is how leftover temporary files are noticed.
juce::StringArray namesIn (const juce::File& folder) { return ScratchFolders::fileNames (folder); }

// A folder of inputs the way users have them: good files in both formats at three rates
// and bit depths, next to files that cannot be processed, and a text file to pass over.
class RenderBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = ScratchFolders::createWithInputs ("orlenta-batch");
        ASSERT_TRUE (root.isDirectory());
        inputs = root.getChildFile ("in");
        // Named here but not created, so a test can tell from its existence whether a run got as
        // far as writing.
        outputs = root.getChildFile ("out");

        writeFixture (inputs.getChildFile ("a-stereo-48k.wav"), music (48000.0, 0.6, 2), 48000.0, 24);
        writeFixture (inputs.getChildFile ("b-mono-44k.aiff"), music (44100.0, 0.6, 1), 44100.0, 16);
        // Kept as a member so that a test can send the very same samples through a processor of
        // its own and compare the result with the batch's output.
        floatInput = music (96000.0, 0.5, 2);
        writeFixture (inputs.getChildFile ("c-stereo-96k.wav"), floatInput, 96000.0, 32);
        juce::AudioBuffer<float> three (3, 4800);
        three.clear();
        writeFixture (inputs.getChildFile ("d-surround.wav"), three, 48000.0, 16);
        inputs.getChildFile ("e-not-audio.wav").replaceWithText ("these are liner notes, not audio");
        // The size is passed explicitly because the data contains zero bytes; measured as a C
        // string it would end after the four-character marker. The marker makes the file look like
        // FLAC, but no audio follows, so it is expected to be reported as damaged and not as a
        // foreign file.
        inputs.getChildFile ("f-song.flac").replaceWithData ("fLaC\0\0\0\"\x10\0\x10\0", 12);
        inputs.getChildFile ("notes.txt").replaceWithText ("ignored");
    }

    void TearDown() override { root.deleteRecursively(); }

    // Runs one batch with relative paths resolved against the scratch root. Reports are appended
    // to those of earlier runs, and the test's own onFileDone is called after the report is
    // stored, so it can already see it.
    BatchOutcome run (RenderOptions options, std::function<bool()> shouldStop = {})
    {
        BatchHooks hooks;
        hooks.shouldStop = std::move (shouldStop);
        hooks.onFileDone = [this] (const FileReport& report) {
            finished.push_back (report);
            if (onFileDone)
                onFileDone();
        };
        return runBatch (options, root, hooks);
    }

    juce::File root, inputs, outputs;
    juce::AudioBuffer<float> floatInput;
    std::vector<FileReport> finished;
    std::function<void()> onFileDone;
};
} // namespace

TEST_F (RenderBatch, ProcessesAFolderWithAPresetAndGivesEachBadFileItsOwnError)
{
    RenderOptions options;
    // The folder contributes six files, as notes.txt is passed over, and the missing path named
    // directly adds a seventh report.
    options.inputs = { "in", "in/missing.wav" };
    options.outputPath = "out";
    options.presetPath =
        writePreset (root.getChildFile ("loud.oltapreset"), { { "MODE", "Loud" }, { "ADAPT", "90" } }).getFileName();
    options.parameters = { { "WARMTH", "40" } };

    const auto outcome = run (options);
    ASSERT_TRUE (outcome.setupError.isEmpty()) << outcome.setupError;
    EXPECT_EQ (outcome.exitCode(), 1);
    // Has to be fatal: the loop below uses the report index to read the seven-entry table, and an
    // extra report would run past its end.
    ASSERT_EQ (finished.size(), 7u);

    const std::pair<const char*, const char*> expectedErrors[] = {
        { "a-stereo-48k.wav", "" },
        { "b-mono-44k.aiff", "" },
        { "c-stereo-96k.wav", "" },
        { "d-surround.wav", "3 channels" },
        { "e-not-audio.wav", "not an audio file" },
        { "f-song.flac", "damaged file" },
        { "missing.wav", "no such file" },
    };
    for (size_t i = 0; i < finished.size(); ++i)
    {
        EXPECT_TRUE (finished[i].source.endsWith (expectedErrors[i].first)) << finished[i].source;
        if (*expectedErrors[i].second == 0)
            EXPECT_TRUE (finished[i].error.isEmpty()) << finished[i].error;
        else
            EXPECT_TRUE (finished[i].error.contains (expectedErrors[i].second)) << finished[i].error;
    }

    // Only the three good files come out, each in its own format, rate, width and length,
    // and nothing else (no temporary files) is left in the folder.
    EXPECT_EQ (namesIn (outputs), juce::StringArray ({ "a-stereo-48k.wav", "b-mono-44k.aiff", "c-stereo-96k.wav" }));
    struct Expected
    {
        const char* name;
        double rate;
        unsigned int channels, bits;
        int samples;
    };
    // The lengths are rate times duration of the fixtures: 0.6 s at 48000 Hz is 28800 samples, 0.6
    // s at 44100 Hz is 26460, and 0.5 s at 96000 Hz is 48000. Equal lengths show that the
    // processor's latency neither lengthens nor shortens an output.
    for (const auto& e : { Expected { "a-stereo-48k.wav", 48000.0, 2, 24, 28800 },
                           Expected { "b-mono-44k.aiff", 44100.0, 1, 16, 26460 },
                           Expected { "c-stereo-96k.wav", 96000.0, 2, 32, 48000 } })
    {
        const auto opened = open (outputs.getChildFile (e.name));
        ASSERT_NE (opened.reader, nullptr) << e.name;
        EXPECT_EQ (opened.reader->sampleRate, e.rate);
        EXPECT_EQ (opened.reader->numChannels, e.channels);
        EXPECT_EQ (opened.reader->bitsPerSample, e.bits);
        EXPECT_EQ (opened.reader->lengthInSamples, e.samples);
    }

    // The float file holds exactly what the processor makes with the preset and the
    // parameter on top of it.
    TessaryAudioProcessor reference;
    ASSERT_TRUE (
        applyParameterSettings (reference, { { "MODE", "Loud" }, { "ADAPT", "90" }, { "WARMTH", "40" } }).isEmpty());
    RenderReport report;
    const auto expected = renderThrough (reference, floatInput, 96000.0, 512, report);
    const auto written = open (outputs.getChildFile ("c-stereo-96k.wav"));
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (expected.getSample (c, i) - written.audio.getSample (c, i)));
    // Exact equality is possible because a 32-bit float WAV stores the samples without rounding;
    // the 16 and 24-bit outputs could not be compared this way.
    EXPECT_EQ (worst, 0.0f);
    // At least one band must have reduced the gain. Otherwise the comparison above could also hold
    // for a setup in which the dynamics did nothing.
    EXPECT_GT (report.maxGainReductionDb[0] + report.maxGainReductionDb[1] + report.maxGainReductionDb[2], 0.0f);

    // The reports carry loudness before and after and the band statistics.
    const auto& a = finished[0];
    EXPECT_TRUE (std::isfinite (a.loudnessIn.integratedLufs));
    EXPECT_TRUE (std::isfinite (a.loudnessOut.truePeakDbtp));
    EXPECT_EQ (a.output, outputs.getChildFile ("a-stereo-48k.wav"));
    for (size_t b = 0; b < 3; ++b)
        EXPECT_LE (a.bands.meanReductionDb[b], a.bands.maxReductionDb[b]);
}

TEST_F (RenderBatch, AnUnusablePresetOrSettingStopsTheRunBeforeAnyFile)
{
    root.getChildFile ("junk.oltapreset").replaceWithText ("not a preset");
    // A well-formed JUCE state blob whose root tag belongs to something else. Unlike the junk file
    // it decodes properly, so it can be refused only by looking at the tag.
    juce::XmlElement other ("SomeOtherState");
    juce::MemoryBlock otherBlob;
    juce::AudioProcessor::copyXmlToBinary (other, otherBlob);
    root.getChildFile ("other.oltapreset").replaceWithData (otherBlob.getData(), otherBlob.getSize());

    struct Case
    {
        const char* preset;
        std::pair<juce::String, juce::String> parameter;
        const char* message;
    };
    for (const auto& c : { Case { "nowhere.oltapreset", {}, "no such file" },
                           Case { "junk.oltapreset", {}, "is not an ORLENTA state or preset" },
                           Case { "other.oltapreset", {}, "is not an ORLENTA state or preset" },
                           Case { "", { "MODE", "Loudest" }, "not a value for MODE" } })
    {
        RenderOptions options;
        options.inputs = { "in" };
        options.outputPath = "out";
        options.presetPath = c.preset;
        if (c.parameter.first.isNotEmpty())
            options.parameters = { c.parameter };
        finished.clear();

        const auto outcome = run (options);
        EXPECT_TRUE (outcome.setupError.contains (c.message)) << outcome.setupError;
        EXPECT_EQ (outcome.exitCode(), 2);
        EXPECT_TRUE (finished.empty());
        // The output folder must not even be created: a bad preset or setting has to be found
        // before anything is written, which also sets exit code 2 apart from the 1 given when
        // single files fail.
        EXPECT_FALSE (outputs.exists());
    }
}

TEST_F (RenderBatch, NeverOverwritesAnInputUnlessAsked)
{
    const auto input = inputs.getChildFile ("a-stereo-48k.wav");
    juce::MemoryBlock before, after;
    input.loadFileAsData (before);

    RenderOptions options;
    options.inputs = { "in/a-stereo-48k.wav" };
    options.outputPath = "in/a-stereo-48k.wav";
    auto outcome = run (options);
    ASSERT_EQ (finished.size(), 1u);
    EXPECT_TRUE (finished[0].error.contains ("would overwrite an input")) << finished[0].error;
    EXPECT_EQ (outcome.exitCode(), 1);
    input.loadFileAsData (after);
    EXPECT_EQ (after, before);

    // The same through a folder output that is the input folder; a suffix avoids it.
    options.outputPath = "in";
    // The inputs are named one by one, so the suffixed files that a later run writes into this
    // same folder do not become inputs of the run after it.
    options.inputs = { "in/a-stereo-48k.wav", "in/b-mono-44k.aiff" };
    finished.clear();
    outcome = run (options);
    ASSERT_EQ (finished.size(), 2u);
    EXPECT_TRUE (finished[1].error.contains ("would overwrite an input"));
    options.suffix = "-orlenta";
    EXPECT_EQ (run (options).exitCode(), 0);
    EXPECT_TRUE (inputs.getChildFile ("b-mono-44k-orlenta.aiff").existsAsFile());

    options.suffix = {};
    options.overwriteInputs = true;
    finished.clear();
    EXPECT_EQ (run (options).exitCode(), 0);
    input.loadFileAsData (after);
    EXPECT_NE (after, before);
    EXPECT_EQ (open (input).reader->lengthInSamples, 28800);
}

// Ctrl-C raises a flag that the batch reads between host blocks. Raised in the middle of
// the second file, the run stops there: the first output stays complete, the second is
// never created and no temporary file is left.
TEST_F (RenderBatch, AnInterruptLeavesNoPartialFile)
{
    RenderOptions options;
    options.inputs = { "in/a-stereo-48k.wav", "in/b-mono-44k.aiff", "in/c-stereo-96k.wav" };
    options.outputPath = "out";
    options.jobs = 1; // one file after the other, so "the second file" is well defined

    bool armed = false;
    int checksAfterFirstFile = 0;
    onFileDone = [&armed] { armed = true; };
    // Checks made before the first file is done return false without being counted, because &&
    // stops at armed. After that the first five checks still return false and the sixth stops the
    // run, which places the interruption inside the second file and not between the two.
    const auto outcome = run (options, [&] { return armed && ++checksAfterFirstFile > 5; });

    EXPECT_TRUE (outcome.run.interrupted);
    // 130 is the shell convention for a program ended by Ctrl-C: 128 plus signal number 2.
    EXPECT_EQ (outcome.exitCode(), 130);
    EXPECT_EQ (finished.size(), 1u);
    EXPECT_EQ (namesIn (outputs), juce::StringArray ({ "a-stereo-48k.wav" }));
    EXPECT_EQ (open (outputs.getChildFile ("a-stereo-48k.wav")).reader->lengthInSamples, 28800);
}

// A write that never completes (interrupted, failed) leaves the target as it was and no
// temporary file; a completed one replaces it.
TEST_F (RenderBatch, AnUnfinishedWriteKeepsTheOldFile)
{
    const auto target = root.getChildFile ("kept.flac");
    target.replaceWithText ("previous result");
    juce::AudioBuffer<float> audio (2, 20000);
    audio.clear();

    juce::String error;
    {
        auto writer = AudioFileWriter::create (target, OutputFormat::flac, 48000.0, 2, 24, error);
        ASSERT_NE (writer, nullptr) << error;
        EXPECT_EQ (writer->write (audio, 0, audio.getNumSamples()), "");
        EXPECT_EQ (namesIn (root).size(), 2); // kept.flac and the hidden temporary file
    }
    EXPECT_EQ (target.loadFileAsString(), "previous result");
    EXPECT_EQ (namesIn (root), juce::StringArray ({ "kept.flac" }));

    auto writer = AudioFileWriter::create (target, OutputFormat::flac, 48000.0, 2, 24, error);
    ASSERT_NE (writer, nullptr);
    EXPECT_EQ (writer->write (audio, 0, audio.getNumSamples()), "");
    EXPECT_EQ (writer->commit(), "");
    EXPECT_EQ (SoundFiles::read (target).info.frames, 20000);
    EXPECT_EQ (namesIn (root), juce::StringArray ({ "kept.flac" }));

    // A target made read-only while its replacement was written is still left as it is.
    writer = AudioFileWriter::create (target, OutputFormat::flac, 48000.0, 2, 24, error);
    ASSERT_NE (writer, nullptr);
    // Just 1000 frames are written, so the 20000 frames found afterwards prove that the target is
    // still the earlier result and not this replacement.
    EXPECT_EQ (writer->write (audio, 0, 1000), "");
    // Set after the writer was created, so the refusal has to come from a check made in commit
    // itself.
    ASSERT_TRUE (target.setReadOnly (true));
    EXPECT_TRUE (writer->commit().contains ("is read-only, so it is left as it is"));
    // Destroys the uncommitted writer, and its temporary file with it, before the folder is
    // listed.
    writer.reset();
    EXPECT_EQ (SoundFiles::read (target).info.frames, 20000);
    EXPECT_EQ (namesIn (root), juce::StringArray ({ "kept.flac" }));
    // Some platforms refuse to delete read-only files, and TearDown could then not remove the
    // scratch folder.
    target.setReadOnly (false);
}

TEST_F (RenderBatch, JsonReportHoldsEveryFileAndNullForSilence)
{
    juce::AudioBuffer<float> silence (2, 24000);
    silence.clear();
    writeFixture (root.getChildFile ("silence.wav"), silence, 48000.0, 16);

    RenderOptions options;
    options.inputs = { "in/a-stereo-48k.wav", "silence.wav", "in/e-not-audio.wav" };
    options.parameters = { { "MODE", "Punchy" } };
    const auto outcome = run (options);
    const auto parsed = juce::JSON::parse (runToJson (outcome.run));

    EXPECT_EQ (parsed["processed"], juce::var (2));
    EXPECT_EQ (parsed["failed"], juce::var (1));
    EXPECT_EQ (parsed["parameters"]["MODE"], juce::var ("Punchy"));
    const auto* files = parsed["files"].getArray();
    ASSERT_NE (files, nullptr);
    ASSERT_EQ (files->size(), 3);

    const auto& music = (*files)[0];
    const auto& report = outcome.run.files[0];
    EXPECT_EQ (music["status"], juce::var ("ok"));
    EXPECT_EQ (music["sampleRate"], juce::var (48000.0));
    EXPECT_EQ (music["latencySamples"], juce::var (report.render.latencySamples));
    // A tolerance of 0.005 leaves room for values rounded to two decimals in the JSON. The crest
    // factor below gets about twice that, enough for a difference of two numbers that were each
    // rounded.
    EXPECT_NEAR ((double) music["before"]["integratedLufs"], report.loudnessIn.integratedLufs, 0.005);
    EXPECT_NEAR ((double) music["after"]["truePeakDbtp"], report.loudnessOut.truePeakDbtp, 0.005);
    EXPECT_NEAR ((double) music["after"]["crestFactorDb"], report.crestFactorOutDb(), 0.011);
    EXPECT_NEAR ((double) music["bands"]["mid"]["meanUpwardDb"], report.bands.meanUpwardDb[1], 0.005);
    // No output path was given, so the file was measured and processed without being written, and
    // the report has no output to name.
    EXPECT_TRUE (music["output"].isVoid());

    // A JSON null parses to a void var. Silence has no loudness or peak level to give as a number,
    // though the file still counts as processed.
    EXPECT_TRUE ((*files)[1]["before"]["integratedLufs"].isVoid());
    EXPECT_TRUE ((*files)[1]["after"]["truePeakDbtp"].isVoid());
    EXPECT_EQ ((*files)[2]["status"], juce::var ("error"));
    EXPECT_TRUE ((*files)[2]["error"].toString().contains ("not an audio file"));
}

TEST_F (RenderBatch, CommandLineAcceptsBatchOptionsAndExplainsMistakes)
{
    // The suffix value starts with a dash on purpose: whatever follows an option that takes a
    // value belongs to it, even if it looks like an option.
    const auto parsed =
        parseRenderOptions ({ "a.wav", "songs", "-o", "out/", "--preset", "p.oltapreset", "--suffix", "-x", "--json",
                              "--plot", "run.png", "--overwrite-inputs", "--param", "MODE=Loud" });
    ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;
    const auto& o = parsed.options;
    EXPECT_EQ (o.inputs, juce::StringArray ({ "a.wav", "songs" }));
    EXPECT_EQ (o.outputPath, "out/");
    EXPECT_EQ (o.presetPath, "p.oltapreset");
    EXPECT_EQ (o.suffix, "-x");
    EXPECT_EQ (o.plotPath, "run.png");
    EXPECT_TRUE (o.json && o.overwriteInputs && ! o.selfCheck && ! o.showVersion);
    EXPECT_TRUE (parseRenderOptions ({ "--version" }).options.showVersion);
    EXPECT_EQ (renderVersion(), juce::String ("orlenta-render (ORLENTA) ") + ORLENTA_VERSION_STRING + "\n");

    const std::pair<juce::StringArray, const char*> mistakes[] = {
        { { "--bits", "20" }, "16, 24 or 32" },
        { { "--preset" }, "--preset needs a value" },
        { { "--preset", "a.oltapreset", "--state-in", "b.state" }, "only one of --preset and --state-in" },
        { { "--state-out" }, "--state-out needs a value" },
        { { "--suffix", "a/b" }, "folder separator" },
        { { "--param", "MODE" }, "ID=VALUE" },
        { { "--frobnicate" }, "unknown option" },
    };
    for (const auto& [arguments, message] : mistakes)
        EXPECT_TRUE (parseRenderOptions (arguments).error.contains (message)) << arguments.joinIntoString (" ");
}

// A run's final state carries its settings to the next run, or to a host as a preset.
TEST_F (RenderBatch, FinalStateIsWrittenAndStartsTheNextRun)
{
    RenderOptions first;
    first.parameters = { { "MODE", "Loud" }, { "INPUT", "3.5" } };
    first.demoSeconds = 0.2;
    // The folder "saved" does not exist yet, so the run has to create it on the way. The last part
    // of this test relies on it being there.
    first.stateOutPath = "saved/run.state";
    ASSERT_EQ (run (first).exitCode(), 0);

    TessaryAudioProcessor expected;
    ASSERT_EQ (applyParameterSettings (expected, first.parameters), "");
    juce::MemoryBlock expectedBlob, written;
    expected.getStateInformation (expectedBlob);
    ASSERT_TRUE (root.getChildFile ("saved/run.state").loadFileAsData (written));
    // Byte equality with a processor that never saw audio shows that rendering leaves no trace in
    // the saved state.
    EXPECT_EQ (written, expectedBlob);

    RenderOptions second;
    second.demoSeconds = 0.2;
    second.presetPath = "saved/run.state";
    second.stateOutPath = "again.state";
    ASSERT_EQ (run (second).exitCode(), 0);
    // Carried through a second run, the state still restores every parameter exactly.
    TessaryAudioProcessor carried;
    ASSERT_EQ (StateFiles::apply (carried, root.getChildFile ("again.state")), "");
    for (int i = 0; i < expected.getParameters().size(); ++i)
        EXPECT_EQ (carried.getParameters()[i]->getValue(), expected.getParameters()[i]->getValue())
            << expected.getParameters()[i]->getName (64);

    // A state that cannot be written fails the run, after the audio was still processed.
    RenderOptions blocked;
    blocked.demoSeconds = 0.2;
    blocked.stateOutPath = "saved"; // a folder
    finished.clear();
    const auto outcome = run (blocked);
    EXPECT_EQ (finished.size(), 1u);
    EXPECT_TRUE (outcome.stateOutError.contains ("it is a folder")) << outcome.stateOutError;
    EXPECT_EQ (outcome.exitCode(), 1);
}

TEST_F (RenderBatch, ProgressIsDrawnOnlyOnATerminal)
{
    std::ostringstream terminal, log;
    {
        // The inner scope destroys both displays before the streams are read, so anything written
        // on destruction is part of what is checked.
        ProgressDisplay shown (terminal, true), silent (log, false);
        for (auto* display : { &shown, &silent })
            display->show (2, 5, { "song.wav", "other.flac" }, 0.45);
    }
    EXPECT_TRUE (log.str().empty());
    // Two files are in progress: the first is named and the other appears just as a count, hence
    // "+1".
    EXPECT_NE (terminal.str().find ("[2/5] song.wav +1"), std::string::npos) << terminal.str();
    EXPECT_NE (terminal.str().find (" 45%"), std::string::npos);

    // Half done: half of the bar is filled, whatever the width.
    ProgressDisplay display (log, false);
    display.show (0, 1, { "x.wav" }, 0.5);
    for (int width : { 40, 80, 200 })
    {
        const auto line = display.formatLine (width);
        // The line holds two opening brackets, the first from the file counter and the second from
        // the bar, so the text is cut after each in turn. An odd bar width cannot be split evenly,
        // which is why the two halves may differ by one character.
        const auto bar = line.fromFirstOccurrenceOf ("[", false, false)
                             .fromFirstOccurrenceOf ("[", false, false)
                             .upToFirstOccurrenceOf ("]", false, false);
        EXPECT_LE (std::abs (bar.retainCharacters ("#").length() - bar.retainCharacters ("-").length()), 1) << line;
        EXPECT_TRUE (line.endsWith (" 50%")) << line;
        // Lines stay one column short of the terminal, for example 79 characters at width 80, but
        // may take 40 on a narrow one: at width 40 the limit is 40 and not 39.
        EXPECT_LE (line.length(), juce::jmax (width - 1, 40)) << line;
    }
}

// The band statistics weigh each host block by its length, so the block size does not
// change the mean; the latency tail after the programme is not part of it.
TEST_F (RenderBatch, BandMeansAreWeightedByTime)
{
    BandMeterTrace trace (1000.0, 400, 0.01);
    trace.add (100, { 6.0f, 0.0f, 0.0f }, { 0.0f, 1.0f, 0.0f });
    trace.add (400, { 2.0f, 0.0f, 0.0f }, { 0.0f, 3.0f, 0.0f });
    trace.add (450, { 30.0f, 30.0f, 30.0f }, { 30.0f, 30.0f, 30.0f }); // beyond the programme

    const auto stats = trace.stats();
    // 100 samples at 6 dB and 300 at 2 dB give (600 + 600) / 400 = 3 dB, where an unweighted mean
    // of the two blocks would give 4. The upward gain works out as (100 + 900) / 400 = 2.5 dB.
    EXPECT_FLOAT_EQ (stats.meanReductionDb[0], (100.0f * 6.0f + 300.0f * 2.0f) / 400.0f);
    EXPECT_FLOAT_EQ (stats.meanUpwardDb[1], (100.0f * 1.0f + 300.0f * 3.0f) / 400.0f);
    // The 30 dB values after the programme must not reach the maximum either.
    EXPECT_FLOAT_EQ (stats.maxReductionDb[0], 6.0f);
    EXPECT_FLOAT_EQ (stats.maxReductionDb[2], 0.0f);

    // A frame of 0.01 s at 1000 Hz is 10 samples, so 400 samples make 40 frames. Frame 9 covers
    // samples 90 to 99 and frame 10 starts at 100, exactly where the reduction changes from 6 to 2
    // dB.
    ASSERT_EQ (trace.frames().size(), 40u);
    EXPECT_FLOAT_EQ (trace.frames()[9].reductionDb[0], 6.0f);
    EXPECT_FLOAT_EQ (trace.frames()[10].reductionDb[0], 2.0f);
}
