#pragma once

#include <cmath>

// The engine's crossover, one-pole and loudness filters, defined here so that the per-sample
// loops can inline them: the framework's versions are out-of-line calls that reach their state
// through a per-channel vector, which cost more than the filtering itself at the oversampled rate.
//
// The arithmetic is the framework's FirstOrderTPTFilter, LinkwitzRileyFilter and IIR::Filter,
// operation for operation (same coefficient formulas, same evaluation order, float state), so the
// engine's output is bit for bit what it was with them. Each object filters one channel.

namespace orlenta::filters
{
constexpr double pi = 3.141592653589793238;

// Rate and cutoff of a filter; the filter recomputes its coefficients from tan (pi fc / fs)
// whenever either changes, and clears its state when prepared for a rate.
template <typename Filter>
class Tuned
{
public:
    void prepare (double sampleRate) noexcept
    {
        rate = sampleRate;
        filter().update();
        filter().reset();
    }
    void setCutoffFrequency (float hz) noexcept
    {
        cutoff = hz;
        filter().update();
    }

protected:
    explicit Tuned (float initialCutoff) noexcept : cutoff (initialCutoff) {}
    double prewarped() const noexcept { return std::tan (pi * cutoff / rate); }

private:
    Filter& filter() noexcept { return static_cast<Filter&> (*this); }
    double rate = 44100.0;
    float cutoff;
};

// One step of a first-order trapezoidal low-pass with the given gain g / (1 + g) and state;
// x minus the result is the high-pass. For filters that share one gain across several states,
// and for filters in channel lanes (dsp/ChannelLanes.h: the samples, states and gains of several
// channels, or one gain for all of them).
template <typename T, typename Gain>
inline T onePoleLowPass (T x, Gain gain, T& state) noexcept
{
    const T v = gain * (x - state);
    const T y = v + state;
    state = y + v;
    return y;
}

// First-order trapezoidal one-pole.
class OnePole : public Tuned<OnePole>
{
public:
    OnePole() noexcept : Tuned (1000.0f) { update(); }

    void reset() noexcept { state = 0.0f; }

    float lowPass (float x) noexcept { return onePoleLowPass (x, gain, state); }
    float highPass (float x) noexcept { return x - lowPass (x); }

    // For loops that run several one-poles side by side through onePoleLowPass.
    float getGain() const noexcept { return gain; }
    float getState() const noexcept { return state; }
    void setState (float newState) noexcept { state = newState; }

private:
    friend class Tuned<OnePole>;
    void update() noexcept
    {
        const auto g = (float) prewarped();
        gain = g / (1 + g);
    }

    float gain = 0.0f, state = 0.0f;
};

// Fourth-order Linkwitz-Riley crossover: two cascaded second-order state-variable sections.
// split() gives the low and high outputs, which sum to an allpass; allPass() is that allpass
// alone (one section), used to keep a band that did not go through this split in phase. Both also
// run on states of another sample type (channel lanes, dsp/ChannelLanes.h) with the filter's
// coefficients, by the same operations.
class LinkwitzRiley : public Tuned<LinkwitzRiley>
{
public:
    template <typename T>
    struct State
    {
        T s1 {}, s2 {}, s3 {}, s4 {};
    };

    LinkwitzRiley() noexcept : Tuned (2000.0f) { update(); }

    void reset() noexcept { state = {}; }

    void split (float x, float& low, float& high) noexcept { split (x, low, high, state); }
    float allPass (float x) noexcept { return allPass (x, state); }

    template <typename T>
    void split (T x, T& low, T& high, State<T>& st) const noexcept
    {
        const T yH = (x - (r2 + g) * st.s1 - st.s2) * h;
        const T yB = g * yH + st.s1;
        st.s1 = g * yH + yB;
        const T yL = g * yB + st.s2;
        st.s2 = g * yB + yL;

        const T yH2 = (yL - (r2 + g) * st.s3 - st.s4) * h;
        const T yB2 = g * yH2 + st.s3;
        st.s3 = g * yH2 + yB2;
        const T yL2 = g * yB2 + st.s4;
        st.s4 = g * yB2 + yL2;

        low = yL2;
        high = yL - r2 * yB + yH - yL2;
    }

    template <typename T>
    T allPass (T x, State<T>& st) const noexcept
    {
        const T yH = (x - (r2 + g) * st.s1 - st.s2) * h;
        const T yB = g * yH + st.s1;
        st.s1 = g * yH + yB;
        const T yL = g * yB + st.s2;
        st.s2 = g * yB + yL;
        return yL - r2 * yB + yH;
    }

    // The filter's own state, for a loop that runs it in lanes beside other channels' filters.
    State<float> state;

private:
    friend class Tuned<LinkwitzRiley>;
    void update() noexcept
    {
        g = (float) prewarped();
        r2 = (float) std::sqrt (2.0);
        h = (float) (1.0 / (1.0 + r2 * g + g * g));
    }

    float g = 0.0f, r2 = 0.0f, h = 0.0f;
};

// Second-order section in transposed direct form II, with the framework's IIR::Filter arithmetic.
class Biquad
{
public:
    // b0, b1, b2, a1, a2, already divided by a0 (the framework's raw coefficient order).
    void setCoefficients (const float* normalised) noexcept
    {
        for (int i = 0; i < 5; ++i)
            c[i] = normalised[i];
    }
    template <typename T>
    struct State
    {
        T s0 {}, s1 {};
    };

    void reset() noexcept { state = {}; }

    float process (float x) noexcept { return process (x, state); }

    // The same on a state of another sample type (channel lanes), with this section's coefficients.
    template <typename T>
    T process (T x, State<T>& st) const noexcept
    {
        const T y = (c[0] * x) + st.s0;
        st.s0 = (c[1] * x) - (c[3] * y) + st.s1;
        st.s1 = (c[2] * x) - (c[4] * y);
        return y;
    }

    // The section's own state, for a loop that runs it in lanes beside other channels' sections.
    State<float> state;

private:
    float c[5] {};
};

// Low, mid and high of one channel: the low/mid split, the mid/high split of what lies above
// it, and the low band passed through the mid/high allpass so that the three sum flat.
struct ThreeBandSplit
{
    LinkwitzRiley lowMid, midHigh, lowPhase;

    void prepare (double sampleRate) noexcept
    {
        lowMid.prepare (sampleRate);
        midHigh.prepare (sampleRate);
        lowPhase.prepare (sampleRate);
    }

    void reset() noexcept
    {
        lowMid.reset();
        midHigh.reset();
        lowPhase.reset();
    }

    void process (float x, float& low, float& mid, float& high) noexcept
    {
        process (x, low, mid, high, lowMid.state, midHigh.state, lowPhase.state);
    }

    // The same on states of another sample type, with this split's coefficients.
    template <typename T>
    void process (T x, T& low, T& mid, T& high, LinkwitzRiley::State<T>& lowMidState,
                  LinkwitzRiley::State<T>& midHighState, LinkwitzRiley::State<T>& lowPhaseState) const noexcept
    {
        T lowPart {}, highPart {};
        lowMid.split (x, lowPart, highPart, lowMidState);
        midHigh.split (highPart, mid, high, midHighState);
        low = lowPhase.allPass (lowPart, lowPhaseState);
    }
};
} // namespace orlenta::filters
