#pragma once

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi" // four-lane helpers are always inlined; no call between units passes one
#endif

#include "VectorCode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace vivoravi
{
/** Lanes of doubles, used to run several channels (or several samples) through the same step at once.
    Each lane operation is the IEEE operation on one double (compiler vector extensions, no contraction into
    fused multiply-adds), so a value run in a lane gives exactly the result it gives when run on its own as a
    plain double, whatever the lane and the width. The same code compiles to SSE2, AVX2 or AVX-512 on x86-64 and
    to NEON on AArch64.

    Every stage's step is one template over its sample type V: double (one channel), Double2 (the two channels
    of a pair) or Double4 (two pairs, or two filters of a pair); the helpers below are overloaded for all three,
    and those of the level pass also for Double8 (four pairs, in the AVX-512 code).
    On x86-64 the float roundings of two and four lanes are written with SSE2 conversions (the baseline of
    every x86-64 CPU, so the portable code has them too): the generic conversion of GCC 12 takes a detour through
    a four-lane register or through memory. Constants enter a step as plain doubles, which the vector operations
    broadcast by copying (never by adding to a zero vector, which would turn -0.0 into +0.0). */
typedef double Double2 __attribute__ ((vector_size (16)));
typedef double Double4 __attribute__ ((vector_size (32)));
/** Eight lanes, for the level pass where the CPU has AVX-512 (four sample pairs at once). */
typedef double Double8 __attribute__ ((vector_size (64)));

/** The bit patterns of a Double2 / Double4, and the lane masks (all ones or all zeros) their comparisons give. */
typedef std::uint64_t Bits2 __attribute__ ((vector_size (16)));
typedef std::uint64_t Bits4 __attribute__ ((vector_size (32)));
typedef std::uint64_t Bits8 __attribute__ ((vector_size (64)));

/** Float lanes: the float rounding of two or four double lanes, and the oversampler's four channels. */
typedef float Float2 __attribute__ ((vector_size (8)));
typedef float Float4 __attribute__ ((vector_size (16)));

/** Reinterprets the bits of one vector as another of the same size. */
template <typename To, typename From>
VIVORAVI_INLINE To bitCast (From from) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To to;
    std::memcpy (&to, &from, sizeof (To));
    return to;
}

template <typename V>
V splat (double x) noexcept;

template <>
VIVORAVI_INLINE double splat<double> (double x) noexcept { return x; }

template <>
VIVORAVI_INLINE Double2 splat<Double2> (double x) noexcept { return Double2 { x, x }; }

template <>
VIVORAVI_INLINE Double4 splat<Double4> (double x) noexcept { return Double4 { x, x, x, x }; }

template <>
VIVORAVI_INLINE Double8 splat<Double8> (double x) noexcept { return Double8 { x, x, x, x, x, x, x, x }; }

/** Rounds to the nearest float and back: the signal rounding points between the steps of the chain. */
VIVORAVI_INLINE double roundToFloat (double x) noexcept { return (double) static_cast<float> (x); }
VIVORAVI_INLINE Double2 roundToFloat (Double2 x) noexcept
{
#if defined(__SSE2__)
    // The same two conversions in 128-bit registers (the generic form goes through a four-lane conversion).
    return _mm_cvtps_pd (_mm_cvtpd_ps (x));
#else
    return __builtin_convertvector (__builtin_convertvector (x, Float2), Double2);
#endif
}
VIVORAVI_INLINE Double4 roundToFloat (Double4 x) noexcept
{
#if defined(__SSE2__)
    // Widened one half at a time in 128-bit registers: the generic widening takes the high half through memory.
    const Float4 f = __builtin_convertvector (x, Float4);
    const Double2 low = _mm_cvtps_pd (f), high = _mm_cvtps_pd (_mm_movehl_ps (f, f));
    return Double4 { low[0], low[1], high[0], high[1] };
#else
    return __builtin_convertvector (__builtin_convertvector (x, Float4), Double4);
#endif
}

/** The sign bit of every lane, and everything but it. */
constexpr std::uint64_t signBit = 0x8000000000000000ull;

VIVORAVI_INLINE double magnitude (double x) noexcept { return std::fabs (x); }
VIVORAVI_INLINE Double2 magnitude (Double2 x) noexcept { return bitCast<Double2> (bitCast<Bits2> (x) & ~signBit); }
VIVORAVI_INLINE Double4 magnitude (Double4 x) noexcept { return bitCast<Double4> (bitCast<Bits4> (x) & ~signBit); }
VIVORAVI_INLINE Double8 magnitude (Double8 x) noexcept { return bitCast<Double8> (bitCast<Bits8> (x) & ~signBit); }

/** x with the sign bit of s added (x's own sign bit clear): the sign of an odd function's argument. */
VIVORAVI_INLINE double withSignOf (double x, double s) noexcept
{
    return bitCast<double> (bitCast<std::uint64_t> (x) | (bitCast<std::uint64_t> (s) & signBit));
}
VIVORAVI_INLINE Double2 withSignOf (Double2 x, Double2 s) noexcept
{
    return bitCast<Double2> (bitCast<Bits2> (x) | (bitCast<Bits2> (s) & signBit));
}
VIVORAVI_INLINE Double4 withSignOf (Double4 x, Double4 s) noexcept
{
    return bitCast<Double4> (bitCast<Bits4> (x) | (bitCast<Bits4> (s) & signBit));
}

/** mask ? x : y, lane by lane, for a lane mask from a comparison (all ones or all zeros). */
VIVORAVI_INLINE Double2 selectBits (Bits2 mask, Double2 x, Double2 y) noexcept
{
    return bitCast<Double2> ((mask & bitCast<Bits2> (x)) | (~mask & bitCast<Bits2> (y)));
}
VIVORAVI_INLINE Double4 selectBits (Bits4 mask, Double4 x, Double4 y) noexcept
{
    return bitCast<Double4> ((mask & bitCast<Bits4> (x)) | (~mask & bitCast<Bits4> (y)));
}

VIVORAVI_INLINE Double8 selectBits (Bits8 mask, Double8 x, Double8 y) noexcept
{
    return bitCast<Double8> ((mask & bitCast<Bits8> (x)) | (~mask & bitCast<Bits8> (y)));
}

/** What a comparison of two lane vectors gives: all ones or all zeros in each lane. */
typedef decltype (Double2 {} > Double2 {}) Mask2;
typedef decltype (Double4 {} > Double4 {}) Mask4;
typedef decltype (Double8 {} > Double8 {}) Mask8;

/** mask ? x : y lane by lane, for the result of a lane comparison (a bool for a plain double), so that a formula
    with choices is written once for every lane type. */
VIVORAVI_INLINE double selectWhere (bool mask, double x, double y) noexcept { return mask ? x : y; }
VIVORAVI_INLINE Double2 selectWhere (Mask2 mask, Double2 x, Double2 y) noexcept { return selectBits (bitCast<Bits2> (mask), x, y); }
VIVORAVI_INLINE Double4 selectWhere (Mask4 mask, Double4 x, Double4 y) noexcept { return selectBits (bitCast<Bits4> (mask), x, y); }
VIVORAVI_INLINE Double8 selectWhere (Mask8 mask, Double8 x, Double8 y) noexcept { return selectBits (bitCast<Bits8> (mask), x, y); }

/** a > b ? x : y, lane by lane; an unordered comparison (a NaN in a or b) picks y, as the scalar form does. */
VIVORAVI_INLINE double selectIfGreater (double a, double b, double x, double y) noexcept { return a > b ? x : y; }
VIVORAVI_INLINE Double2 selectIfGreater (Double2 a, Double2 b, Double2 x, Double2 y) noexcept
{
    return selectBits (bitCast<Bits2> (a > b), x, y);
}
VIVORAVI_INLINE Double4 selectIfGreater (Double4 a, Double4 b, Double4 x, Double4 y) noexcept
{
    return selectBits (bitCast<Bits4> (a > b), x, y);
}

VIVORAVI_INLINE Double8 selectIfGreater (Double8 a, Double8 b, Double8 x, Double8 y) noexcept
{
    return selectBits (bitCast<Bits8> (a > b), x, y);
}

/** std::max (a, b) lane by lane, with its choice for equal or unordered values. */
VIVORAVI_INLINE double maxOf (double a, double b) noexcept { return std::max (a, b); }
VIVORAVI_INLINE Double2 maxOf (Double2 a, Double2 b) noexcept { return selectIfGreater (b, a, b, a); }
VIVORAVI_INLINE Double4 maxOf (Double4 a, Double4 b) noexcept { return selectIfGreater (b, a, b, a); }
VIVORAVI_INLINE Double8 maxOf (Double8 a, Double8 b) noexcept { return selectIfGreater (b, a, b, a); }

/** The number of lanes of a lane vector (Double2 to Double8, or a comparison's mask of one). */
template <typename V>
constexpr int lanesIn = (int) (sizeof (V) / sizeof (double));

/** For the helpers written once for every lane vector: a plain value (a double, or a bool or int from a scalar
    comparison) takes the scalar overload. */
template <typename V>
using IfLaneVector = std::enable_if_t<! std::is_arithmetic_v<V>>;

/** Raises value to the largest lane of lanes, lane by lane from the lowest (as a running maximum would). */
VIVORAVI_INLINE void raiseToLargestLane (double& value, double lanes) noexcept
{
    if (lanes > value)
        value = lanes;
}

template <typename V, typename = IfLaneVector<V>>
VIVORAVI_INLINE void raiseToLargestLane (double& value, V lanes) noexcept
{
    for (int i = 0; i < lanesIn<V>; ++i)
        raiseToLargestLane (value, lanes[i]);
}

/** Two values of one lane type side by side in the lanes of the type twice as wide: Wide<double> is a Double2,
    Wide<Double2> a Double4 (the first value in the low half). Filters that share an input run this way in one
    step; each lane still does exactly the operations of the narrow step. */
template <typename V>
struct WideLanes;

template <>
struct WideLanes<double>
{
    using type = Double2;
};

template <>
struct WideLanes<Double2>
{
    using type = Double4;
};

template <typename V>
using Wide = typename WideLanes<V>::type;

VIVORAVI_INLINE Double2 join (double low, double high) noexcept { return Double2 { low, high }; }
VIVORAVI_INLINE Double4 join (Double2 low, Double2 high) noexcept { return Double4 { low[0], low[1], high[0], high[1] }; }
VIVORAVI_INLINE double lowHalf (Double2 v) noexcept { return v[0]; }
VIVORAVI_INLINE double highHalf (Double2 v) noexcept { return v[1]; }
VIVORAVI_INLINE Double2 lowHalf (Double4 v) noexcept { return __builtin_shufflevector (v, v, 0, 1); }
VIVORAVI_INLINE Double2 highHalf (Double4 v) noexcept { return __builtin_shufflevector (v, v, 2, 3); }
VIVORAVI_INLINE Double8 join (Double4 low, Double4 high) noexcept
{
    return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
VIVORAVI_INLINE Double4 lowHalf (Double8 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
VIVORAVI_INLINE Double4 highHalf (Double8 v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }

/** The lane type of one half of a wide one: Narrow<Double2> is double, Narrow<Double4> a Double2. */
template <typename W>
using Narrow = decltype (lowHalf (W {}));

/** True when no lane of a comparison's mask is set, or when every lane is. */
VIVORAVI_INLINE bool noLane (bool mask) noexcept { return ! mask; }
VIVORAVI_INLINE bool everyLane (bool mask) noexcept { return mask; }

template <typename Mask, typename = IfLaneVector<Mask>>
VIVORAVI_INLINE bool noLane (Mask mask) noexcept
{
    auto any = mask[0];
    for (int i = 1; i < lanesIn<Mask>; ++i)
        any |= mask[i];
    return any == 0;
}

template <typename Mask, typename = IfLaneVector<Mask>>
VIVORAVI_INLINE bool everyLane (Mask mask) noexcept
{
    auto all = mask[0];
    for (int i = 1; i < lanesIn<Mask>; ++i)
        all &= mask[i];
    return all != 0;
}

/** Two sample pairs of a stereo block in four lanes (left j, right j, left j + 1, right j + 1), and back. */
VIVORAVI_INLINE Double4 loadPairs (const float* left, const float* right, int j) noexcept
{
    return Double4 { left[j], right[j], left[j + 1], right[j + 1] };
}

VIVORAVI_INLINE void storePairs (Double4 v, float* left, float* right, int j) noexcept
{
    left[j] = static_cast<float> (v[0]);
    right[j] = static_cast<float> (v[1]);
    left[j + 1] = static_cast<float> (v[2]);
    right[j + 1] = static_cast<float> (v[3]);
}

/** One sample pair in two lanes, and back. */
VIVORAVI_INLINE Double2 loadPair (const float* left, const float* right, int j) noexcept
{
    return Double2 { left[j], right[j] };
}

VIVORAVI_INLINE void storePair (Double2 v, float* left, float* right, int j) noexcept
{
    left[j] = static_cast<float> (v[0]);
    right[j] = static_cast<float> (v[1]);
}

/** Runs step (an always-inlined template over the lane type) over the n pairs of a stereo block in place: two
    pairs at a time in four lanes, and an odd last pair in two, so every pair gets the same step. */
template <typename Step>
VIVORAVI_INLINE void forEachPairInPlace (float* left, float* right, int n, Step&& step) noexcept
{
    int j = 0;
    for (; j + 1 < n; j += 2)
        storePairs (step (loadPairs (left, right, j)), left, right, j);
    for (; j < n; ++j)
        storePair (step (loadPair (left, right, j)), left, right, j);
}
} // namespace vivoravi
