#include "helpers/EngineRig.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;
using namespace orlenta::engine;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Phase (radians) of a steady sine of frequency f in the last `window` samples of a signal.
double phaseAt (const float* x, int length, int window, double f, double rate)
{
    double re = 0.0, im = 0.0;
    for (int i = length - window; i < length; ++i)
    {
        re += x[i] * std::cos (2.0 * pi * f * i / rate);
        im += x[i] * std::sin (2.0 * pi * f * i / rate);
    }
    return std::atan2 (re, im);
}

double groupDelaySamples (const std::function<void (juce::AudioBuffer<float>&)>& system, double rate, double f0)
{
    const int length = (int) rate, window = (int) (rate / 10.0) * 5; // whole cycles of both tones
    double phases[2];
    const double frequencies[2] = { f0 - 10.0, f0 + 10.0 };
    for (int k = 0; k < 2; ++k)
    {
        auto audio = makeSignal (
            2, length, [&] (int, int i) { return 0.03f * (float) std::sin (2.0 * pi * frequencies[k] * i / rate); });
        system (audio);
        phases[k] = phaseAt (audio.getReadPointer (0), length, window, frequencies[k], rate);
    }
    const double difference = std::remainder (phases[1] - phases[0], 2.0 * pi);
    return -difference / (2.0 * pi * 20.0) * rate;
}
} // namespace

// PROCESS A/B must not comb: the processed path is the dry path through an all-pass whose
// delay is the reported latency (plus the crossovers' own phase turn).
TEST (LatencyAlignment, ProcessedGroupDelayAt1kHzMatchesTheReportedLatency)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int oversampling : { 0, 1 })
        {
            EngineRig rig ({ { "ADAPT", 0.0f },
                             { "COLOR", 0.0f },
                             { "AUTO_GAIN", 0.0f },
                             { "OVERSAMPLING", (float) oversampling } });
            rig.prepare (rate, 512);
            const double measured = groupDelaySamples ([&] (auto& audio) { rig.process (audio); }, rate, 1000.0);

            // The crossovers' all-pass delay at the same frequency, measured on the network alone.
            const int factor = oversampling == 1 ? 4 : 2;
            BandSplit network;
            network.prepare (rate * factor);
            network.setCrossovers (180.0f, 3000.0f); // the defaults
            const double crossoverDelay = groupDelaySamples (
                                              [&] (auto& audio) {
                                                  for (int i = 0; i < audio.getNumSamples(); ++i)
                                                  {
                                                      float low = 0.0f, mid = 0.0f, high = 0.0f;
                                                      network.split (0, audio.getSample (0, i), low, mid, high);
                                                      audio.setSample (0, i, low + mid + high);
                                                  }
                                              },
                                              rate * factor, 1000.0)
                                          / factor;

            EXPECT_NEAR (measured - crossoverDelay, rig->getLatencySamples(), 1.0)
                << rate << " Hz, path " << oversampling << ": measured " << measured << ", crossovers "
                << crossoverDelay;
        }
}

TEST (LatencyAlignment, OversamplingSwitchFadesToDryHoldsAndFadesBack)
{
    EngineRig rig ({ { "AUTO_GAIN", 0.0f } });
    rig.prepare (48000.0, 32);

    const int total = 48000;
    auto input =
        makeSignal (2, total, [] (int, int i) { return 0.3f * (float) std::sin (2.0 * pi * 330.0 * i / 48000.0); });
    auto output = input;
    std::vector<double> rates;

    const int switchAt = 12000;
    for (int start = 0; start < total; start += 32)
    {
        if (start == switchAt)
            rig.set ("OVERSAMPLING", 1.0f);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 32);
        rig.process (block);
        const double rate = rig->getBandSplit().preparedRate();
        if (rates.empty() || rates.back() != rate)
            rates.push_back (rate);
    }

    // Rebuilt exactly once, for the new rate.
    EXPECT_EQ (rates, (std::vector<double> { 96000.0, 192000.0 }));
    EXPECT_EQ (rig->getOversampling().activePath(), OversamplingPath::fourTimes);
    EXPECT_EQ (rig->getOversampling().state(), OversamplingSwitch::SwitchState::idle);

    // Where the output is exactly the aligned dry signal.
    const int latency = rig->getLatencySamples();
    int dryStart = -1, dryEnd = -1;
    for (int i = switchAt; i < total; ++i)
    {
        const bool dry = output.getSample (0, i) == input.getSample (0, i - latency);
        if (dry && dryStart < 0)
            dryStart = i;
        if (dry)
            dryEnd = i;
    }
    ASSERT_GT (dryStart, 0);
    EXPECT_LE (dryStart - switchAt, 1200 + 64); // faded out within 25 ms
    EXPECT_GE (dryEnd - dryStart, 2400 - 64);   // held at least 50 ms
    EXPECT_LE (total - dryEnd, total);          // and then left again:
    EXPECT_LT (dryEnd, total - 1200);           // the fade back has begun

    EXPECT_LT (largestStep (output, 0, switchAt - 1000), largestStep (input, 0) * 1.05f + 0.002f);
}
