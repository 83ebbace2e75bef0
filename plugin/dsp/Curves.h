#pragma once

#include <cmath>

// Small shaping functions that the engine and the editor share.
namespace orlenta::dsp
{
// The cubic ease from 0 to 1 over t in [0, 1]: zero slope at both ends, so a glide or a
// crossfade shaped by it starts and ends without a corner.
inline float smoothstep (float t) noexcept { return t * t * (3.0f - 2.0f * t); }

// A level in dB as a linear gain; -100 dB and below are silence. For values read once per
// chunk or parameter change (per-sample conversions use fastmath::gainFromDecibels).
inline float decibelsToGain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }
} // namespace orlenta::dsp
