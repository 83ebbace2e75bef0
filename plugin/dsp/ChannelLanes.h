#pragma once

#include <cstdint>
#include <cstring>

// The two channels of a stereo pair side by side in one SIMD register, for the per-sample
// recurrences that run the same filter on each channel: one instruction does what two did.
//
// These are the compilers' generic vectors (GCC and Clang): each operation is one instruction of
// whatever set the function around it is compiled for (each copy of dsp/VectorClones.h, each
// Highway target), and each lane's arithmetic is the scalar code's, operation for operation, so
// the results are the same bits. Lane c holds channel c; a mono pair holds its channel in both,
// which gives the expressions over both channels (the larger of the two, the mean of the two
// squares) the values a mono channel gets from them. Lanes 2 and 3 repeat lanes 0 and 1.
namespace orlenta::dsp
{
using ChannelLanes = float __attribute__ ((vector_size (16)));
using ChannelMask = std::int32_t __attribute__ ((vector_size (16)));

inline ChannelLanes channelLanes (float first, float second) noexcept
{
    return ChannelLanes { first, second, first, second };
}

// Channel c of sample i from numChannels separate channels (a mono one stands for both).
template <int numChannels>
inline ChannelLanes gatherChannels (const float* const* channels, int i) noexcept
{
    return channelLanes (channels[0][i], channels[numChannels > 1 ? 1 : 0][i]);
}

template <int numChannels>
inline void scatterChannels (ChannelLanes lanes, float* const* channels, int i) noexcept
{
    channels[0][i] = lanes[0];
    if constexpr (numChannels > 1)
        channels[1][i] = lanes[1];
}

// numChannels floats one after the other (a tile's channels interleaved per sample).
template <int numChannels>
inline ChannelLanes loadChannels (const float* interleaved) noexcept
{
    return channelLanes (interleaved[0], interleaved[numChannels > 1 ? 1 : 0]);
}

template <int numChannels>
inline void storeChannels (ChannelLanes lanes, float* interleaved) noexcept
{
    interleaved[0] = lanes[0];
    if constexpr (numChannels > 1)
        interleaved[1] = lanes[1];
}

// The second channel's lane, which is the first's for a mono pair.
template <int numChannels>
inline float otherChannel (ChannelLanes lanes) noexcept
{
    return lanes[numChannels > 1 ? 1 : 0];
}

inline ChannelLanes abs (ChannelLanes x) noexcept
{
    ChannelMask bits;
    std::memcpy (&bits, &x, sizeof bits);
    bits &= 0x7fffffff;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

// Per lane: a where the mask is set, b elsewhere.
inline ChannelLanes select (ChannelMask mask, ChannelLanes a, ChannelLanes b) noexcept
{
    ChannelMask bitsA, bitsB;
    std::memcpy (&bitsA, &a, sizeof bitsA);
    std::memcpy (&bitsB, &b, sizeof bitsB);
    const ChannelMask bits = (bitsA & mask) | (bitsB & ~mask);
    ChannelLanes result;
    std::memcpy (&result, &bits, sizeof result);
    return result;
}

} // namespace orlenta::dsp
