#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// Checks, from rendered audio alone, the promises a host relies on: the processed signal
// arrives exactly as late as the reported latency says, PROCESS off and host bypass give
// back the input delayed by that latency bit for bit, a saved state restores to the same
// state and the same sound, the three bands add up to a flat response, and the host's block
// size does not change the sound (auto gain included). It drives the
// processor only through the host's calls, at several sample rates, oversampling factors
// and block sizes, so users and CI can run it against the build they have.
namespace SelfCheck
{
struct Setup
{
    double sampleRate = 48000.0;
    int oversampling = 2; // 2 or 4
    int blockSize = 512;
};

struct Row
{
    Setup setup;
    int reportedLatency = 0;
    double wetLatency = -1.0;          // delay of the processed path at low frequencies, crossovers aside
    int dryLatency = -1;               // where an impulse leaves with PROCESS off
    int bypassLatency = -1;            // where an impulse leaves in host bypass
    double processOffResidualDb = 0.0; // largest difference from the delayed input, dBFS
    double bypassResidualDb = 0.0;
    double crossoverDeviationDb = 0.0; // largest deviation of the band sum from flat
    bool stateExact = false;
    bool sameAsBlock512 = false; // the processed output equals a 512-sample block's bit for bit
    juce::StringArray failures;  // one line per broken promise, empty when all hold

    bool passed() const { return failures.isEmpty(); }
};

struct Matrix
{
    std::vector<double> sampleRates { 44100.0, 48000.0, 96000.0 };
    std::vector<int> oversampling { 2, 4 };
    std::vector<int> blockSizes { 1, 64, 480, 4096 };
};

using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

Row checkSetup (const ProcessorFactory& create, const Setup& setup);
std::vector<Row> run (const ProcessorFactory& create, const Matrix& matrix = {});

// The rows as a table, with the failures spelled out below it.
juce::String formatTable (const std::vector<Row>& rows);
} // namespace SelfCheck
