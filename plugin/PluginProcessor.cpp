#include "PluginProcessor.h"
#include "PluginEditor.h"

TessaryAudioProcessor::TessaryAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , valueTreeState (*this, nullptr, "TessaryState", createParameterLayout())
    , parameters (valueTreeState)
{
    takeCrossoverHandles (valueTreeState);

    parameters.read();
    oversampling.resetTo (parameters.oversamplingChoice);
    lastDetectorMode = parameters.detectorMode;
    outputStage.restart (parameters.processOn);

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

    inputAnalyzer.requestReset();
    outputAnalyzer.requestReset();

    prepareEngine (juce::jmax (1, getTotalNumInputChannels()));
}

void TessaryAudioProcessor::reset()
{
    onHostReset();
    inputAnalyzer.requestReset();
    outputAnalyzer.requestReset();
}

std::pair<int, int> TessaryAudioProcessor::getOversamplingLatencySamples() const
{
    return oversampling.latencySamples();
}

float TessaryAudioProcessor::getAutoGainCorrectionDb() const noexcept
{
    return parameters.autoGainOn ? autoGain.appliedCorrectionDb() : 0.0f;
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
    reportedLatencySamples =
        juce::jlimit (0, orlenta::engine::DelayRings::ringMask, juce::jmax (latency2x, latency4x) + lookaheadSamples);

    updateAlignmentDelay();

    if (getLatencySamples() != reportedLatencySamples)
        setLatencySamples (reportedLatencySamples);
}

bool TessaryAudioProcessor::updateAlignmentDelay() noexcept
{
    const bool fourTimes = oversampling.activePath() == orlenta::engine::OversamplingPath::fourTimes;
    const int activeLatency = oversamplingLatencySamples[fourTimes ? 1u : 0u];
    const int delay = juce::jlimit (0, orlenta::engine::DelayRings::ringMask,
                                    reportedLatencySamples - (lookaheadSamples + activeLatency));
    const bool changed = delay != alignmentDelaySamples;
    alignmentDelaySamples = delay;
    return changed;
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

    if (maxChunkSamples <= 0 || ! oversampling.isPrepared())
    {
        buffer.clear();
        return;
    }

    // Never more channels than the engine was prepared for, whatever the host sends.
    const int numChannels = juce::jmin (numInputs, 2, buffer.getNumChannels(), preparedChannels);
    if (numChannels <= 0)
        return;

    // Chunks end at the auto gain's update points too, so that its correction changes at the
    // same host samples whatever the host's block size.
    std::array<float*, 2> channelPointers {};
    for (int start = 0; start < numSamples;)
    {
        const int length = juce::jmin (numSamples - start, maxChunkSamples, autoGain.samplesToNextUpdate());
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
