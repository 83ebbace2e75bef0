#include "DemoSignal.h"
#include "helpers/BandLoopRig.h"
#include "helpers/EngineRig.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;
using namespace orlenta::engine;
using P = EngineRig;
using Dynamics = AdaptiveBandDynamics;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// What an engine's detectors hold after a run.
const Dynamics& detector (const P& p, int channel, int band)
{
    return p->getBandDynamics().bandDynamics[(size_t) channel][(size_t) band];
}

float feedbackLevel (const P& p, int channel, int band)
{
    return p->getBandDynamics().feedbackLevel[(size_t) channel][(size_t) band];
}

// A crossover at the defaults, at the rate a 48 kHz host's Mix Bus runs at 2x: what the band loop
// splits test signals into.
struct Splitter
{
    Splitter()
    {
        split.prepare (96000.0);
        split.setCrossovers (180.0f, 3000.0f);
    }

    std::array<float, 3> split3 (int channel, float x)
    {
        std::array<float, 3> bands {};
        split.split (channel, x, bands[0], bands[1], bands[2]);
        return bands;
    }

    BandSplit split;
};

void expectSameState (const Dynamics& a, const Dynamics& b, const std::string& where)
{
    EXPECT_FLOAT_EQ (a.ffMeanSquare, b.ffMeanSquare) << where;
    EXPECT_FLOAT_EQ (a.fbMeanSquare, b.fbMeanSquare) << where;
    EXPECT_FLOAT_EQ (a.ffLevelDb, b.ffLevelDb) << where;
    EXPECT_FLOAT_EQ (a.fbLevelDb, b.fbLevelDb) << where;
    EXPECT_FLOAT_EQ (a.detectorLevelDb, b.detectorLevelDb) << where;
    EXPECT_FLOAT_EQ (a.referenceLevelDb, b.referenceLevelDb) << where;
    EXPECT_FLOAT_EQ (a.activity, b.activity) << where;
    EXPECT_FLOAT_EQ (a.gainDb, b.gainDb) << where;
    EXPECT_EQ (a.primed, b.primed) << where;
    EXPECT_EQ (a.warmupRemaining, b.warmupRemaining) << where;
}

// The same, to within what the engine's detector chain (float logarithms, fused multiply-adds)
// and processDetector (double-precision logarithms, separate roundings) drift apart by over a
// second of recursion: a hundredth of a dB, a part in 10^4 of a mean square.
void expectNearState (const Dynamics& a, const Dynamics& b, const std::string& where)
{
    EXPECT_NEAR (a.ffMeanSquare, b.ffMeanSquare, 1.0e-4f * b.ffMeanSquare + 1.0e-30f) << where;
    EXPECT_NEAR (a.fbMeanSquare, b.fbMeanSquare, 1.0e-4f * b.fbMeanSquare + 1.0e-30f) << where;
    for (const auto& [x, y] : { std::pair { a.ffLevelDb, b.ffLevelDb },
                                { a.fbLevelDb, b.fbLevelDb },
                                { a.detectorLevelDb, b.detectorLevelDb },
                                { a.referenceLevelDb, b.referenceLevelDb },
                                { a.gainDb, b.gainDb } })
        EXPECT_NEAR (x, y, 1.0e-2f) << where;
    EXPECT_NEAR (a.activity, b.activity, 1.0e-4f) << where;
    EXPECT_EQ (a.primed, b.primed) << where;
    EXPECT_EQ (a.warmupRemaining, b.warmupRemaining) << where;
}

// An engine in a known configuration; ADAPT 0 switches the spectral balance off.
std::unique_ptr<P> makeEngine (std::initializer_list<std::pair<const char*, float>> settings, double rate = 48000.0,
                               int block = 480, int channels = 2)
{
    auto p = std::make_unique<P>();
    setParameter (*p, "AUTO_GAIN", 0.0f);
    for (const auto& [id, value] : settings)
        setParameter (*p, id, value);
    prepare (*p, rate, block, channels);
    return p;
}

juce::AudioBuffer<float> leftOnly (const juce::AudioBuffer<float>& programme)
{
    juce::AudioBuffer<float> out (2, programme.getNumSamples());
    out.copyFrom (0, 0, programme, 0, 0, programme.getNumSamples());
    out.clear (1, 0, programme.getNumSamples());
    return out;
}
} // namespace

// The first call after a reset primes the ballistics: the reference starts at the FF level in
// dB, whatever the blend. With Peak weights the level is the rectified input itself.
TEST (BandDetector, FirstSampleAfterAResetSetsTheReferenceToTheFeedForwardLevel)
{
    const double rate = 96000.0;
    for (bool mixBus : { false, true })
        for (float blend : { 0.0f, 0.5f, 1.0f })
        {
            Dynamics d;
            d.initialise (rate);
            const auto mode = mixBus ? DetectorMode::mixBus : DetectorMode::instrument;

            // Some history first, then the reset a filter rebuild performs.
            for (int i = 0; i < 5000; ++i)
                d.processDetector (0.02f, 0.9f, blend, modeProfile (1), 0.5f, mode, DetectorType::peak, 1, 0.0f);
            d.initialise (rate);

            d.processDetector (0.5f, 0.125f, blend, modeProfile (1), 0.5f, mode, DetectorType::peak, 1, 0.0f);

            const double dA = 20.0 * std::log10 (0.5), dB = 20.0 * std::log10 (0.125);
            const double s = blend * blend * (3.0 - 2.0 * blend);
            const double level = dB + s * (dA - dB);
            // Warm-up step of the reference from dA toward G: slot time 22 ms or 40 ms (Mix Bus).
            const double c = std::exp (-1.0 / ((mixBus ? 0.040 : 0.022) * rate));
            EXPECT_NEAR (d.ffLevelDb, dA, 1e-4);
            EXPECT_NEAR (d.fbLevelDb, dB, 1e-4);
            EXPECT_NEAR (d.detectorLevelDb, level, 1e-4);
            EXPECT_NEAR (d.referenceLevelDb, level + (dA - level) * c, 1e-4) << "blend " << blend;
            EXPECT_TRUE (d.primed);
        }

    // The engine's own reset puts every detector back to unprimed with a full warm-up.
    auto p = makeEngine ({});
    auto audio = DemoSignal::generate (48000.0, 0.3);
    processInBlocks (*p, audio, { 480 });
    p->engine->onHostReset();
    const auto& d = detector (*p, 1, 2);
    EXPECT_FALSE (d.primed);
    EXPECT_EQ (d.warmupRemaining, d.warmupLength);
    EXPECT_EQ (d.referenceLevelDb, -30.0f);
}

// STEREO_LINK 0 %: with signal in the left channel only, the right channel's detectors are fed
// exactly zero (FF and FB), so they evolve like a detector driven by zeros.
TEST (BandDetector, StereoLinkOffKeepsASilentChannelsInputsAtZero)
{
    const auto programme = DemoSignal::generate (48000.0, 1.0);
    for (int type = 0; type < 3; ++type)
    {
        auto p = makeEngine ({ { "STEREO_LINK", 0.0f }, { "ADAPT", 0.0f }, { "DETECTOR_TYPE", (float) type } });
        auto audio = leftOnly (programme);
        processInBlocks (*p, audio, { 480 });

        const int steps = audio.getNumSamples() * 2; // 2x oversampling
        for (int band = 0; band < 3; ++band)
        {
            Dynamics zeroDriven;
            zeroDriven.initialise (96000.0);
            const juce::ScopedNoDenormals sameArithmeticAsTheAudioThread;
            for (int i = 0; i < steps; ++i)
                zeroDriven.processDetector (0.0f, 0.0f, 0.5f, modeProfile (0), 0.0f, DetectorMode::instrument,
                                            (DetectorType) type, band, 0.0f);

            const auto where = "type " + std::to_string (type) + " band " + std::to_string (band);
            expectNearState (detector (*p, 1, band), zeroDriven, where);
            EXPECT_EQ (feedbackLevel (*p, 1, band), 0.0f) << where;
            // The left channel's detectors did hear the programme.
            EXPECT_GT (detector (*p, 0, band).detectorLevelDb, zeroDriven.detectorLevelDb + 20.0f) << where;
        }
    }
}

// STEREO_LINK 100 %: both channels' detectors receive identical inputs however different the
// channels are, so their whole state stays identical.
TEST (BandDetector, StereoLinkFullGivesBothChannelsIdenticalInputs)
{
    for (int type = 0; type < 3; ++type)
        for (float blend : { -100.0f, 0.0f, 100.0f })
        {
            auto p = makeEngine ({ { "STEREO_LINK", 100.0f },
                                   { "MODE", 2.0f },
                                   { "ADAPT", 100.0f },
                                   { "DETECTOR_TYPE", (float) type },
                                   { "FF_FB_BLEND", blend } });
            auto audio = leftOnly (DemoSignal::generate (48000.0, 1.0));
            processInBlocks (*p, audio, { 480 });

            for (int band = 0; band < 3; ++band)
            {
                const auto where = "type " + std::to_string (type) + " blend " + std::to_string (blend) + " band "
                                   + std::to_string (band);
                expectSameState (detector (*p, 0, band), detector (*p, 1, band), where);
                // The right channel itself is silent: only the link made its detectors agree.
                EXPECT_EQ (feedbackLevel (*p, 1, band), 0.0f) << where;
            }
            EXPECT_GT (detector (*p, 1, 0).ffLevelDb, -60.0f);
        }
}

// The stereo detector value lies between the channels' RMS and their peak: det = rms + k (max -
// rms) with k = 0.65 (Peak), 0.3 (RMS), 0.15 (Loudness). With signal x in the left channel
// only it is x (0.70711 + 0.29289 k), so fully linked detectors must measure exactly what they
// measure when both channels carry x times that factor.
TEST (BandDetector, StereoDetectorValueWeighsPeakAgainstRmsByType)
{
    const auto programme = DemoSignal::generate (48000.0, 1.0, 1);
    const float weights[] = { 0.65f, 0.3f, 0.15f };
    for (int type = 0; type < 3; ++type)
    {
        const float factor = (1.0f - weights[type]) / std::sqrt (2.0f) + weights[type];
        auto settings = { std::pair<const char*, float> { "DETECTOR_TYPE", (float) type },
                          { "MODE", 3.0f },
                          { "ADAPT", 100.0f } };
        auto oneSided = makeEngine (settings), scaled = makeEngine (settings);

        juce::AudioBuffer<float> left (2, programme.getNumSamples()), both (2, programme.getNumSamples());
        left.clear();
        left.copyFrom (0, 0, programme, 0, 0, programme.getNumSamples());
        for (int c = 0; c < 2; ++c)
            both.copyFromWithRamp (c, 0, programme.getReadPointer (0), programme.getNumSamples(), factor, factor);
        processInBlocks (*oneSided, left, { 480 });
        processInBlocks (*scaled, both, { 480 });

        for (int c = 0; c < 2; ++c)
            for (int band = 0; band < 3; ++band)
            {
                const auto& a = detector (*oneSided, c, band);
                const auto& b = detector (*scaled, 0, band);
                const auto where = "type " + std::to_string (type) + " channel " + std::to_string (c) + " band "
                                   + std::to_string (band);
                EXPECT_NEAR (a.ffMeanSquare / b.ffMeanSquare, 1.0f, 1e-4f) << where;
                EXPECT_NEAR (a.fbMeanSquare / b.fbMeanSquare, 1.0f, 1e-4f) << where;
                EXPECT_NEAR (a.detectorLevelDb, b.detectorLevelDb, 1e-3f) << where;
                EXPECT_NEAR (a.referenceLevelDb, b.referenceLevelDb, 1e-3f) << where;
                EXPECT_NEAR (a.gainDb, b.gainDb, 1e-3f) << where;
            }
    }
}

// A mono chunk is its own stereo pair: the detector of channel 0 sees what a stereo engine
// fed the same signal in both channels sees.
TEST (BandDetector, MonoChunkUsesItsChannelForBothSides)
{
    const auto programme = DemoSignal::generate (48000.0, 0.5, 1);
    auto mono = makeEngine ({ { "MODE", 3.0f }, { "ADAPT", 100.0f } }, 48000.0, 480, 1);
    auto stereo = makeEngine ({ { "MODE", 3.0f }, { "ADAPT", 100.0f } }, 48000.0, 480, 2);

    auto monoAudio = programme;
    juce::AudioBuffer<float> stereoAudio (2, programme.getNumSamples());
    stereoAudio.copyFrom (0, 0, programme, 0, 0, programme.getNumSamples());
    stereoAudio.copyFrom (1, 0, programme, 0, 0, programme.getNumSamples());
    processInBlocks (*mono, monoAudio, { 480 });
    processInBlocks (*stereo, stereoAudio, { 480 });

    for (int band = 0; band < 3; ++band)
    {
        expectSameState (detector (*mono, 0, band), detector (*stereo, 0, band), "band " + std::to_string (band));
        EXPECT_EQ (feedbackLevel (*mono, 1, band), feedbackLevel (*mono, 0, band));
    }
}

// FF_FB_BLEND -100: the blended level is the feedback level alone. Two detectors fed the same
// processed band but different band inputs measure exactly the same; only the reference,
// primed once from the input, differs at first and then converges.
TEST (BandDetector, FullyFeedbackMeasuresOnlyTheProcessedBand)
{
    for (bool mixBus : { false, true })
        for (int type = 0; type < 3; ++type)
        {
            Dynamics a, b;
            a.initialise (96000.0);
            b.initialise (96000.0);
            const auto mode = mixBus ? DetectorMode::mixBus : DetectorMode::instrument;
            juce::Random random (7);
            float ga = 0.0f, gb = 0.0f;
            for (int i = 0; i < 192000; ++i)
            {
                const float processed =
                    0.3f * std::abs (std::sin (0.01f * (float) i)) * (i % 20000 < 10000 ? 1.0f : 0.1f);
                ga = a.processDetector (random.nextFloat(), processed, 0.0f, modeProfile (2), 1.0f, mode,
                                        (DetectorType) type, 1, 0.0f);
                gb = b.processDetector (0.01f * random.nextFloat(), processed, 0.0f, modeProfile (2), 1.0f, mode,
                                        (DetectorType) type, 1, 0.0f);
                ASSERT_EQ (a.detectorLevelDb, b.detectorLevelDb) << i;
                ASSERT_EQ (a.fbLevelDb, b.fbLevelDb) << i;
                ASSERT_EQ (a.activity, b.activity) << i;
            }
            EXPECT_GT (std::abs (a.ffLevelDb - b.ffLevelDb), 20.0f);
            EXPECT_NEAR (ga, gb, 1e-2f);
        }

    // In the engine, fully feedback means the detector level is the feedback level.
    auto p = makeEngine ({ { "FF_FB_BLEND", -100.0f }, { "MODE", 3.0f }, { "ADAPT", 100.0f } });
    auto audio = DemoSignal::generate (48000.0, 0.5);
    processInBlocks (*p, audio, { 480 });
    for (int c = 0; c < 2; ++c)
        for (int band = 0; band < 3; ++band)
            EXPECT_EQ (detector (*p, c, band).detectorLevelDb, detector (*p, c, band).fbLevelDb);
}

// Mix Bus puts a 120 Hz high-pass in front of every detector (Instrument: 30 Hz low band,
// 27 Hz others). A 60 Hz tone in the low band is measured through it. Expected levels from the
// filters' magnitudes at the 96 kHz oversampled rate (bilinear, prewarped): the fourth-order
// Linkwitz-Riley low-pass at 180 Hz, then the first-order high-pass.
TEST (BandDetector, MixBusHighPassAttenuatesA60HzBandSignal)
{
    const double rate = 48000.0, fs = 96000.0, f = 60.0, amplitude = 0.5;
    auto warped = [&] (double hz) { return std::tan (pi * hz / fs); };
    const double lowPass = 1.0 / (1.0 + std::pow (warped (f) / warped (180.0), 4.0));
    auto highPass = [&] (double cutoff) {
        return warped (f) / std::sqrt (warped (f) * warped (f) + warped (cutoff) * warped (cutoff));
    };

    double measuredDb[2] {};
    for (int mixBus = 0; mixBus < 2; ++mixBus)
    {
        auto p = makeEngine ({ { "DETECTOR_MODE", (float) mixBus }, { "DETECTOR_TYPE", 1.0f }, { "ADAPT", 0.0f } },
                             rate, 64);

        const int length = (int) (3.0 * rate);
        auto audio = makeSignal (2, length,
                                 [&] (int, int i) { return (float) (amplitude * std::sin (2.0 * pi * f * i / rate)); });

        // Average the low band's FF mean square over the last second, one reading per block.
        double sum = 0.0;
        int readings = 0;
        for (int start = 0; start < length; start += 64)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, 64);
            p->process (block);
            if (start >= length - (int) rate)
            {
                sum += detector (*p, 0, 0).ffMeanSquare;
                ++readings;
            }
        }
        measuredDb[mixBus] = 10.0 * std::log10 (sum / readings);
        EXPECT_EQ (p->engine->getBandSplit().detectorHighPass.cutoffHz (0), mixBus ? 120.0f : 30.0f);

        const double expectedRms = amplitude / std::sqrt (2.0) * lowPass * highPass (mixBus ? 120.0 : 30.0);
        EXPECT_NEAR (measuredDb[mixBus], 20.0 * std::log10 (expectedRms), 0.15) << (mixBus ? "Mix Bus" : "Instrument");
    }
    // About 6 dB less bass reaches the detector in Mix Bus.
    EXPECT_NEAR (measuredDb[0] - measuredDb[1], 20.0 * std::log10 (highPass (30.0) / highPass (120.0)), 0.2);

    // Switching the detector mode moves every detector high-pass at the next chunk.
    auto p = makeEngine ({});
    auto audio = DemoSignal::generate (rate, 0.05);
    setParameter (*p, "DETECTOR_MODE", 1.0f);
    processInBlocks (*p, audio, { 480 });
    for (int band = 0; band < 3; ++band)
        EXPECT_EQ (p->engine->getBandSplit().detectorHighPass.cutoffHz (band), 120.0f);
    setParameter (*p, "DETECTOR_MODE", 0.0f);
    processInBlocks (*p, audio, { 480 });
    EXPECT_EQ (p->engine->getBandSplit().detectorHighPass.cutoffHz (0), 30.0f);
    EXPECT_EQ (p->engine->getBandSplit().detectorHighPass.cutoffHz (1), 27.0f);
    EXPECT_EQ (p->engine->getBandSplit().detectorHighPass.cutoffHz (2), 27.0f);
}

// The spectral balance compares each band's power averaged fast (80 ms Instrument, 180 ms
// Mix Bus) with its power averaged slowly (1.8 s, 3.0 s). After the mid band's tone steps up by
// 20 dB, both averages approach the new power P2 = 100 P1 along their own exponentials.
TEST (BandDetector, SpectralBalanceAveragesFollowTheirTimeConstants)
{
    const double rate = 48000.0;
    for (int mixBus = 0; mixBus < 2; ++mixBus)
    {
        auto p = makeEngine ({ { "DETECTOR_MODE", (float) mixBus } }, rate, 480);
        auto tone = [&] (float amplitude, int samples) {
            auto audio = makeSignal (
                2, samples, [&] (int, int i) { return amplitude * (float) std::sin (2.0 * pi * 1000.0 * i / rate); });
            processInBlocks (*p, audio, { 480 });
        };
        tone (0.02f, (int) rate); // whole periods: the step falls on a zero crossing
        const auto& dynamics = p->engine->getBandDynamics();
        const double fast1 = dynamics.bandPowerFast[1], slow1 = dynamics.bandPowerSlow[1];
        const double p2 = 100.0 * fast1; // the fast average has settled on P1

        const double fastSeconds = mixBus ? 0.18 : 0.08, slowSeconds = mixBus ? 3.0 : 1.8;
        for (int step = 1; step <= 4; ++step)
        {
            tone (0.2f, (int) (0.25 * rate));
            const double t = 0.25 * step;
            const auto where = ::testing::Message() << (mixBus ? "Mix Bus" : "Instrument") << ", t = " << t;
            EXPECT_NEAR (dynamics.bandPowerFast[1] / (p2 + (fast1 - p2) * std::exp (-t / fastSeconds)), 1.0, 0.01)
                << where;
            EXPECT_NEAR (dynamics.bandPowerSlow[1] / (p2 + (slow1 - p2) * std::exp (-t / slowSeconds)), 1.0, 0.01)
                << where;
        }
    }
}

// The resync measures each band's RMS over the programme's first 10 ms, as the band loop
// splits it, and seeds every detector from it once the span is measured.
TEST (BandDetector, MixBusResyncSeedsEveryBandFromItsRms)
{
    const double fs = 96000.0;
    BandLoopRig rig ({ { "DETECTOR_MODE", 1.0f } });
    ASSERT_TRUE (rig.dynamics.mixBusResyncWaiting());

    // 10 ms at the oversampled rate: a tone in each band, different per channel.
    auto block = makeSignal (2, 960, [&] (int c, int i) {
        const double t = i / fs;
        return (float) ((c == 0 ? 0.3 : 0.1) * std::sin (2.0 * pi * 70.0 * t) + 0.05 * std::sin (2.0 * pi * 1000.0 * t)
                        + (c == 0 ? 0.02 : 0.04) * std::sin (2.0 * pi * 7000.0 * t));
    });

    Splitter splitter;
    double sums[3] {};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto bands = splitter.split3 (c, block.getSample (c, i));
            for (size_t b = 0; b < 3; ++b)
                sums[b] += (double) bands[b] * bands[b];
        }

    rig.run (block);
    const auto& dynamics = rig.dynamics;
    EXPECT_FALSE (dynamics.mixBusResyncWaiting());
    EXPECT_TRUE (dynamics.bandPowerPrimed);

    for (size_t b = 0; b < 3; ++b)
    {
        const double r = std::sqrt (sums[b] / (2.0 * block.getNumSamples()));
        const double levelDb = 20.0 * std::log10 (r);
        for (size_t c = 0; c < 2; ++c)
        {
            const auto& d = dynamics.bandDynamics[c][b];
            const auto where = "channel " + std::to_string (c) + " band " + std::to_string (b);
            EXPECT_NEAR (d.detectorLevelDb, levelDb, 1e-3) << where;
            EXPECT_NEAR (d.ffLevelDb, levelDb, 1e-3) << where;
            EXPECT_NEAR (d.fbLevelDb, levelDb, 1e-3) << where;
            EXPECT_NEAR (d.referenceLevelDb, levelDb, 1e-3) << where;
            EXPECT_NEAR (d.ffMeanSquare, r * r, r * r * 1e-4) << where;
            EXPECT_NEAR (d.fbMeanSquare, r * r, r * r * 1e-4) << where;
            EXPECT_EQ (d.gainDb, 0.0f) << where;
            EXPECT_EQ (d.activity, 1.0f) << where;
            EXPECT_TRUE (d.primed) << where;
            EXPECT_EQ (d.warmupRemaining, 0) << where;
            EXPECT_NEAR (dynamics.feedbackLevel[c][b], r, r * 1e-4) << where;
        }
        EXPECT_NEAR (dynamics.bandPowerFast[b], r * r, r * r * 1e-4);
        EXPECT_NEAR (dynamics.bandPowerSlow[b], r * r, r * r * 1e-4);
    }
}

// The measurement spans the chunks a host's blocks make of the programme: measured over pieces
// of it, chunk by chunk, it seeds the detectors exactly as over one chunk.
TEST (BandDetector, MixBusResyncMeasuredAcrossChunksSeedsAsOneChunk)
{
    const auto programme = makeSignal (2, 960, [] (int c, int i) {
        return (float) (0.2 * std::sin (0.004 * i + c) + 0.05 * std::sin (0.09 * i) + 0.01 * std::sin (1.3 * i));
    });
    BandLoopRig whole ({ { "DETECTOR_MODE", 1.0f } }), pieces ({ { "DETECTOR_MODE", 1.0f } });
    auto audio = programme;
    whole.run (audio);
    ASSERT_FALSE (whole.dynamics.mixBusResyncWaiting());

    audio = programme;
    int start = 0;
    for (int length : { 2, 154, 600, 204 }) // whole host samples at 2x
    {
        EXPECT_TRUE (pieces.dynamics.mixBusResyncWaiting()) << "seeded before the span was measured";
        juce::AudioBuffer<float> chunk (audio.getArrayOfWritePointers(), 2, start, length);
        pieces.run (chunk);
        start += length;
    }
    ASSERT_FALSE (pieces.dynamics.mixBusResyncWaiting());
    for (size_t c = 0; c < 2; ++c)
        for (size_t b = 0; b < 3; ++b)
        {
            const auto where = "channel " + std::to_string (c) + " band " + std::to_string (b);
            const auto &a = pieces.dynamics.bandDynamics[c][b], &e = whole.dynamics.bandDynamics[c][b];
            EXPECT_EQ (a.detectorLevelDb, e.detectorLevelDb) << where;
            EXPECT_EQ (a.ffMeanSquare, e.ffMeanSquare) << where;
            EXPECT_EQ (pieces.dynamics.feedbackLevel[c][b], whole.dynamics.feedbackLevel[c][b]) << where;
            EXPECT_EQ (pieces.dynamics.bandPowerSlow[b], whole.dynamics.bandPowerSlow[b]) << where;
        }
}

// Below 0.0002 RMS in every band the resync must not seed from near-silence: the detectors
// stay as they are and the resync is tried again with the next chunk.
TEST (BandDetector, MixBusResyncBelowTheFloorLeavesTheDetectorsAndRetries)
{
    // Direct: a measurement of 0.0001 RMS in every band changes nothing at all.
    BandDynamics dynamics;
    dynamics.prepare (96000.0);
    dynamics.restartMixBusResync (DetectorMode::mixBus, false);
    const auto before = dynamics.bandDynamics;
    dynamics.beginResyncMeasurement (1);
    auto& measured = dynamics.resyncMeasurement();
    measured.samples = 2 * 960;
    for (auto& channel : measured.squares)
        channel.fill (960 * 1.0e-8);
    dynamics.finishResyncChunk (1);
    EXPECT_TRUE (dynamics.mixBusResyncWaiting());
    EXPECT_EQ (dynamics.resyncSamplesLeft(), 0) << "waits for programme again";
    EXPECT_FALSE (dynamics.bandPowerPrimed);
    for (size_t c = 0; c < 2; ++c)
        for (size_t b = 0; b < 3; ++b)
        {
            expectSameState (dynamics.bandDynamics[c][b], before[c][b], "direct");
            EXPECT_EQ (dynamics.feedbackLevel[c][b], 0.0f);
        }

    // Through the engine: a quiet chunk leaves the resync pending (the detectors run on,
    // still in their warm-up); loud programme seeds them once its first 10 ms are measured,
    // and ends the warm-up.
    const double rate = 48000.0;
    auto p = makeEngine ({ { "DETECTOR_MODE", 1.0f }, { "MODE", 2.0f } }, rate, 480);
    auto quiet =
        makeSignal (2, 480, [&] (int, int i) { return (float) (0.00012 * std::sin (2.0 * pi * 1000.0 * i / rate)); });
    processInBlocks (*p, quiet, { 480 });
    EXPECT_TRUE (p->engine->getBandDynamics().mixBusResyncWaiting());
    EXPECT_EQ (detector (*p, 0, 1).warmupRemaining, detector (*p, 0, 1).warmupLength - 960);

    auto loud =
        makeSignal (2, 480, [&] (int, int i) { return (float) (0.3 * std::cos (2.0 * pi * 1000.0 * i / rate)); });
    processInBlocks (*p, loud, { 480 });
    EXPECT_FALSE (p->engine->getBandDynamics().mixBusResyncWaiting());
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ (detector (*p, c, b).warmupRemaining, 0);
}

// The silence watch: in Mix Bus, at least 50 ms of input below -70 dB followed by signal
// re-arms the resync and its 0.3 s ramp; shorter gaps and Instrument mode never do. A sample is
// silent once the last 10 ms of input are, so 50 ms of silence after a sound hold 40 ms (and
// one sample) of silent samples.
TEST (BandDetector, SilenceOfAtLeast50msArmsAMixBusResync)
{
    const double rate = 48000.0;
    const int chunk = 480; // 10 ms
    auto signal =
        makeSignal (2, chunk, [&] (int, int i) { return (float) (0.2 * std::cos (2.0 * pi * 500.0 * i / rate)); });
    auto silence = makeSignal (2, chunk, [] (int, int) { return 0.0f; });
    auto run = [&] (P& p, const juce::AudioBuffer<float>& source, int chunks) {
        for (int k = 0; k < chunks; ++k)
        {
            auto copy = source;
            processInBlocks (p, copy, { chunk });
        }
    };

    for (int mixBus = 0; mixBus < 2; ++mixBus)
    {
        auto p = makeEngine ({ { "DETECTOR_MODE", (float) mixBus } }, rate, chunk);
        run (*p, signal, 40); // past the initial ramp
        ASSERT_EQ (p->engine->getBandDynamics().mixBusResyncRemainingSeconds(), 0.0f);

        const auto& watch = p->engine->getSilenceWatch();
        ASSERT_EQ (watch.pauseSamples(), 1921);
        run (*p, silence, 4); // 40 ms: too short
        EXPECT_EQ (watch.silentSamples(), 4 * chunk - chunk + 1);
        run (*p, signal, 1);
        EXPECT_EQ (p->engine->getBandDynamics().mixBusResyncRemainingSeconds(), 0.0f);
        EXPECT_FALSE (p->engine->getBandDynamics().mixBusResyncWaiting());

        run (*p, silence, 5); // exactly 50 ms
        EXPECT_EQ (watch.silentSamples(), watch.pauseSamples());
        run (*p, signal, 1);
        EXPECT_EQ (watch.silentSamples(), 0);
        if (mixBus == 1)
        {
            // Re-armed by this chunk and measured over it (10 ms): the ramp is 10 ms along.
            EXPECT_FALSE (p->engine->getBandDynamics().mixBusResyncWaiting());
            EXPECT_NEAR (p->engine->getBandDynamics().mixBusResyncRemainingSeconds(), 0.29f, 1e-4f);
        }
        else
        {
            EXPECT_EQ (p->engine->getBandDynamics().mixBusResyncRemainingSeconds(), 0.0f);
        }
    }
}
