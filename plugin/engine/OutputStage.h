#pragma once

#include "engine/AutoGain.h"
#include "engine/DelayRings.h"
#include "engine/ParameterSnapshot.h"

namespace orlenta::engine
{
// The chunk as it leaves: the processed side delayed to the longer path's latency, with make-up,
// auto gain and OUTPUT, crossfaded by PROCESS against the dry input delayed by the same latency;
// or the host's bypass. Also decides, from PROCESS and the transport, whether the processed path
// is needed at all: after two seconds of PROCESS off with the transport stopped, it idles.
class OutputStage
{
public:
    // At a chunk's start, with PROCESS and the transport as they are now.
    void followProcess (bool processOn, bool transportPlaying, int numSamples, double hostRate,
                        int alignmentDelaySamples, Smoother& processMix) noexcept;

    // A restart: PROCESS as it is now, nothing idle or held.
    void restart (bool processOn) noexcept;

    bool processIdleLong = false;
    // While the alignment ring flushes audio from before a long idle, the processed side stays
    // silent; counted down per chunk.
    int wetHoldSamples = 0;

    struct Gains
    {
        Smoother& processMix;
        Smoother& oversamplingSwitch;
        Smoother& outputGain;
        Smoother& makeupGain;
        float autoGain;
    };

    // Writes the chunk's output in place. With an auto gain to measure into, the processed side
    // goes to its output measurement (where it enters the alignment ring, until the ring holds
    // processed audio).
    void process (juce::AudioBuffer<float>& chunk, bool hostBypassed, DelayRings& rings, int alignmentDelay,
                  int dryDelay, const Gains& gains, AutoGain* measurement) noexcept;

private:
    bool previousProcessOn = true;
    double processIdleSeconds = 0.0;
};
} // namespace orlenta::engine
