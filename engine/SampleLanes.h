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

/** The bit patterns of a Double2 / Double4 / Double8, and the lane masks (all ones or all zeros) their
    comparisons give. */
typedef std::uint64_t Bits2 __attribute__ ((vector_size (16)));
typedef std::uint64_t Bits4 __attribute__ ((vector_size (32)));
typedef std::uint64_t Bits8 __attribute__ ((vector_size (64)));

/** Float lanes: the float rounding of two, four or eight double lanes, and the oversampler's four channels (its
    eight-lane way up, two chains side by side). */
typedef float Float2 __attribute__ ((vector_size (8)));
typedef float Float4 __attribute__ ((vector_size (16)));
typedef float Float8 __attribute__ ((vector_size (32)));

/** What a lane vector of doubles is made of: its bits as unsigned 64-bit lanes, and its lanes rounded to float. */
template <typename V>
struct LaneTraits;

template <>
struct LaneTraits<Double2>
{
    using Bits = Bits2;
    using Floats = Float2;
};

template <>
struct LaneTraits<Double4>
{
    using Bits = Bits4;
    using Floats = Float4;
};

template <>
struct LaneTraits<Double8>
{
    using Bits = Bits8;
    using Floats = Float8;
};

template <typename V>
using LaneBits = typename LaneTraits<V>::Bits;

/** The number of lanes of a lane vector (Double2 to Double8, or a comparison's mask of one). */
template <typename V>
constexpr int lanesIn = (int) (sizeof (V) / sizeof (double));

/** For the helpers written once for every lane vector: a plain value (a double, or a bool or int from a scalar
    comparison) takes the scalar overload. */
template <typename V>
using IfLaneVector = std::enable_if_t<! std::is_arithmetic_v<V>>;

/** Reinterprets the bits of one vector as another of the same size. */
template <typename To, typename From>
VIVORAVI_INLINE To bitCast (From from) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To to;
    std::memcpy (&to, &from, sizeof (To));
    return to;
}

/** x in every lane of V (a plain double for V = double), copied lane by lane: never added to a zero vector, which
    would turn -0.0 into +0.0. */
template <typename V>
VIVORAVI_INLINE V splat (double x) noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
    {
        return x;
    }
    else
    {
        V v {};
        for (int i = 0; i < lanesIn<V>; ++i)
            v[i] = x;
        return v;
    }
}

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
VIVORAVI_INLINE Double8 roundToFloat (Double8 x) noexcept
{
    return __builtin_convertvector (__builtin_convertvector (x, Float8), Double8);
}

/** The sign bit of every lane, and everything but it. */
constexpr std::uint64_t signBit = 0x8000000000000000ull;

/** |x| lane by lane, by clearing the sign bit. */
VIVORAVI_INLINE double magnitude (double x) noexcept { return std::fabs (x); }

template <typename V, typename = IfLaneVector<V>>
VIVORAVI_INLINE V magnitude (V x) noexcept
{
    return bitCast<V> (bitCast<LaneBits<V>> (x) & ~signBit);
}

/** x with the sign bit of s added (x's own sign bit clear): the sign of an odd function's argument. */
VIVORAVI_INLINE double withSignOf (double x, double s) noexcept
{
    return bitCast<double> (bitCast<std::uint64_t> (x) | (bitCast<std::uint64_t> (s) & signBit));
}

template <typename V, typename = IfLaneVector<V>>
VIVORAVI_INLINE V withSignOf (V x, V s) noexcept
{
    using B = LaneBits<V>;
    return bitCast<V> (bitCast<B> (x) | (bitCast<B> (s) & signBit));
}

/** What a comparison of two lane vectors gives: all ones or all zeros in each lane. */
typedef decltype (Double2 {} > Double2 {}) Mask2;
typedef decltype (Double4 {} > Double4 {}) Mask4;
typedef decltype (Double8 {} > Double8 {}) Mask8;

/** mask ? x : y lane by lane, for the result of a lane comparison (a bool for a plain double), so that a formula
    with choices is written once for every lane type. An unordered comparison (a NaN) is false, as in the scalar
    form. */
VIVORAVI_INLINE double selectWhere (bool mask, double x, double y) noexcept { return mask ? x : y; }

template <typename Mask, typename V, typename = IfLaneVector<V>>
VIVORAVI_INLINE V selectWhere (Mask mask, V x, V y) noexcept
{
    using B = LaneBits<V>;
    const B m = bitCast<B> (mask);
    return bitCast<V> ((m & bitCast<B> (x)) | (~m & bitCast<B> (y)));
}

/** std::max (a, b) lane by lane, with its choice for equal or unordered values. */
VIVORAVI_INLINE double maxOf (double a, double b) noexcept { return std::max (a, b); }

template <typename V, typename = IfLaneVector<V>>
VIVORAVI_INLINE V maxOf (V a, V b) noexcept
{
    return selectWhere (b > a, b, a);
}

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

/** Sample pairs of a stereo block in lanes: one pair (left j, right j) in a Double2, two (left j, right j,
    left j + 1, right j + 1) in a Double4; and back. */
template <typename W>
VIVORAVI_INLINE W loadPairs (const float* left, const float* right, int j) noexcept
{
    if constexpr (lanesIn<W> == 4)
        return Double4 { left[j], right[j], left[j + 1], right[j + 1] };
    else
        return Double2 { left[j], right[j] };
}

template <typename W>
VIVORAVI_INLINE void storePairs (W v, float* left, float* right, int j) noexcept
{
    for (int k = 0; k < lanesIn<W>; k += 2)
    {
        left[j + k / 2] = static_cast<float> (v[k]);
        right[j + k / 2] = static_cast<float> (v[k + 1]);
    }
}

/** The loop of every stateless pass over the n items of a block (sample pairs, or oversampled frames): two items
    at a time in four lanes while two are left, then an odd last one in two, so every item gets the same step.
    step (j, lanes) does item j, and j + 1 too when lanes (a zero vector that only names the lane type) is a
    Double4. */
template <typename Step>
VIVORAVI_INLINE void forEachPair (int n, Step&& step) noexcept
{
    int j = 0;
    for (; j + 1 < n; j += 2)
        step (j, Double4 {});
    for (; j < n; ++j)
        step (j, Double2 {});
}

/** Runs step (an always-inlined template over the lane type) over the n pairs of a stereo block in place. */
template <typename Step>
VIVORAVI_INLINE void forEachPairInPlace (float* left, float* right, int n, Step&& step) noexcept
{
    forEachPair (n, [&] (int j, auto lanes) VIVORAVI_INLINE_LAMBDA {
        using W = decltype (lanes);
        storePairs (step (loadPairs<W> (left, right, j)), left, right, j);
    });
}
} // namespace vivoravi
