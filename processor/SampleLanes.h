#pragma once

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace vivoravi
{
/** Two double lanes, used to run the left and right channels through the same filter code at once.
    Each lane operation is the IEEE operation on one double (SSE2, no contraction into fused multiply-adds),
    so a channel run in a lane gives exactly the samples it gives when run on its own as a plain double.

    The filter and stage templates take the sample type V, either double (one channel) or Double2 (a pair);
    the helpers below are overloaded for both. */
typedef double Double2 __attribute__ ((vector_size (16)));

template <typename V>
V splat (double x) noexcept;

template <>
inline double splat<double> (double x) noexcept { return x; }

template <>
inline Double2 splat<Double2> (double x) noexcept { return Double2 { x, x }; }

/** Rounds to the nearest float and back: the signal rounding points between the steps of the chain. */
inline double roundToFloat (double x) noexcept { return (double) static_cast<float> (x); }
inline Double2 roundToFloat (Double2 x) noexcept { return (Double2) _mm_cvtps_pd (_mm_cvtpd_ps ((__m128d) x)); }

inline double magnitude (double x) noexcept { return std::fabs (x); }
inline Double2 magnitude (Double2 x) noexcept { return (Double2) _mm_andnot_pd (_mm_set1_pd (-0.0), (__m128d) x); }

/** a > b ? x : y, lane by lane. */
inline double selectIfGreater (double a, double b, double x, double y) noexcept { return a > b ? x : y; }
inline Double2 selectIfGreater (Double2 a, Double2 b, Double2 x, Double2 y) noexcept
{
    const __m128d greater = _mm_cmpgt_pd ((__m128d) a, (__m128d) b);
    return (Double2) _mm_or_pd (_mm_and_pd (greater, (__m128d) x), _mm_andnot_pd (greater, (__m128d) y));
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
