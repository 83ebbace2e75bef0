#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "processor/ParameterIds.h"

TessaryAudioProcessor::TessaryAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , valueTreeState (*this, nullptr, "TessaryState", createParameterLayout())
{
    cacheParameterHandles();
    lowMidHzValue = valueTreeState.getRawParameterValue (ParameterIds::lowMidHz);
    midHighHzValue = valueTreeState.getRawParameterValue (ParameterIds::midHighHz);
    detectorModeValue = valueTreeState.getRawParameterValue (ParameterIds::detectorMode);
    detectorTypeValue = valueTreeState.getRawParameterValue (ParameterIds::detectorType);

    // A slightly asymmetric curve for COLOR's harmonics: slope 1 and value 0 at the origin.
    colorBias0 = std::tanh (0.12f);
    colorBias1 = 1.0f / (4.0f * (1.0f - colorBias0 * colorBias0));

    updateRealtimeParameters();
    activeOversampling = oversamplingChoice;
    lastDetectorMode = detectorMode;
    previousProcessOn = processOn;
    previousAutoGainOn = autoGainOn;

    // Hosts (LV2 ones in particular) ask for the latency before audio ever runs.
    updateLatency (false);
}

TessaryAudioProcessor::~TessaryAudioProcessor() = default;

//==============================================================================
const juce::String TessaryAudioProcessor::getName() const { return "ORLENTA"; }
bool TessaryAudioProcessor::acceptsMidi() const { return false; }
bool TessaryAudioProcessor::producesMidi() const { return false; }
bool TessaryAudioProcessor::isMidiEffect() const { return false; }
double TessaryAudioProcessor::getTailLengthSeconds() const { return 0.0; }
int TessaryAudioProcessor::getNumPrograms() { return 1; }
int TessaryAudioProcessor::getCurrentProgram() { return 0; }
void TessaryAudioProcessor::setCurrentProgram (int) {}
const juce::String TessaryAudioProcessor::getProgramName (int) { return "Default"; }
void TessaryAudioProcessor::changeProgramName (int, const juce::String&) {}
bool TessaryAudioProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* TessaryAudioProcessor::createEditor() { return new TessaryAudioProcessorEditor (*this); }

// Buffers and oversamplers stay allocated so that a host can resume without a new prepare.
void TessaryAudioProcessor::releaseResources() {}

bool TessaryAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void TessaryAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    analysisSampleRate.store (sampleRate);
    maxChunkSamples = samplesPerBlock < 2 ? 1 : samplesPerBlock;

    const int numChannels = juce::jmax (1, getTotalNumInputChannels());

    auto makeOversampler = [&] (size_t log2Factor) {
        auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) numChannels, log2Factor, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversampler->setUsingIntegerLatency (true);
        oversampler->initProcessing ((size_t) maxChunkSamples);
        oversampler->reset();
        return oversampler;
    };
    oversampler2x = makeOversampler (1);
    oversampler4x = makeOversampler (2);

    inputAnalyzer.requestReset();
    outputAnalyzer.requestReset();

    prepareEngine (numChannels);
    updateLatency (true);
    restartRunningDecisions (false);

    crossoverSampleRate = 0.0;
    updateCrossoversIfNeeded (currentSampleRate * (oversamplingChoice == 1 ? 4.0 : 2.0));
    copyCrossoversToResync();
}

void TessaryAudioProcessor::updateLatency (bool computeLookahead)
{
    if (computeLookahead)
    {
        const double rate = currentSampleRate > 0.0 ? juce::jmax (1.0, currentSampleRate) : 48000.0;
        lookaheadSamples = juce::jlimit (0, 1024, (int) std::round (rate * 0.0015));
    }

    const auto [latency2x, latency4x] = getOversamplingLatencySamples();
    oversamplingLatencySamples = { latency2x, latency4x };
    reportedLatencySamples = juce::jlimit (0, ringMask, juce::jmax (latency2x, latency4x) + lookaheadSamples);

    checkAlignmentDelay();

    if (getLatencySamples() != reportedLatencySamples)
        setLatencySamples (reportedLatencySamples);
}

void TessaryAudioProcessor::reset()
{
    if (oversampler2x != nullptr)
        oversampler2x->reset();
    if (oversampler4x != nullptr)
        oversampler4x->reset();

    resetEngine();
    inputAnalyzer.requestReset();
    outputAnalyzer.requestReset();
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

    for (int channel = numInputs; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (numInputs <= 0 || numSamples <= 0)
        return;

    if (maxChunkSamples <= 0 || oversampler2x == nullptr || oversampler4x == nullptr)
    {
        buffer.clear();
        return;
    }

    // Never more channels than the engine was prepared for, whatever the host sends.
    const int numChannels = juce::jmin (numInputs, 2, buffer.getNumChannels(), preparedChannels);
    if (numChannels <= 0)
        return;

    std::array<float*, 2> channelPointers {};
    for (int start = 0; start < numSamples;)
    {
        const int length = juce::jmin (numSamples - start, maxChunkSamples);
        for (int channel = 0; channel < numChannels; ++channel)
            channelPointers[(size_t) channel] = buffer.getWritePointer (channel) + start;

        // A view into the host's memory: nothing is copied or allocated.
        juce::AudioBuffer<float> chunk (channelPointers.data(), numChannels, length);
        processChunk (chunk, bypassed);
        start += length;
    }
}

//==============================================================================
// This creates new instances of the plugin.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TessaryAudioProcessor(); }
