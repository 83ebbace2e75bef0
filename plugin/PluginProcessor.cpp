/*
 * Adapts the host's calls to the engine. Both audio callbacks meet in processHostBlock, which
 * guards against odd channel counts and an unprepared engine and then hands over a view of the
 * host's buffer. While the engine works through it, the tap callbacks publish meters and analyzer
 * audio for the editor. Preparing comes first: until then blocks come out silent.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"

// Members initialise in declaration order, so the tree exists before the engine takes its
// parameter handles from it. Keep valueTreeState declared ahead of engine.
TessaryAudioProcessor::TessaryAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , valueTreeState (*this, nullptr, "TessaryState", createParameterLayout())
    , engine (takeParameterHandles (valueTreeState), this)
{
    // Until this runs, lowMidHz and midHighHz return their fallbacks of 180 and 3000 Hz.
    takeCrossoverHandles (valueTreeState);

    // Hosts (LV2 ones in particular) ask for the latency before audio ever runs.
    reportLatency();
}

TessaryAudioProcessor::~TessaryAudioProcessor() = default;

//==============================================================================
const juce::String TessaryAudioProcessor::getName() const { return "ORLENTA"; }
bool TessaryAudioProcessor::acceptsMidi() const { return false; }
bool TessaryAudioProcessor::producesMidi() const { return false; }
bool TessaryAudioProcessor::isMidiEffect() const { return false; }
double TessaryAudioProcessor::getTailLengthSeconds() const { return 0.0; }
// One fixed program, since some hosts cope badly with a count of zero. Selecting or renaming it
// does nothing.
int TessaryAudioProcessor::getNumPrograms() { return 1; }
int TessaryAudioProcessor::getCurrentProgram() { return 0; }
void TessaryAudioProcessor::setCurrentProgram (int) {}
const juce::String TessaryAudioProcessor::getProgramName (int) { return "Default"; }
void TessaryAudioProcessor::changeProgramName (int, const juce::String&) {}
bool TessaryAudioProcessor::hasEditor() const { return true; }
// The caller owns the editor, which keeps a reference to this processor and so must be deleted
// before it.
juce::AudioProcessorEditor* TessaryAudioProcessor::createEditor() { return new TessaryAudioProcessorEditor (*this); }

// Buffers and oversamplers stay allocated so that a host can resume without a new prepare.
void TessaryAudioProcessor::releaseResources() {}

bool TessaryAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    // Mono to mono and stereo to stereo pass; mono to stereo is refused, as is a disabled input.
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void TessaryAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    analysisSampleRate.store (sampleRate);
    // This only raises a flag. The old samples go at the reader's next read, so its history is
    // never touched from here.
    inputAnalyzer.requestReset();
    outputAnalyzer.requestReset();

    engine.prepare (sampleRate, samplesPerBlock, juce::jmax (1, getTotalNumInputChannels()));
    reportLatency();
}

void TessaryAudioProcessor::reset()
{
    engine.onHostReset();
    inputAnalyzer.requestReset();
    outputAnalyzer.requestReset();
}

void TessaryAudioProcessor::reportLatency()
{
    // Setting the latency can notify the host, so it is done only when the value differs.
    if (getLatencySamples() != engine.getLatencySamples())
        setLatencySamples (engine.getLatencySamples());
}

void TessaryAudioProcessor::sectionRan (const Meters& meters) noexcept
{
    for (size_t b = 0; b < meters.reductionDb.size(); ++b)
    {
        bandGainReductionDb[b].store (meters.reductionDb[b], std::memory_order_relaxed);
        bandUpwardGainDb[b].store (meters.upwardDb[b], std::memory_order_relaxed);
    }
    // Counted after the meter stores: a reader that sees the new count also sees these values or
    // later ones.
    processedChunkCount.fetch_add (1);
}

//==============================================================================
void TessaryAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer, false);
}

void TessaryAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer, true);
}

void TessaryAudioProcessor::processHostBlock (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const int numInputs = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();

    // Output channels without an input may hold leftovers. With one input and a two-channel
    // buffer, channel 1 is cleared; with no inputs, every channel is.
    for (int channel = numInputs; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (numInputs <= 0 || numSamples <= 0)
        return;

    if (! engine.isPrepared())
    {
        // Silence, not the dry input, until the engine has been prepared.
        buffer.clear();
        return;
    }

    // Never more channels than the engine was prepared for, whatever the host sends.
    const int numChannels = juce::jmin (numInputs, 2, buffer.getNumChannels(), engine.getPreparedChannels());
    if (numChannels <= 0)
        return;

    // A view into the host's memory: nothing is copied or allocated. The engine cuts it into
    // chunks.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);
    engine.processBlock (block, { bypassed, transportPlaying() });
}

// Playing, unless the host says it is not.
bool TessaryAudioProcessor::transportPlaying()
{
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            return position->getIsPlaying();
    // Reached when there is no play head or it gives no position.
    return true;
}

//==============================================================================
// This creates new instances of the plugin.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TessaryAudioProcessor(); }
