#pragma once

#include "SampleLanes.h"

#include <cmath>

namespace vivoravi
{
/** Lane by lane a > b ? x : y, for a vector V of doubles and B its unsigned 64-bit lanes. */
template <typename V, typename B>
VIVORAVI_INLINE V selectGreater (V a, V b, V x, V y) noexcept
{
    const B mask = (B) (a > b);
    return (V) ((mask & (B) x) | (~mask & (B) y));
}

/** e^x lane by lane, from plain lane arithmetic and bit operations, within about one unit in the last place
    of the exact value. x = k ln 2 + r with |r| <= ln 2 / 2 (k rounded to nearest through the 1.5 x 2^52 shifter, ln 2 split in
    two so k ln 2 is exact), e^r by its Taylor series to r^13 (truncation below 1e-17), times 2^k built in
    the exponent bits. Arguments are clamped to [-708, 709], the range with normal results: below it the
    result is e^-708 (2e-308) instead of a subnormal or 0, above it e^709 (8e307) instead of infinity.
    A NaN stays NaN. The result does not depend on which lane an argument is in, nor on the vector's width:
    V is a vector of doubles and B its unsigned 64-bit lanes (Double2 and Bits2 here; the four-lane passes
    use Double4 and Bits4). Always inlined, so that it is compiled for the caller's instruction set. */
template <typename V, typename B>
VIVORAVI_INLINE V expVector (V x) noexcept
{
    constexpr double log2e = 1.4426950408889634074;
    constexpr double ln2High = 6.93147180369123816490e-01;  // ln 2 rounded to 32 significant bits
    constexpr double ln2Low = 1.90821492927058770002e-10;   // ln 2 - ln2High
    constexpr double shifter = 6755399441055744.0;          // 1.5 x 2^52

    // max (-708, x) and min (709, that), each keeping x where the comparison is unordered, so a NaN passes.
    const V low = splat<V> (-708.0), high = splat<V> (709.0);
    V v = selectGreater<V, B> (low, x, low, x);
    v = selectGreater<V, B> (v, high, high, v);

    const V shifted = v * log2e + shifter;
    const V kd = shifted - shifter;
    const B kBits = (B) shifted - (B) splat<V> (shifter);

    const V r = (v - kd * ln2High) - kd * ln2Low;

    // e^r - 1 - r = r^2 (1/2! + r/3! + ... + r^11/13!), the bracket evaluated in pairs (Estrin).
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V r8 = r4 * r4;
    const V p01 = 1.0 / 2.0 + r * (1.0 / 6.0);
    const V p23 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const V p45 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const V p67 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const V p89 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
    const V p1011 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
    const V p03 = p01 + r2 * p23;
    const V p47 = p45 + r2 * p67;
    const V p811 = p89 + r2 * p1011;
    const V bracket = p03 + r4 * p47 + r8 * p811;
    const V expR = 1.0 + (r + r2 * bracket);

    const B scaleBits = (kBits + 1023u) << 52;
    return expR * (V) scaleBits;
}

/** expVector for two and four lanes. */
VIVORAVI_INLINE Double2 expLanes (Double2 x) noexcept { return expVector<Double2, Bits2> (x); }
VIVORAVI_INLINE Double4 expLanes (Double4 x) noexcept { return expVector<Double4, Bits4> (x); }

/** Hyperbolic tangent of every lane (Double2 or Double4) through one exp: 1 - 2 / (e^(2|x|) + 1), with the
    sign of x. Odd, 0 at 0, exactly +-1 from |x| = 20 on, within about 2.3e-16 of the exact value. */
template <typename V>
VIVORAVI_INLINE V tanhLanes (V x) noexcept
{
    const V e = expLanes (2.0 * magnitude (x));
    const V t = 1.0 - 2.0 / (e + 1.0);
    return withSignOf (t, x);
}

/** The same hyperbolic tangent for a single value (the left lane's result, so every caller agrees to the bit).
    The shapers use it for their per-block normalisations too, so that shaper(0) and the even shaper's offset
    cancel exactly. */
inline double tanhOneExp (double x) noexcept
{
    return tanhLanes (splat<Double2> (x))[0];
}

VIVORAVI_INLINE Double2 tanhOneExp (Double2 x) noexcept { return tanhLanes (x); }
VIVORAVI_INLINE Double4 tanhOneExp (Double4 x) noexcept { return tanhLanes (x); }
} // namespace vivoravi
