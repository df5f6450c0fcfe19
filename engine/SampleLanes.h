#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vivoravi
{
/** Two double lanes, used to run the left and right channels through the same filter code at once.
    Each lane operation is the IEEE operation on one double (compiler vector extensions, no contraction into
    fused multiply-adds), so a channel run in a lane gives exactly the samples it gives when run on its own as a
    plain double. The same code compiles to SSE2 on x86-64 and to NEON on AArch64.

    The filter and stage templates take the sample type V, either double (one channel) or Double2 (a pair);
    the helpers below are overloaded for both. */
typedef double Double2 __attribute__ ((vector_size (16)));

/** The bit patterns of a Double2, and the lane masks (all ones or all zeros) its comparisons give. */
typedef std::uint64_t Bits2 __attribute__ ((vector_size (16)));
typedef float Float2 __attribute__ ((vector_size (8)));

/** Reinterprets the bits of one two-lane vector as another of the same size. */
template <typename To, typename From>
inline To bitCast (From from) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To to;
    std::memcpy (&to, &from, sizeof (To));
    return to;
}

template <typename V>
V splat (double x) noexcept;

template <>
inline double splat<double> (double x) noexcept { return x; }

template <>
inline Double2 splat<Double2> (double x) noexcept { return Double2 { x, x }; }

/** Rounds to the nearest float and back: the signal rounding points between the steps of the chain. */
inline double roundToFloat (double x) noexcept { return (double) static_cast<float> (x); }
inline Double2 roundToFloat (Double2 x) noexcept
{
    return __builtin_convertvector (__builtin_convertvector (x, Float2), Double2);
}

/** The sign bit of every lane, and everything but it. */
constexpr std::uint64_t signBit = 0x8000000000000000ull;

inline double magnitude (double x) noexcept { return std::fabs (x); }
inline Double2 magnitude (Double2 x) noexcept
{
    return bitCast<Double2> (bitCast<Bits2> (x) & ~signBit);
}

/** mask ? x : y, lane by lane, for a lane mask from a comparison (all ones or all zeros). */
inline Double2 selectBits (Bits2 mask, Double2 x, Double2 y) noexcept
{
    return bitCast<Double2> ((mask & bitCast<Bits2> (x)) | (~mask & bitCast<Bits2> (y)));
}

/** a > b ? x : y, lane by lane; an unordered comparison (a NaN in a or b) picks y, as the scalar form does. */
inline double selectIfGreater (double a, double b, double x, double y) noexcept { return a > b ? x : y; }
inline Double2 selectIfGreater (Double2 a, Double2 b, Double2 x, Double2 y) noexcept
{
    return selectBits (bitCast<Bits2> (a > b), x, y);
}

/** std::max (a, b) lane by lane, with its choice for equal or unordered values. */
inline double maxOf (double a, double b) noexcept { return std::max (a, b); }
inline Double2 maxOf (Double2 a, Double2 b) noexcept { return selectIfGreater (b, a, b, a); }

/** Applies a scalar function to every lane, left lane first. */
template <typename Function>
double perLane (double v, Function&& f) noexcept { return f (v); }

template <typename Function>
Double2 perLane (Double2 v, Function&& f) noexcept
{
    const double left = f (v[0]);
    const double right = f (v[1]);
    return Double2 { left, right };
}
} // namespace vivoravi
