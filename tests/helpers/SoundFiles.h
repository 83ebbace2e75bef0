#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <sndfile.h>

// Audio files for the renderer's tests, written and read with libsndfile directly, so that
// fixtures in every format exist without any tool and outputs are checked without going
// through the renderer's own reading code.
namespace SoundFiles
{
// format: an SF_FORMAT_* container and encoding, e.g. SF_FORMAT_FLAC | SF_FORMAT_PCM_24.
inline bool write (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int format)
{
    SF_INFO info {};
    info.samplerate = (int) rate;
    info.channels = audio.getNumChannels();
    info.format = format;
    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (sf == nullptr)
        return false;
    std::vector<float> interleaved ((size_t) audio.getNumSamples() * (size_t) info.channels);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < info.channels; ++c)
            interleaved[(size_t) (i * info.channels + c)] = audio.getSample (c, i);
    const bool written = sf_writef_float (sf, interleaved.data(), audio.getNumSamples()) == audio.getNumSamples();
    return sf_close (sf) == 0 && written;
}

struct Read
{
    SF_INFO info {};
    juce::AudioBuffer<float> audio;
    bool ok = false;

    int container() const { return info.format & SF_FORMAT_TYPEMASK; }
    int encoding() const { return info.format & SF_FORMAT_SUBMASK; }
};

inline Read read (const juce::File& file)
{
    Read result;
    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &result.info);
    if (sf == nullptr)
        return result;
    const int channels = result.info.channels;
    std::vector<float> interleaved ((size_t) result.info.frames * (size_t) channels);
    const auto got = sf_readf_float (sf, interleaved.data(), result.info.frames);
    sf_close (sf);
    result.audio.setSize (channels, (int) got);
    for (int i = 0; i < (int) got; ++i)
        for (int c = 0; c < channels; ++c)
            result.audio.setSample (c, i, interleaved[(size_t) (i * channels + c)]);
    result.ok = true;
    return result;
}
} // namespace SoundFiles
