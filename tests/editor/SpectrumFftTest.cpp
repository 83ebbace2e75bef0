#include "editor/SpectrumFft.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

// The display's own transform must give the framework's forward FFT (same sign convention,
// same scaling) to within float rounding, at the display's size and at a tiny one.
TEST (SpectrumFft, MatchesTheFrameworksForwardTransform)
{
    for (const int order : { 1, 3, 12 })
    {
        SCOPED_TRACE ("order " + juce::String (order));
        const int n = 1 << order;
        juce::Random random (order);
        std::vector<juce::dsp::Complex<float>> signal ((size_t) n), expected ((size_t) n);
        std::vector<float> real ((size_t) n), imaginary ((size_t) n);
        for (size_t i = 0; i < (size_t) n; ++i)
        {
            signal[i] = { random.nextFloat() * 2.0f - 1.0f, random.nextFloat() * 2.0f - 1.0f };
            real[i] = signal[i].real();
            imaginary[i] = signal[i].imag();
        }

        juce::dsp::FFT (order).perform (signal.data(), expected.data(), false);
        SpectrumFft (order).perform (real.data(), imaginary.data());

        // Rounding grows with the number of stages and the size of the sums (about sqrt(n)).
        const float tolerance = 1.0e-5f * std::sqrt ((float) n) * (float) order;
        float largest = 0.0f;
        for (size_t k = 0; k < (size_t) n; ++k)
            largest = std::max (largest, std::abs (expected[k] - juce::dsp::Complex<float> (real[k], imaginary[k])));
        EXPECT_LT (largest, tolerance);
    }
}
