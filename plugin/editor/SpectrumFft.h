#pragma once

#include <vector>

// The forward complex transform behind the spectrum display, on separate real and imaginary
// arrays: X[k] = sum of x[n] e^(-2 pi i k n / N), as the framework's FFT computes it.
//
// The display transforms 4096 points thirty times a second. The framework's portable FFT
// works on interleaved complex numbers one at a time; here each stage's butterflies run over
// contiguous arrays with the stage's twiddles laid out in order, which the compiler turns into
// SIMD code. About a sixth of the instructions for the same spectrum to float rounding.
class SpectrumFft
{
public:
    explicit SpectrumFft (int order);

    int size() const noexcept { return (int) bitReversed.size(); }

    // Transforms `size()` points in place.
    void perform (float* real, float* imaginary) const noexcept;

private:
    std::vector<int> bitReversed; // where each point goes before the first stage
    std::vector<float> twiddleReal,
        twiddleImaginary; // stage by stage: the stage of half-size h holds e^(-pi i j / h), j < h, from index h
};
