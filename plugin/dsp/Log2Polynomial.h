#pragma once

// log2 (1 + t) = t P(t) for t = m - 1, m in [sqrt(1/2), sqrt(2)): the coefficients of P (degree 8,
// error below 3e-8), shared by the detector chain's vector logarithm (dsp/VectorMath-inl.h) and the
// float one for loops the compiler vectorises (dsp/FloatLog.h). Both evaluate it by Estrin's scheme.
namespace orlenta::log2_polynomial
{
inline constexpr float c0 = 0x1.715475b2c7952p+0f, c1 = -0x1.7154708177a90p-1f;
inline constexpr float c2 = 0x1.ec73d6fa977bep-2f, c3 = -0x1.715c4cdabecf0p-2f;
inline constexpr float c4 = 0x1.26d38185778ecp-2f, c5 = -0x1.e95c28d888c87p-3f;
inline constexpr float c6 = 0x1.b9c995ee783f2p-3f, c7 = -0x1.a87b73e35c2e2p-3f;
inline constexpr float c8 = 0x1.01b390c1b54bep-3f;

// The bits of sqrt(1/2): subtracted from a float's bits, they leave its exponent such that the
// mantissa lies in [sqrt(1/2), sqrt(2)).
inline constexpr int sqrtHalfBits = 0x3f3504f3;
} // namespace orlenta::log2_polynomial
