#pragma once

#include "SampleLanes.h"

#include <cmath>

namespace vivoravi
{
/** c[0] + c[1] x + ... + c[11] x^11 lane by lane, evaluated in pairs (Estrin): (c[0] + c[1] x) + x^2 (c[2] + c[3] x)
    for each four, then the fours with x^4 and x^8. */
template <typename V>
VIVORAVI_INLINE V polynomialOfDegree11 (V x, const double (&c)[12]) noexcept
{
    const V x2 = x * x;
    const V x4 = x2 * x2;
    const V x8 = x4 * x4;
    const V p01 = c[0] + x * c[1];
    const V p23 = c[2] + x * c[3];
    const V p45 = c[4] + x * c[5];
    const V p67 = c[6] + x * c[7];
    const V p89 = c[8] + x * c[9];
    const V p1011 = c[10] + x * c[11];
    const V p03 = p01 + x2 * p23;
    const V p47 = p45 + x2 * p67;
    const V p811 = p89 + x2 * p1011;
    return p03 + x4 * p47 + x8 * p811;
}

/** e^x lane by lane, from plain lane arithmetic and bit operations, within about one unit in the last place
    of the exact value. x = k ln 2 + r with |r| <= ln 2 / 2 (k rounded to nearest through the 1.5 x 2^52 shifter, ln 2 split in
    two so k ln 2 is exact), e^r by its Taylor series to r^13 (truncation below 1e-17), times 2^k built in
    the exponent bits. Arguments are clamped to [-708, 709], the range with normal results: below it the
    result is e^-708 (2e-308) instead of a subnormal or 0, above it e^709 (8e307) instead of infinity.
    A NaN stays NaN. The result does not depend on which lane an argument is in, nor on the vector's width
    (Double2, Double4 or Double8). Always inlined, so that it is compiled for the caller's instruction set. */
template <typename V, typename = IfLaneVector<V>>
VIVORAVI_INLINE V expLanes (V x) noexcept
{
    using B = LaneBits<V>;
    constexpr double log2e = 1.4426950408889634074;
    constexpr double ln2High = 6.93147180369123816490e-01;  // ln 2 rounded to 32 significant bits
    constexpr double ln2Low = 1.90821492927058770002e-10;   // ln 2 - ln2High
    constexpr double shifter = 6755399441055744.0;          // 1.5 x 2^52

    // max (-708, x) and min (709, that), each keeping x where the comparison is unordered, so a NaN passes.
    const V low = splat<V> (-708.0), high = splat<V> (709.0);
    V v = selectWhere (low > x, low, x);
    v = selectWhere (v > high, high, v);

    const V shifted = v * log2e + shifter;
    const V kd = shifted - shifter;
    const B kBits = (B) shifted - (B) splat<V> (shifter);

    const V r = (v - kd * ln2High) - kd * ln2Low;

    // e^r - 1 - r = r^2 (1/2! + r/3! + ... + r^11/13!).
    constexpr double inverseFactorials[12] = { 1.0 / 2.0, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0, 1.0 / 5040.0,
                                               1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0,
                                               1.0 / 479001600.0, 1.0 / 6227020800.0 };
    const V r2 = r * r;
    const V bracket = polynomialOfDegree11<V> (r, inverseFactorials);
    const V expR = 1.0 + (r + r2 * bracket);

    const B scaleBits = (kBits + 1023u) << 52;
    return expR * (V) scaleBits;
}

/** expLanes for one value: the left lane's result, so that a one-lane step agrees with the wide ones to the bit. */
VIVORAVI_INLINE double expLanes (double x) noexcept { return expLanes (splat<Double2> (x))[0]; }

/** log10 x lane by lane, from plain lane arithmetic and bit operations, within about two thirds of a unit in the
    last place of the exact value for positive normal x (0.65 at most over every float from FLT_MIN to 1e3).
    x = 2^k m with m in [sqrt(1/2), sqrt(2)), both read from the bits; ln m = 2 atanh s with s = (m - 1) / (m + 1)
    (|s| < 0.1716), its series to s^23 (truncation below 1e-19) arranged as f - f^2/2 + s (f^2/2 + R) with
    f = m - 1, so that f enters exactly; then log10 x = k log10 2 + ln m log10 e, with log10 2, log10 e and ln m
    each split in a high and a low part so that the large products are exact and their sum's rounding is kept.
    Zero, negative and subnormal x (below 2^-1022) give log10 2^-1022 (about -307.65) instead of -infinity or a
    NaN; +infinity gives log10 of the largest double (about 308.25); a NaN stays NaN. The result does not depend
    on which lane an argument is in, nor on the vector's width (Double2, Double4 or Double8). Always inlined, so
    that it is compiled for the caller's instruction set. */
template <typename V, typename = IfLaneVector<V>>
VIVORAVI_INLINE V log10Lanes (V x) noexcept
{
    using B = LaneBits<V>;
    constexpr double smallestNormal = 2.2250738585072014e-308;      // 2^-1022
    constexpr double largestFinite = 1.7976931348623157e308;
    constexpr std::uint64_t sqrtHalfBits = 0x3fe6a09e667f3bcdull;   // sqrt(1/2)
    constexpr std::uint64_t exponentField = 0xfff0000000000000ull;  // sign and exponent bits
    constexpr double log10eHigh = 4.34294481878168880939483642578e-01; // log10 e rounded to 32 significant bits
    constexpr double log10eLow = 2.5082946711645275e-11;               // log10 e - log10eHigh
    constexpr double log10TwoHigh = 3.01029995549470186233520508e-01; // log10 2 rounded to 32 significant bits
    constexpr double log10TwoLow = 1.1451100898021838e-10;            // log10 2 - log10TwoHigh

    // max (smallestNormal, x) and min (largestFinite, that), each keeping x where the comparison is unordered.
    const V lowest = splat<V> (smallestNormal), highest = splat<V> (largestFinite);
    V v = selectWhere (lowest > x, lowest, x);
    v = selectWhere (v > highest, highest, v);

    // Taking sqrt(1/2)'s bits off puts the exponent of x / sqrt(1/2), rounded down, in the top 12 bits
    // (two's complement, k in [-1022, 1024]); the same bits taken off x leave m in [sqrt(1/2), sqrt(2)).
    const B bits = (B) v;
    const B offset = bits - sqrtHalfBits;
    const V m = (V) (bits - (offset & exponentField));

    // k as a double: its 12 bits with the sign bit flipped are k + 2048, placed in the mantissa of 2^52.
    const B biasedK = (offset >> 52) ^ 0x800u;
    const V k = (V) (biasedK | 0x4330000000000000ull) - 4503599627372544.0; // 2^52's bits; 2^52 + 2048

    // ln m = f - f^2/2 + s (f^2/2 + R), R = 2 (z/3 + z^2/5 + ... + z^11/23) with z = s^2.
    constexpr double atanhSeries[12] = { 2.0 / 3.0, 2.0 / 5.0, 2.0 / 7.0, 2.0 / 9.0, 2.0 / 11.0, 2.0 / 13.0,
                                         2.0 / 15.0, 2.0 / 17.0, 2.0 / 19.0, 2.0 / 21.0, 2.0 / 23.0, 0.0 };
    const V f = m - 1.0;
    const V s = f / (2.0 + f);
    const V z = s * s;
    const V r = z * polynomialOfDegree11<V> (z, atanhSeries);
    const V halfSquare = 0.5 * f * f;

    // ln m = high + low, high being f - f^2/2 cut to 21 significant bits, so that high times the 32-bit high part
    // of log10 e is exact and f - high (within a factor of two of f) is too.
    const V high = (V) ((B) (f - halfSquare) & 0xffffffff00000000ull);
    const V low = ((f - high) - halfSquare) + s * (halfSquare + r);

    // k log10 2 + (high + low) log10 e, the exact products added first, their rounding error carried in the
    // low sum (|k log10TwoHigh| >= 0.30 is larger than |high log10eHigh| <= 0.16 unless k is 0).
    const V kPart = k * log10TwoHigh;
    const V highPart = high * log10eHigh;
    const V sum = kPart + highPart;
    const V lowPart = ((kPart - sum) + highPart) + (k * log10TwoLow + ((low + high) * log10eLow + low * log10eHigh));
    const V result = sum + lowPart;

    const B ordered = (B) (v == v); // all ones except for a NaN
    return (V) ((ordered & (B) result) | (~ordered & (B) v));
}

/** log10Lanes for one value: the left lane's result, as for expLanes. */
VIVORAVI_INLINE double log10Lanes (double x) noexcept { return log10Lanes (splat<Double2> (x))[0]; }

/** Hyperbolic tangent of every lane (Double2, Double4 or Double8) through one exp: 1 - 2 / (e^(2|x|) + 1), with the
    sign of x. Odd, 0 at 0, exactly +-1 from |x| = 20 on, within about 2.3e-16 of the exact value. */
template <typename V, typename = IfLaneVector<V>>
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

template <typename V, typename = IfLaneVector<V>>
VIVORAVI_INLINE V tanhOneExp (V x) noexcept
{
    return tanhLanes (x);
}
} // namespace vivoravi
