/*
 * Runs the self-check on the real processor, where each row has to pass, and on processors with
 * one planted fault, where it has to fail and name the reason. A faulty processor is a shell
 * around a real one. The self-check moves the shell's mirror parameters, which the shell copies
 * into the inner processor before it prepares, processes or saves, and copies back after a
 * restore. Each fault changes one step on that path, so the rows also show which measurements a
 * fault leaves alone.
 */
#include "render/SelfCheck.h"

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
enum class Fault
{
    none,
    latencyOneShort,     // reports one sample less than it delays
    bypassNotDelayed,    // bypass hands the input straight back
    processOffLeaksGain, // PROCESS off is not a pure delay
    stateForgetsWarmth,  // a restore drops one parameter
    bandsNotFlat         // the processed path has a 1 kHz bump the crossovers would cause
};

// A broken build as a host would meet it: the real processor behind a shell that forwards
// every call and plants one fault. Its parameters mirror the processor's own.
class PlantedFaultProcessor final : public juce::AudioProcessor
{
public:
    // The mirror attaches to the shell, so getParameters() lists the mirror's parameters and not
    // the inner ones. Building it from the processor's own layout function gives both sides the
    // same IDs and ranges, which the copying by ID relies on.
    explicit PlantedFaultProcessor (Fault f)
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        , fault (f)
        , mirror (*this, nullptr, "Mirror", TessaryAudioProcessor::createParameterLayout())
    {}

    const juce::String getName() const override { return "planted fault"; }

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    void prepareToPlay (double rate, int maximumBlockSize) override
    {
        // Settings made on the shell so far have to reach the inner processor first, so that it is
        // prepared with them and the latency read below belongs to them.
        pushParameters();
        inner.setBusesLayout (getBusesLayout());
        inner.setRateAndBufferSizeDetails (rate, maximumBlockSize);
        inner.prepareToPlay (rate, maximumBlockSize);
        setLatencySamples (inner.getLatencySamples() - (fault == Fault::latencyOneShort ? 1 : 0));
        for (auto& filter : bump)
        {
            // A gain factor of 1.2 is about 1.6 dB at the peak, far above the 0.05 dB that the
            // first test allows.
            filter.coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter (rate, 1000.0f, 2.0f, 1.2f);
            filter.reset();
        }
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        pushParameters();
        inner.processBlock (buffer, midi);
        // The switch is read from the mirror, which the push above has just matched to the inner
        // processor. A gain of 1.001 leaves a thousandth of the signal, -60 dB relative to it,
        // when the output is nulled against the delayed input.
        const bool processOn = mirror.getRawParameterValue ("PROCESS")->load() > 0.5f;
        if (fault == Fault::processOffLeaksGain && ! processOn)
            buffer.applyGain (1.001f);
        // Each channel has its own filter, whose memory carries over from block to block, so the
        // bump does not depend on the block size. There are two filters, so the buffer may have at
        // most two channels.
        if (fault == Fault::bandsNotFlat && processOn)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, bump[(size_t) c].processSample (buffer.getSample (c, i)));
    }

    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // An untouched buffer is the input with no delay, which is why the last test expects a
        // bypass latency of 0.
        if (fault == Fault::bypassNotDelayed)
            return;
        pushParameters();
        inner.processBlockBypassed (buffer, midi);
    }

    void getStateInformation (juce::MemoryBlock& data) override
    {
        // The saved state is the inner processor's, so changes made on the shell since the last
        // block would be missing without this push.
        pushParameters();
        inner.getStateInformation (data);
    }

    void setStateInformation (const void* data, int size) override
    {
        inner.setStateInformation (data, size);
        // This has to come before the copy to the mirror. After it, the mirror would still hold
        // the restored value and the next pushParameters would put it back, undoing the fault.
        if (fault == Fault::stateForgetsWarmth)
            if (auto* warmth = inner.valueTreeState.getParameter ("WARMTH"))
                warmth->setValueNotifyingHost (warmth->getDefaultValue());
        // Without this copy the next pushParameters would overwrite the restored state with the
        // values the shell held before. Both sides hand over normalised values from 0 to 1, so
        // nothing is converted.
        for (auto* parameter : getParameters())
            if (auto* own = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                own->setValueNotifyingHost (inner.valueTreeState.getParameter (own->getParameterID())->getValue());
    }

    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        return inner.isBusesLayoutSupported (layouts);
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

private:
    // Matches parameters by ID and sets only those that differ, so a block without changes sends
    // no notifications to the inner processor.
    void pushParameters()
    {
        for (auto* parameter : getParameters())
            if (auto* own = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (auto* target = inner.valueTreeState.getParameter (own->getParameterID());
                    target->getValue() != own->getValue())
                    target->setValueNotifyingHost (own->getValue());
    }

    const Fault fault;
    TessaryAudioProcessor inner;
    juce::AudioProcessorValueTreeState mirror;
    std::array<juce::dsp::IIR::Filter<float>, 2> bump;
};

// Each call of the returned factory builds a new shell, so no state passes from one processor to
// the next.
SelfCheck::ProcessorFactory planted (Fault fault)
{
    return [fault] { return std::make_unique<PlantedFaultProcessor> (fault); };
}
} // namespace

// The full matrix runs as its own ctest entry (orlenta-render --self-check); here one rate
// with both oversampling factors and an odd block size keeps the suite quick.
TEST (SelfCheck, TheProcessorKeepsEveryPromise)
{
    const auto rows =
        SelfCheck::run ([] { return std::make_unique<TessaryAudioProcessor>(); }, { { 48000.0 }, { 2, 4 }, { 333 } });
    for (const auto& row : rows)
    {
        EXPECT_TRUE (row.passed()) << SelfCheck::formatTable ({ row });
        EXPECT_GT (row.reportedLatency, 72);
        EXPECT_NEAR (row.wetLatency, row.reportedLatency, 0.1);
        EXPECT_EQ (row.dryLatency, row.reportedLatency);
        EXPECT_EQ (row.bypassLatency, row.reportedLatency);
        EXPECT_TRUE (row.stateExact);
        EXPECT_LT (row.crossoverDeviationDb, 0.05);
    }
}

TEST (SelfCheck, EachPlantedFaultFailsForItsOwnReason)
{
    const SelfCheck::Setup setup { 48000.0, 2, 256 };
    // The shell without a fault has to pass first; otherwise a failure below could come from the
    // shell itself and not from what was planted in it.
    ASSERT_TRUE (SelfCheck::checkSetup (planted (Fault::none), setup).passed());

    const std::pair<Fault, const char*> cases[] = {
        { Fault::latencyOneShort, "processed audio arrives after" },
        { Fault::bypassNotDelayed, "host bypass does not null" },
        { Fault::processOffLeaksGain, "PROCESS off does not null" },
        { Fault::stateForgetsWarmth, "WARMTH comes back as" },
        { Fault::bandsNotFlat, "off flat" },
    };
    std::map<Fault, SelfCheck::Row> rows;
    for (const auto& [fault, reason] : cases)
    {
        const auto row = rows[fault] = SelfCheck::checkSetup (planted (fault), setup);
        EXPECT_FALSE (row.passed());
        const auto table = SelfCheck::formatTable ({ row });
        EXPECT_TRUE (table.contains (reason)) << table;
        EXPECT_TRUE (table.contains ("1 of 1 setups fail")) << table;
    }

    // Faults that touch only one path leave the other checks passing.
    EXPECT_EQ (rows[Fault::bypassNotDelayed].failures.size(), 1);
    EXPECT_EQ (rows[Fault::bypassNotDelayed].bypassLatency, 0);
    EXPECT_FALSE (rows[Fault::stateForgetsWarmth].stateExact);
    EXPECT_NEAR (rows[Fault::stateForgetsWarmth].wetLatency, rows[Fault::stateForgetsWarmth].reportedLatency, 0.1);
    // The shell reports one sample less while the audio still takes the full time: with an inner
    // latency of 80 it reports 79 and the measurement finds 80.
    EXPECT_NEAR (rows[Fault::latencyOneShort].wetLatency, rows[Fault::latencyOneShort].reportedLatency + 1, 0.1);
}
