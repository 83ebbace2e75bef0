#include "helpers/BandLoopRig.h"
#include "helpers/EngineRig.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

// The gain computer through the whole engine: the bounds its formulas guarantee, a steady
// state worked out by hand, and the two fade-ins (warm-up after a reset, Mix Bus resync ramp).
// Gains are observed through the published meters, which track the largest reduction and
// upward gain of every oversampled sample after the cross-band coupling and the resync ramp.
// Where a case compares with a state the engine never gets into (a fade-in taken away), it
// runs the band loop alone on stages of its own, and reads the loop's meters for the chunk.

using namespace testing_helpers;
using P = EngineRig;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double rate = 48000.0;

struct Meters
{
    std::array<float, 3> reduction {}, upward {};
};

Meters readMeters (const P& p)
{
    Meters m;
    for (size_t b = 0; b < 3; ++b)
    {
        m.reduction[b] = p->getMeters().reductionDb[b];
        m.upward[b] = p->getMeters().upwardDb[b];
    }
    return m;
}

std::unique_ptr<P> makeEngine (std::initializer_list<std::pair<const char*, float>> settings, int block)
{
    auto p = std::make_unique<P>();
    setParameter (*p, "AUTO_GAIN", 0.0f);
    for (const auto& [id, value] : settings)
        setParameter (*p, id, value);
    prepare (*p, rate, block);
    return p;
}

float detectorGainDb (const P& p, int channel, int band)
{
    return p->getBandDynamics().bandDynamics[(size_t) channel][(size_t) band].gainDb;
}

// Runs the audio chunk by chunk and hands the meters after every chunk to `check`.
void runChunks (P& p, juce::AudioBuffer<float>& audio, int block, const std::function<void (int, const Meters&)>& check)
{
    for (int start = 0, k = 0; start + block <= audio.getNumSamples(); start += block, ++k)
    {
        juce::AudioBuffer<float> chunk (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, block);
        p.process (chunk);
        check (k, readMeters (p));
    }
}

// One steady tone per band (100 Hz, 1 kHz, 8 kHz at the default crossovers).
juce::AudioBuffer<float> steadyTones (double seconds, float amplitude = 0.2f, double sampleRate = rate)
{
    return makeSignal (2, (int) (seconds * sampleRate), [=] (int c, int i) {
        const double t = i / sampleRate;
        return amplitude
               * (float) (std::sin (2.0 * pi * 100.0 * t) + std::sin (2.0 * pi * 1000.0 * t + c)
                          + std::sin (2.0 * pi * 8000.0 * t + 2 * c));
    });
}

// Long random material: alternating loud and quiet stretches of noise and tone at random
// levels, pitches and lengths, independent per channel. The drops into the quiet stretches
// are what leaves the level below its reference and wakes the upward gain.
juce::AudioBuffer<float> randomDrops (double seconds, int seed)
{
    juce::Random random (seed);
    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> audio (2, length);
    float level = 0.0f;
    bool loud = false;
    double frequency = 100.0, phase = 0.0;
    for (int i = 0, next = 0; i < length; ++i)
    {
        if (i == next)
        {
            loud = ! loud;
            level = juce::Decibels::decibelsToGain (loud ? -8.0f + 8.0f * random.nextFloat()
                                                         : -58.0f + 28.0f * random.nextFloat());
            frequency = 60.0 * std::pow (2.0, 7.0 * random.nextDouble());
            next += (int) (rate * (0.03 + 0.6 * random.nextDouble()));
        }
        phase += 2.0 * pi * frequency / rate;
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i,
                             level * (0.5f * (float) std::sin (phase + c) + 0.5f * (2.0f * random.nextFloat() - 1.0f)));
    }
    return audio;
}

// Programme-like random material: decaying noise and tone hits of random pitch, level and
// spacing over a quiet bed, so the detectors see attacks, releases and quiet passages.
juce::AudioBuffer<float> randomHits (double seconds, int seed)
{
    juce::Random random (seed);
    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> audio (2, length);
    double phase = 0.0, frequency = 100.0, decay = 0.1, hitStart = 0.0;
    float hitLevel = 0.0f, pan = 0.5f;
    for (int i = 0, next = 0; i < length; ++i)
    {
        if (i == next)
        {
            hitLevel = juce::Decibels::decibelsToGain (-40.0f + 42.0f * random.nextFloat());
            frequency = 40.0 * std::pow (2.0, 8.0 * random.nextDouble());
            decay = 0.01 + 0.5 * random.nextDouble();
            pan = random.nextFloat();
            hitStart = i / rate;
            next += (int) (rate * (0.05 + 0.7 * random.nextDouble()));
        }
        phase += 2.0 * pi * frequency / rate;
        const float envelope = hitLevel * (float) std::exp (-(i / rate - hitStart) / decay);
        const float hit = envelope * (0.6f * (float) std::sin (phase) + 0.4f * (2.0f * random.nextFloat() - 1.0f));
        const float bed = 0.003f * (2.0f * random.nextFloat() - 1.0f);
        audio.setSample (0, i, bed + hit * (1.0f - pan));
        audio.setSample (1, i, bed + hit * pan);
    }
    return audio;
}
} // namespace

// Transparent with ADAPT at 0: the threshold never sits less than 4.9 dB (Instrument) or 5.3 dB
// (Mix Bus) above the level, below the knee, so nothing is ever reduced whatever the input; the
// upward gain stays within 5 dB.
TEST (GainComputer, TransparentWithoutAdaptNeverReducesOnRandomAndProgrammeLikeSignals)
{
    const juce::AudioBuffer<float> signals[] = { randomDrops (8.0, 1), randomHits (8.0, 2) };
    // Every detector type, each with another blend: fully feedback, fully feed-forward, centre.
    const std::pair<int, float> detectors[] = { { 0, -100.0f }, { 1, 100.0f }, { 2, 0.0f }, { 0, 100.0f } };
    float largestUpward = 0.0f;
    for (const auto& signal : signals)
        for (int mixBus = 0; mixBus < 2; ++mixBus)
            for (const auto& detector : detectors)
            {
                const int type = detector.first;
                const float blend = detector.second;
                auto p = makeEngine ({ { "ADAPT", 0.0f },
                                       { "DETECTOR_MODE", (float) mixBus },
                                       { "DETECTOR_TYPE", (float) type },
                                       { "FF_FB_BLEND", blend } },
                                     512);
                auto audio = signal;
                runChunks (*p, audio, 512, [&] (int k, const Meters& m) {
                    for (int b = 0; b < 3; ++b)
                    {
                        ASSERT_EQ (m.reduction[(size_t) b], 0.0f) << "chunk " << k << " band " << b << " mix bus "
                                                                  << mixBus << " type " << type << " blend " << blend;
                        ASSERT_LE (m.upward[(size_t) b], 5.0f);
                        for (int c = 0; c < 2; ++c)
                            ASSERT_GE (detectorGainDb (*p, c, b), 0.0f);
                        largestUpward = juce::jmax (largestUpward, m.upward[(size_t) b]);
                    }
                });
            }
    // The upward side did act, so its bound was under test.
    EXPECT_GT (largestUpward, 0.3f);
}

// With full ADAPT the limits move with K = adaptDepth: the upward gain stays within
// max(0.5, (1 - 0.3 K) maxUpwardDb), the reduction within maxReductionDb + c6 K, and the
// low band within its floor.
TEST (GainComputer, LimitsHoldInEveryModeWithFullAdapt)
{
    struct Mode
    {
        int index;
        float upwardLimitDb, lowFloorDb, reductionLimitDb;
    };
    // Punchy K 0.55: 6.5 (1 - 0.165); Loud K 0.72: 10 (1 - 0.216); Aggressive K 0.64: 8 (1 - 0.192).
    // Reduction limits with the larger c6 (Instrument, 6 dB per K).
    const Mode modes[] = { { 1, 5.4275f, 11.0f, 18.0f + 3.3f },
                           { 2, 7.84f, 10.0f, 22.0f + 4.32f },
                           { 3, 6.464f, 9.0f, 26.0f + 3.84f } };
    const auto signal = randomDrops (6.0, 3);
    float largestUpward = 0.0f;

    for (const auto& mode : modes)
        for (int mixBus = 0; mixBus < 2; ++mixBus)
            for (int type : { 0, 1 })
            {
                auto p = makeEngine ({ { "MODE", (float) mode.index },
                                       { "ADAPT", 100.0f },
                                       { "DETECTOR_MODE", (float) mixBus },
                                       { "DETECTOR_TYPE", (float) type } },
                                     512);
                auto audio = signal;
                Meters largest;
                runChunks (*p, audio, 512, [&] (int, const Meters& m) {
                    for (size_t b = 0; b < 3; ++b)
                    {
                        largest.reduction[b] = juce::jmax (largest.reduction[b], m.reduction[b]);
                        largest.upward[b] = juce::jmax (largest.upward[b], m.upward[b]);
                    }
                });
                const auto where = ::testing::Message()
                                   << "mode " << mode.index << " mix bus " << mixBus << " type " << type;
                for (size_t b = 0; b < 3; ++b)
                {
                    EXPECT_LE (largest.upward[b], mode.upwardLimitDb) << where << " band " << b;
                    EXPECT_LE (largest.reduction[b], mode.reductionLimitDb) << where << " band " << b;
                    largestUpward = juce::jmax (largestUpward, largest.upward[b]);
                }
                EXPECT_LE (largest.reduction[0], mode.lowFloorDb) << where;
                EXPECT_GT (*std::max_element (largest.reduction.begin(), largest.reduction.end()), 2.0f) << where;
            }
    EXPECT_GT (largestUpward, 1.0f);
}

// Loud, Instrument, ADAPT 100 %, fully feed-forward, steady tones: with the reference on the
// level (I = G) and no spectral imbalance the formulas give, for every band,
//   K = 0.72, T = G - 0.5 + 4 (0.28) - 4.2 (0.72) - 0.6 = G - 3.004,
//   L = G + 8 (0.72) - T = 8.764 dB, above the knee's end at 2.25 dB,
//   r = 1.36 (5.8) = 7.888, re = 1.1 r = 8.6768, gain = L (1/re - 1) = -7.754 dB.
TEST (GainComputer, SteadyTonesSettleAtTheHandWorkedReduction)
{
    auto p = makeEngine ({ { "MODE", 2.0f }, { "ADAPT", 100.0f }, { "FF_FB_BLEND", 100.0f } }, 480);
    auto audio = steadyTones (1.5);
    Meters last;
    runChunks (*p, audio, 480, [&] (int, const Meters& m) { last = m; });

    const double expected = 8.764 * (1.0 / (1.1 * 1.36 * 5.8) - 1.0);
    // The low band's short window ripples at 200 Hz and its reference rides the ripple's
    // peaks, which costs it a little reduction.
    EXPECT_NEAR (-last.reduction[0], expected, 0.35);
    EXPECT_NEAR (-last.reduction[1], expected, 0.1);
    EXPECT_NEAR (-last.reduction[2], expected, 0.1);
    for (float u : last.upward)
        EXPECT_EQ (u, 0.0f);
}

// After a reset, reductions fade in over 0.1 s: the warm-up scales every negative target by the
// elapsed fraction. In this setting no target can be below -9.081 dB (the overshoot is at most
// 1.5 + 0.5 - 4 + (4 + 4.2 + 8) 0.72 + 0.6 = 10.264 dB, times 1/8.6768 - 1), so the reduction
// t seconds after the reset is at most 9.081 t / 0.1 dB. Without the warm-up it comes at once:
// the band loop alone, its detectors' warm-up taken away, shows that the bound binds.
TEST (GainComputer, ReductionsFadeInOverTheWarmUpAfterAReset)
{
    const int block = 240; // 5 ms
    const float bound = 9.081f;
    const std::initializer_list<std::pair<const char*, float>> settings { { "MODE", 2.0f },
                                                                          { "ADAPT", 100.0f },
                                                                          { "FF_FB_BLEND", 100.0f } };
    auto withWarmUp = makeEngine (settings, block);

    // The meters show the coupled gains; the detectors' own gains are checked too, since the
    // meters are not cleared by a reset and still release what they showed before it.
    auto checkFadeIn = [&] (P& p, bool metersStartAtZero) {
        auto audio = steadyTones (0.4);
        float settled = 0.0f;
        runChunks (p, audio, block, [&] (int k, const Meters& m) {
            const float t = (float) ((k + 1) * block / rate);
            const float largest = *std::max_element (m.reduction.begin(), m.reduction.end());
            if (t <= 0.1f)
            {
                if (metersStartAtZero)
                {
                    EXPECT_LE (largest, bound * t / 0.1f + 1e-3f) << "t = " << t;
                }
                for (int c = 0; c < 2; ++c)
                    for (int b = 0; b < 3; ++b)
                        EXPECT_GE (detectorGainDb (p, c, b), -bound * t / 0.1f - 1e-3f) << "t = " << t;
            }
            settled = largest;
        });
        EXPECT_GT (settled, 7.0f);
    };

    checkFadeIn (*withWarmUp, true);
    withWarmUp->engine->onHostReset();
    checkFadeIn (*withWarmUp, false);

    BandLoopRig withoutWarmUp (settings);
    for (auto& channel : withoutWarmUp.dynamics.bandDynamics)
        for (auto& detector : channel)
            detector.warmupRemaining = 0;
    auto audio = steadyTones (0.05, 0.2f, withoutWarmUp.oversampledRate);
    juce::AudioBuffer<float> firstChunk (audio.getArrayOfWritePointers(), 2, 0, block * withoutWarmUp.factor);
    const auto immediate = withoutWarmUp.run (firstChunk);
    EXPECT_GT (*std::max_element (immediate.reductionDb.begin(), immediate.reductionDb.end()), 4.0f * bound * 0.05f);
}

// The Mix Bus resync ramp: a smoothstep from 0 to 1 over 0.3 s of oversampled samples.
TEST (GainComputer, MixBusResyncRampIsASmoothstepOver300ms)
{
    orlenta::engine::BandDynamics dynamics;
    const float fs = 96000.0f;
    dynamics.startMixBusResync (false);
    int steps = 0;
    for (; dynamics.mixBusResyncRemainingSeconds() > 0.0f; ++steps)
    {
        const float remaining = dynamics.mixBusResyncRemainingSeconds();
        const double t = juce::jlimit (0.0, 1.0, 1.0 - remaining / 0.3);
        ASSERT_NEAR (dynamics.nextResyncRamp (fs), t * t * (3.0 - 2.0 * t), 1e-6) << steps;
        ASSERT_NEAR (dynamics.mixBusResyncRemainingSeconds(), juce::jmax (0.0, remaining - 1.0 / fs), 1e-7) << steps;
    }
    EXPECT_NEAR (steps, 0.3 * fs, 10.0); // the float countdown drifts by a few samples
    EXPECT_EQ (dynamics.nextResyncRamp (fs), 1.0f);
}

// After a Mix Bus resync reductions fade in along the ramp while upward gains act at once. Two
// band loops see the same programme; the second has its ramp run out before it starts. Fully
// feed-forward, their detectors measure the same, so the first one's reduction is the second
// one's times the ramp, and their upward gains are equal.
TEST (GainComputer, MixBusResyncFadesReductionsInAlongTheRamp)
{
    const std::initializer_list<std::pair<const char*, float>> settings {
        { "MODE", 2.0f }, { "ADAPT", 100.0f }, { "FF_FB_BLEND", 100.0f }, { "DETECTOR_MODE", 1.0f }
    };
    const int block = 960; // 10 ms at the oversampled rate
    const double fs = 2.0 * rate;
    auto ramp = [&] (int chunks) {
        const double t = juce::jmin (1.0, (chunks * block - 1) / (0.3 * fs));
        return t * t * (3.0 - 2.0 * t);
    };
    auto makePair = [&] (float detectorType) {
        auto pair = std::make_pair (std::make_unique<BandLoopRig> (settings), std::make_unique<BandLoopRig> (settings));
        for (auto* rig : { pair.first.get(), pair.second.get() })
            rig->values.set ("DETECTOR_TYPE", detectorType);
        EXPECT_TRUE (pair.first->dynamics.mixBusResyncWaiting());
        EXPECT_EQ (pair.first->dynamics.mixBusResyncRemainingSeconds(), 0.3f);
        // Programme from the first sample: the measurement (10 ms) starts, and with it the ramp.
        for (auto* rig : { pair.first.get(), pair.second.get() })
            rig->dynamics.beginResyncMeasurement ((int) std::round (0.01 * rate));
        auto& unramped = pair.second->dynamics;
        while (unramped.mixBusResyncRemainingSeconds() > 0.0f)
            unramped.nextResyncRamp ((float) fs);
        EXPECT_TRUE (unramped.mixBusResyncWaiting()) << "still seeded from the programme";
        return pair;
    };
    auto runRig = [&] (BandLoopRig& rig, juce::AudioBuffer<float>& audio) {
        std::vector<orlenta::engine::BandLoop::Meters> meters;
        for (int start = 0; start + block <= audio.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> chunk (audio.getArrayOfWritePointers(), 2, start, block);
            meters.push_back (rig.run (chunk));
        }
        return meters;
    };

    // Steady tones: a steady reduction to fade in.
    {
        auto [rampedRig, plainRig] = makePair (1.0f);
        auto ramped = steadyTones (0.5, 0.2f, fs), plain = ramped;
        const auto a = runRig (*rampedRig, ramped), b = runRig (*plainRig, plain);

        // The first chunk is the resync's measurement: the detectors are seeded at its end.
        for (size_t k = 1; k < a.size(); ++k)
            for (size_t band = 0; band < 3; ++band)
            {
                ASSERT_GT (b[k].reductionDb[band], 1.0f) << "chunk " << k;
                EXPECT_NEAR (a[k].reductionDb[band] / b[k].reductionDb[band], ramp ((int) k + 1), 0.02)
                    << "chunk " << k << " band " << band;
            }
    }

    // A loud start followed by a drop of 40 dB: upward gain during the ramp, unramped. Peak
    // detection lets the level fall faster than the reference.
    {
        auto [rampedRig, plainRig] = makePair (0.0f);
        auto ramped = makeSignal (2, (int) (0.4 * fs), [&] (int c, int i) {
            const float level = i < 2880 ? 0.2f : 0.002f;
            const double t = i / fs;
            return level
                   * (float) (std::sin (2.0 * pi * 100.0 * t) + std::sin (2.0 * pi * 1000.0 * t + c)
                              + std::sin (2.0 * pi * 8000.0 * t));
        });
        auto plain = ramped;
        const auto a = runRig (*rampedRig, ramped), b = runRig (*plainRig, plain);

        float largestUpward = 0.0f;
        for (size_t k = 0; k < a.size(); ++k)
            for (size_t band = 0; band < 3; ++band)
            {
                EXPECT_NEAR (a[k].upwardDb[band], b[k].upwardDb[band], 1e-3f) << "chunk " << k << " band " << band;
                // (The engine's remaining time is a float counted down per sample: allow its drift.)
                EXPECT_LE (a[k].reductionDb[band],
                           b[k].reductionDb[band] * (float) (ramp ((int) k + 1) + 0.003) + 1e-3f);
                if ((int) (k + 1) * block < 0.3 * fs)
                    largestUpward = juce::jmax (largestUpward, b[k].upwardDb[band]);
            }
        EXPECT_GT (largestUpward, 1.0f);
    }
}

// Switching DETECTOR_MODE to Mix Bus during loud programme starts a resync. Its ramp fades the
// reductions in from those in force at the switch, not from none: several dB of reduction
// vanishing at once would be a click. Switching back needs no resync and must not click either.
TEST (GainComputer, SwitchingDetectorModeDuringProgrammeDoesNotClick)
{
    for (auto [from, to] : { std::pair { 0.0f, 1.0f }, { 1.0f, 0.0f } })
    {
        P p;
        setParameter (p, "AUTO_GAIN", 0.0f);
        setParameter (p, "MODE", 3.0f);
        setParameter (p, "DETECTOR_MODE", from);
        prepare (p, 48000.0, 64);

        auto audio = makeSignal (2, 96000, [] (int, int i) {
            const double t = i / 48000.0;
            return (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t)
                            + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t));
        });
        juce::AudioBuffer<float> before (audio.getArrayOfWritePointers(), 2, 0, 48000);
        processInBlocks (p, before, { 64 });
        setParameter (p, "DETECTOR_MODE", to);
        juce::AudioBuffer<float> after (audio.getArrayOfWritePointers(), 2, 48000, 48000);
        processInBlocks (p, after, { 64 });

        const float steadyStep = largestStep (audio, 0, 36000, 48000);
        EXPECT_LT (largestStep (audio, 0, 48000, 72000), steadyStep * 1.5f) << "from " << from;
    }
}

// The published meters: after a chunk with reduction, chunks without any fall by exp(-t / 0.18 s)
// (a 180 ms release applied per chunk); a silent chunk (below -70 dB) clears all six at once.
TEST (GainComputer, MetersReleaseOver180msAndClearOnSilence)
{
    const int block = 480;
    auto p = makeEngine ({ { "MODE", 2.0f }, { "ADAPT", 100.0f }, { "FF_FB_BLEND", 100.0f } }, block);
    auto loud = steadyTones (0.5);
    Meters last;
    runChunks (*p, loud, block, [&] (int, const Meters& m) { last = m; });
    ASSERT_GT (last.reduction[1], 7.0f);

    // ADAPT to 0: no more reduction once the target has moved (Loud at ADAPT 0 settles at
    // 0 dB), so after a few chunks each meter shows the pure release.
    setParameter (*p, "ADAPT", 0.0f);
    auto more = steadyTones (0.5);
    std::vector<Meters> after;
    runChunks (*p, more, block, [&] (int, const Meters& m) { after.push_back (m); });
    const double perChunk = std::exp (-(block / rate) / 0.18);
    int released = 0;
    for (size_t k = 10; k < after.size(); ++k)
        for (size_t b = 0; b < 3; ++b)
            if (after[k].reduction[b] > 0.01f)
            {
                EXPECT_NEAR (after[k].reduction[b] / after[k - 1].reduction[b], perChunk, 1e-5)
                    << "chunk " << k << " band " << b;
                ++released;
            }
    EXPECT_GT (released, 30);

    // One chunk below -70 dB clears every meter.
    auto silence = makeSignal (2, block, [] (int, int) { return 0.0001f; });
    runChunks (*p, silence, block, [&] (int, const Meters& m) { last = m; });
    for (size_t b = 0; b < 3; ++b)
    {
        EXPECT_EQ (last.reduction[b], 0.0f);
        EXPECT_EQ (last.upward[b], 0.0f);
    }
}
