#pragma once

#include "PluginProcessor.h"

// The one door from the tests into the processor, for what no interface shows: the host
// contract's own figures, whether a restored state waits for the next chunk, and read-only
// views of the stages the processor composes (which path is active, where a glide stands, what
// the detectors hold after a run). Everything a stage can show by itself is tested on a stage
// of the test's own.
struct TessaryTestAccess
{
    using P = TessaryAudioProcessor;

    // The host contract.
    static int maxChunkSamples (const P& p) { return p.maxChunkSamples; }
    static int lookaheadSamples (const P& p) { return p.lookaheadSamples; }
    static int alignmentDelay (const P& p) { return p.alignmentDelaySamples; }

    // A restored state is taken up by the next chunk; the fuzz tests clear the flag themselves
    // to tell an accepted blob from a refused one without processing audio.
    static bool stateResetPending (const P& p) { return p.stateResetPending.load(); }
    static void clearStateResetPending (P& p) { p.stateResetPending.store (false); }

    // The stages as the processor holds them.
    static const orlenta::engine::ParameterSnapshot& parameters (const P& p) { return p.parameters; }
    static const orlenta::engine::InputStage& inputStage (const P& p) { return p.inputStage; }
    static const orlenta::engine::OversamplingSwitch& oversampling (const P& p) { return p.oversampling; }
    static const orlenta::engine::BandSplit& bandSplit (const P& p) { return p.bandSplit; }
    static const orlenta::engine::BandDynamics& bandDynamics (const P& p) { return p.bandDynamics; }
    static const orlenta::engine::AutoGain& autoGain (const P& p) { return p.autoGain; }
    static const orlenta::engine::OutputStage& outputStage (const P& p) { return p.outputStage; }
};
