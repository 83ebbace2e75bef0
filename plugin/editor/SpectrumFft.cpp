#include "SpectrumFft.h"

#include "dsp/VectorClones.h"

#include <cmath>
#include <utility>

SpectrumFft::SpectrumFft (int order)
{
    const int n = 1 << order;
    bitReversed.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        int reversed = 0;
        for (int bit = 0; bit < order; ++bit)
            reversed |= ((i >> bit) & 1) << (order - 1 - bit);
        bitReversed[(size_t) i] = reversed;
    }

    // Worked out in double, so every twiddle is the float nearest its exact value.
    twiddleReal.assign ((size_t) n, 0.0f);
    twiddleImaginary.assign ((size_t) n, 0.0f);
    for (int half = 1; half < n; half *= 2)
        for (int j = 0; j < half; ++j)
        {
            const double angle = -3.14159265358979323846 * (double) j / (double) half;
            twiddleReal[(size_t) (half + j)] = (float) std::cos (angle);
            twiddleImaginary[(size_t) (half + j)] = (float) std::sin (angle);
        }
}

namespace
{
// One run of butterflies: each pair (a, b) becomes (a + w b, a - w b). The four runs never
// overlap; saying so lets the compiler run the loop in SIMD registers.
inline void butterflies (float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                         const float* __restrict wr, const float* __restrict wi, int count) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const float tr = br[j] * wr[j] - bi[j] * wi[j];
        const float ti = br[j] * wi[j] + bi[j] * wr[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
    }
}
} // namespace

// Radix-2 decimation in time: the points in bit-reversed order, then stages of butterflies
// joining transforms of size h into transforms of size 2h.
ORLENTA_VECTOR_CLONES
void SpectrumFft::perform (float* real, float* imaginary) const noexcept
{
    const int n = size();
    for (int i = 0; i < n; ++i)
    {
        const int j = bitReversed[(size_t) i];
        if (j > i)
        {
            std::swap (real[i], real[j]);
            std::swap (imaginary[i], imaginary[j]);
        }
    }

    // The first two stages as one pass of four-point transforms: their twiddles are 1 and -i,
    // and the general loop would spend most of its time starting runs of one or two.
    int firstHalf = 1;
    if (n >= 4)
    {
        for (int start = 0; start < n; start += 4)
        {
            float* r = real + start;
            float* i = imaginary + start;
            const float p0r = r[0] + r[1], p0i = i[0] + i[1], p1r = r[0] - r[1], p1i = i[0] - i[1];
            const float p2r = r[2] + r[3], p2i = i[2] + i[3], p3r = r[2] - r[3], p3i = i[2] - i[3];
            r[0] = p0r + p2r;
            i[0] = p0i + p2i;
            r[2] = p0r - p2r;
            i[2] = p0i - p2i;
            r[1] = p1r + p3i;
            i[1] = p1i - p3r;
            r[3] = p1r - p3i;
            i[3] = p1i + p3r;
        }
        firstHalf = 4;
    }

    for (int half = firstHalf; half < n; half *= 2)
        for (int start = 0; start < n; start += 2 * half)
            butterflies (real + start, imaginary + start, real + start + half, imaginary + start + half,
                         twiddleReal.data() + half, twiddleImaginary.data() + half, half);
}
