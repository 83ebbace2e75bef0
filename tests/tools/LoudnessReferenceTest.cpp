/*
 * Feeds identical buffers to measureLoudness and to libebur128 and requires the two results to
 * agree within small tolerances. The first test walks a table of programmes, each built by a
 * stored generator just before it is measured, and compares integrated loudness, loudness range
 * and true peak. The second looks at true peak alone, on faded sine tones whose samples miss the
 * crests, and also holds it to the tone's nominal level. Both obtain the reference figures from
 * one helper, which creates and destroys its own libebur128 state, so nothing carries over between
 * measurements.
 */
#include "helpers/Tones.h"
#include "render/DemoSignal.h"
#include "render/Loudness.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <functional>

// The renderer's loudness meter against libebur128, an independent implementation of the
// same recommendations, over programme of every kind the renderer meets: music, noise
// bursts, tones at several rates, silence gaps, mono and stereo, and the test signals of
// EBU Tech 3341 (loudness) and Tech 3342 (loudness range) that are made of tones.
namespace
{
struct Reference
{
    // Starting values only: measureWithLibebur128 passes the first two by address to be
    // overwritten and assigns the third itself.
    double integratedLufs = LoudnessMeasurement::silence, loudnessRangeLu = 0.0, truePeakDbtp = 0.0;
};

// Runs the whole buffer through a fresh libebur128 state in one call, then queries it. The queries
// must come after the frames are added and before the state is destroyed.
Reference measureWithLibebur128 (const juce::AudioBuffer<float>& audio, double rate)
{
    const int channels = audio.getNumChannels();
    // Each mode flag enables one of the three queries below. The rate is cut to a whole number,
    // which loses nothing for the rates used here.
    auto* state = ebur128_init ((unsigned int) channels, (unsigned long) rate,
                                EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    // libebur128 takes interleaved frames while juce keeps one array per channel: in stereo,
    // channel 1 of frame 3 lands at index 3 * 2 + 1 = 7.
    std::vector<float> interleaved ((size_t) audio.getNumSamples() * (size_t) channels);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = audio.getSample (c, i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) audio.getNumSamples());

    Reference r;
    ebur128_loudness_global (state, &r.integratedLufs);
    ebur128_loudness_range (state, &r.loudnessRangeLu);
    // The library reports true peak per channel as a linear amplitude, so the loudest channel is
    // kept and converted to decibels once: 1.0 gives 0 dBTP, 0.5 about -6.02.
    double peak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, (unsigned int) c, &channelPeak);
        peak = std::max (peak, channelPeak);
    }
    r.truePeakDbtp = 20.0 * std::log10 (peak);
    ebur128_destroy (&state);
    return r;
}

// Bursts of noise at changing levels with silence between them, the same on every run.
juce::AudioBuffer<float> noiseBursts (double rate, int channels, double seconds)
{
    juce::Random random (23);
    juce::AudioBuffer<float> audio (channels, (int) (rate * seconds));
    // A sized AudioBuffer starts with undefined contents, so the silence between bursts depends on
    // this clear.
    audio.clear();
    const double levels[] = { -12.0, -30.0, -20.0, -8.0, -40.0 };
    // A burst starts every 1.5 s and lasts 0.7 s. Stopping the starts 1 s before the end keeps
    // every write inside the buffer: for 20 s the last of 13 bursts runs from 18.0 to 18.7 s.
    for (int burst = 0; burst * 1.5 < seconds - 1.0; ++burst)
    {
        // The level bounds the noise's peak, not its RMS: -12 dB gives a gain of about 0.251, and
        // samples spread evenly between plus and minus that.
        const auto gain = (float) std::pow (10.0, levels[burst % 5] / 20.0);
        const int start = (int) (burst * 1.5 * rate), length = (int) (0.7 * rate);
        for (int i = start; i < start + length; ++i)
            for (int c = 0; c < channels; ++c)
                audio.setSample (c, i, gain * (2.0f * random.nextFloat() - 1.0f));
    }
    return audio;
}

// Music with long silences cut into it: the gates must leave the silence out alike.
juce::AudioBuffer<float> withSilenceGaps (juce::AudioBuffer<float> audio, double rate)
{
    // Gaps of 3 s start at 4, 14 and 24 s in a 30 s programme; the jmin shortens a gap that would
    // run past the end.
    for (int start = (int) (4.0 * rate); start < audio.getNumSamples(); start += (int) (10.0 * rate))
        audio.clear (start, juce::jmin ((int) (3.0 * rate), audio.getNumSamples() - start));
    return audio;
}

// The buffer carries no sample rate, so rate must equal the one make generates with, or both
// meters would measure at the wrong rate.
struct Programme
{
    const char* name;
    double rate;
    std::function<juce::AudioBuffer<float>()> make;
};
} // namespace

TEST (LoudnessReference, AgreesWithLibebur128)
{
    // The returned lambda copies its captures because it runs later, from the table loop, when
    // these parameters no longer exist.
    const auto tones = [] (double rate, int channels, double frequency, std::vector<std::pair<double, double>> steps) {
        return [=] { return steppedTone (rate, channels, frequency, steps); };
    };
    // Tech 3341 cases 1 to 5 and Tech 3342 cases 1 to 4 are stereo 1 kHz tones at 48 kHz.
    const auto tech = [tones] (std::vector<std::pair<double, double>> steps) {
        return tones (48000.0, 2, 1000.0, steps);
    };
    // The tone steps exercise the gates. In Tech 3341 case 3 the ungated mean is about -24.2 LUFS,
    // which puts the relative gate near -34.2, so the -36 dB ends drop out and -23 remains; the
    // -72 dB ends of case 4 already fall below the absolute gate at -70.
    const Programme programmes[] = {
        { "demo, stereo, 48 kHz", 48000.0, [] { return DemoSignal::generate (48000.0, 20.0); } },
        { "demo, mono, 44.1 kHz", 44100.0, [] { return DemoSignal::generate (44100.0, 20.0, 1); } },
        { "demo, stereo, 96 kHz", 96000.0, [] { return DemoSignal::generate (96000.0, 12.0); } },
        { "demo with silence gaps", 48000.0,
          [] { return withSilenceGaps (DemoSignal::generate (48000.0, 30.0), 48000.0); } },
        { "noise bursts, stereo, 48 kHz", 48000.0, [] { return noiseBursts (48000.0, 2, 20.0); } },
        { "noise bursts, mono, 32 kHz", 32000.0, [] { return noiseBursts (32000.0, 1, 20.0); } },
        { "sine steps, 44.1 kHz", 44100.0,
          tones (44100.0, 2, 440.0, { { 8.0, -18.0 }, { 6.0, -30.0 }, { 8.0, -9.0 } }) },
        { "sine steps, mono, 22.05 kHz", 22050.0, tones (22050.0, 1, 3000.0, { { 10.0, -24.0 }, { 10.0, -14.0 } }) },
        { "sine steps, 88.2 kHz", 88200.0,
          tones (88200.0, 2, 8000.0, { { 6.0, -6.0 }, { 6.0, -26.0 }, { 6.0, -16.0 } }) },
        { "sine, 192 kHz", 192000.0, tones (192000.0, 2, 1000.0, { { 5.0, -20.0 } }) },
        { "Tech 3341 case 1", 48000.0, tech ({ { 20.0, -23.0 } }) },
        { "Tech 3341 case 2", 48000.0, tech ({ { 20.0, -33.0 } }) },
        { "Tech 3341 case 3", 48000.0, tech ({ { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }) },
        { "Tech 3341 case 4", 48000.0,
          tech ({ { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } }) },
        { "Tech 3341 case 5", 48000.0, tech ({ { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }) },
        { "Tech 3342 case 1", 48000.0, tech ({ { 20.0, -20.0 }, { 20.0, -30.0 } }) },
        { "Tech 3342 case 2", 48000.0, tech ({ { 20.0, -20.0 }, { 20.0, -15.0 } }) },
        { "Tech 3342 case 3", 48000.0, tech ({ { 20.0, -40.0 }, { 20.0, -20.0 } }) },
        { "Tech 3342 case 4", 48000.0,
          tech ({ { 20.0, -50.0 }, { 20.0, -35.0 }, { 20.0, -20.0 }, { 20.0, -35.0 }, { 20.0, -50.0 } }) },
    };

    for (const auto& p : programmes)
    {
        SCOPED_TRACE (p.name);
        const auto audio = p.make();
        const auto ours = measureLoudness (audio, p.rate);
        const auto reference = measureWithLibebur128 (audio, p.rate);
        EXPECT_NEAR (ours.integratedLufs, reference.integratedLufs, 0.1);
        EXPECT_NEAR (ours.loudnessRangeLu, reference.loudnessRangeLu, 0.2);
        EXPECT_NEAR (ours.truePeakDbtp, reference.truePeakDbtp, 0.2);
        ::testing::Test::RecordProperty (p.name,
                                         (juce::String (ours.integratedLufs - reference.integratedLufs, 3) + " LU, "
                                          + juce::String (ours.loudnessRangeLu - reference.loudnessRangeLu, 3) + " LU, "
                                          + juce::String (ours.truePeakDbtp - reference.truePeakDbtp, 3) + " dB")
                                             .toStdString());
    }
}

// Tech 3341's true-peak cases are sines whose crests fall between samples. Each reads its
// nominal level within the document's tolerance (+0.2 / -0.4 dB), and within 0.2 dB of
// libebur128.
TEST (LoudnessReference, TruePeakOfSinesBetweenSamples)
{
    const double pi = juce::MathConstants<double>::pi;
    struct Case
    {
        double frequency, phase;
    };
    // At 12000 Hz and phase pi/4 there are four samples a cycle, all at 0.707 of the crest, so the
    // largest sample reads about 3 dB low, near -9 dB. Only a meter that interpolates between
    // samples passes the lower bound below.
    for (const auto& c : { Case { 576.0, 0.0 }, Case { 576.0, pi / 4.0 }, Case { 1152.0, 0.0 },
                           Case { 1152.0, pi / 4.0 }, Case { 12000.0, pi / 4.0 }, Case { 8000.0, 0.0 } })
    {
        SCOPED_TRACE (juce::String (c.frequency) + " Hz, phase " + juce::String (c.phase));
        auto tone = steppedTone (48000.0, 2, c.frequency, { { 2.0, -6.0 } }, c.phase);
        // Fades of 480 samples, 10 ms at 48 kHz, at both ends: an abrupt edge would make the
        // interpolation overshoot and read a peak above the steady tone's.
        tone.applyGainRamp (0, 480, 0.0f, 1.0f);
        tone.applyGainRamp (tone.getNumSamples() - 480, 480, 1.0f, 0.0f);
        const auto ours = measureLoudness (tone, 48000.0).truePeakDbtp;
        EXPECT_LE (ours, -6.0 + 0.2);
        EXPECT_GE (ours, -6.0 - 0.4);
        EXPECT_NEAR (ours, measureWithLibebur128 (tone, 48000.0).truePeakDbtp, 0.2);
    }
}
