#include <gtest/gtest.h>
#include "FastMath.h"
#include "MidHighSection.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

using namespace vivoravi;

namespace
{
/** The distance from |reference| to the next double up: one unit in the last place of the reference. */
double ulpOf (double reference)
{
    const double a = std::abs (reference);
    return std::nextafter (a, std::numeric_limits<double>::infinity()) - a;
}

/** The largest error seen, in units of the reference's last place, and where. */
struct WorstError
{
    double ulp = 0.0, at = 0.0;

    void add (double value, long double reference, double x)
    {
        const double e = (double) (std::abs (value - reference) / ulpOf ((double) reference));
        if (! (e <= ulp)) // a NaN counts as the worst
        {
            ulp = e;
            at = x;
        }
    }
};

float floatFromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

std::uint32_t bitsOfFloat (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

/** f over the arguments xs (a multiple of four), four lanes at a time; every argument is also run through the
    two-lane form in both lanes, and every result must be the same bits whatever the lane and the width. */
template <typename Four, typename Two>
std::vector<double> runInLanes (const std::vector<double>& xs, Four four, Two two)
{
    std::vector<double> out (xs.size());
    for (size_t i = 0; i + 4 <= xs.size(); i += 4)
    {
        const Double4 wide = four (Double4 { xs[i], xs[i + 1], xs[i + 2], xs[i + 3] });
        const Double4 turned = four (Double4 { xs[i + 3], xs[i + 2], xs[i + 1], xs[i] });
        const Double2 low = two (Double2 { xs[i], xs[i + 1] }), lowSwapped = two (Double2 { xs[i + 1], xs[i] });
        const Double2 high = two (Double2 { xs[i + 2], xs[i + 3] });
        for (int lane = 0; lane < 4; ++lane)
        {
            const double a = wide[lane], b = turned[3 - lane], c = lane < 2 ? low[lane] : high[lane - 2];
            EXPECT_TRUE (std::memcmp (&a, &b, sizeof a) == 0 && std::memcmp (&a, &c, sizeof a) == 0) << xs[i + (size_t) lane];
            out[i + (size_t) lane] = a;
        }
        EXPECT_TRUE (std::memcmp (&lowSwapped[1], &low[0], sizeof (double)) == 0) << xs[i];
        if (::testing::Test::HasFailure())
            break;
    }
    return out;
}

/** Pads xs with copies of its last argument to a multiple of four. */
void padToFour (std::vector<double>& xs)
{
    while (xs.size() % 4 != 0)
        xs.push_back (xs.back());
}
} // namespace

TEST (LaneMaths, Log10IsWithinAboutOneUlpOverTheDetectorLevels)
{
    // Every 2^12th float from the smallest normal float up to 1e3 (the detector levels the engine takes the
    // logarithm of), the ends of that range, the float subnormals' ends, exact decades and the largest float.
    std::vector<double> xs;
    const std::uint32_t top = bitsOfFloat (1.0e3f);
    for (std::uint32_t b = bitsOfFloat (FLT_MIN); b < top; b += 1u << 12)
        xs.push_back (floatFromBits (b));
    for (double x : { (double) FLT_MIN, (double) std::nextafter (FLT_MIN, 1.0f), 1.0e3, (double) std::nextafter (1.0e3f, 0.0f),
                      (double) FLT_MIN / 2.0, (double) std::numeric_limits<float>::denorm_min(), (double) FLT_MAX, 0.5, 1.0, 2.0 })
        xs.push_back (x);
    for (int n = -30; n <= 22; ++n)
        xs.push_back (std::pow (10.0, n));
    padToFour (xs);

    const auto ys = runInLanes (xs, [] (Double4 x) { return log10Lanes (x); }, [] (Double2 x) { return log10Lanes (x); });
    WorstError againstLibrary, againstLong;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        againstLibrary.add (ys[i], std::log10 (xs[i]), xs[i]);
        // The long-double logarithm, where it is wider than double, stands in for the exact value.
        if (std::numeric_limits<long double>::digits > std::numeric_limits<double>::digits)
            againstLong.add (ys[i], std::log10 ((long double) xs[i]), xs[i]);
    }
    std::printf ("[ measured ] log10Lanes over %zu levels in [FLT_MIN, 1e3]: worst %.3f ulp against std::log10 (at %.9g), "
                 "%.3f ulp against the long-double log10 (at %.9g)\n",
                 xs.size(), againstLibrary.ulp, againstLibrary.at, againstLong.ulp, againstLong.at);
    EXPECT_LE (againstLibrary.ulp, 2.5); // the C library's own log10 is up to about 1.6 ulp from the exact value
    EXPECT_LE (againstLong.ulp, 0.75); // 0.645 over every float of the range

    // Decades are exact, and 1 gives +0.
    for (int n = 0; n <= 22; ++n)
        EXPECT_EQ (log10Lanes (splat<Double2> (std::pow (10.0, n)))[0], (double) n) << n;
    const double zero = log10Lanes (splat<Double2> (1.0))[0];
    EXPECT_TRUE (zero == 0.0 && ! std::signbit (zero));
}

TEST (LaneMaths, Log10IsMonotonicAndDefinedOutsideThePositiveNormals)
{
    // Non-decreasing from float to float over the detector range (the weight curves' 0 and 1 thresholds are
    // searched for on that assumption), checked on every 61st float.
    double previous = -std::numeric_limits<double>::infinity();
    for (std::uint32_t b = bitsOfFloat (FLT_MIN); b < bitsOfFloat (1.0e3f); b += 61)
    {
        const float e = floatFromBits (b);
        const Double2 y = log10Lanes (Double2 { (double) e, (double) std::nextafter (e, 1.0e4f) });
        ASSERT_LE (previous, y[0]) << e;
        ASSERT_LE (y[0], y[1]) << e;
        previous = y[1];
    }

    // Zero, negatives and double subnormals give log10 of the smallest normal double; +infinity gives log10 of
    // the largest double; a NaN stays NaN.
    const double inf = std::numeric_limits<double>::infinity();
    const double smallest = std::log10 (std::numeric_limits<double>::min());
    const Double4 low = log10Lanes (Double4 { 0.0, -0.0, -1.0, -inf });
    const Double4 edges = log10Lanes (Double4 { std::numeric_limits<double>::denorm_min(), inf, std::nan (""),
                                                std::numeric_limits<double>::min() });
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ (low[lane], smallest) << lane;
    EXPECT_EQ (edges[0], smallest);
    EXPECT_EQ (edges[1], std::log10 (std::numeric_limits<double>::max()));
    EXPECT_TRUE (std::isnan (edges[2]));
    EXPECT_EQ (edges[3], smallest);
}

TEST (LaneMaths, ExpIsWithinAboutOneUlpOverTheCompressorGains)
{
    // The bass compressor's gain e^(changeDb x ln 10 / 20) for gain changes from -100 dB (below it the gain is
    // 0) to +20 dB, every 1/10000 dB and the ends.
    std::vector<double> xs;
    for (int i = -1000000; i <= 200000; ++i)
        xs.push_back (i * 1.0e-4 * decibelsToNeperScale);
    padToFour (xs);

    const auto ys = runInLanes (xs, [] (Double4 x) { return expLanes (x); }, [] (Double2 x) { return expLanes (x); });
    WorstError againstLibrary;
    for (size_t i = 0; i < xs.size(); ++i)
        againstLibrary.add (ys[i], std::exp (xs[i]), xs[i]);
    std::printf ("[ measured ] expLanes over %zu arguments in [-100, 20] dB x ln10/20: worst %.3f ulp against std::exp "
                 "(at %.9g)\n", xs.size(), againstLibrary.ulp, againstLibrary.at);
    EXPECT_LE (againstLibrary.ulp, 1.5);
    EXPECT_EQ (expLanes (splat<Double2> (0.0))[0], 1.0);
}

TEST (LaneMaths, TanhIsWithinAFewUlpOverTheShapersArguments)
{
    // The tube, saturation and output shapers' arguments: |x| up to 30, every 1e-5 and the ends. The form
    // 1 - 2 / (e^2|x| + 1) loses relative accuracy as tanh x goes to 0 (its error stays below about 2.3e-16
    // absolute), so below |x| = 0.55 (tanh 0.5) the error is stated absolutely.
    std::vector<double> xs;
    for (int i = -3000000; i <= 3000000; ++i)
        xs.push_back (i * 1.0e-5);
    for (double x : { 1.0e-300, 1.0e-9, 1.0e-3, 30.0, -30.0, 20.0, std::nextafter (20.0, 0.0) })
        xs.push_back (x);
    padToFour (xs);

    const auto ys = runInLanes (xs, [] (Double4 x) { return tanhLanes (x); }, [] (Double2 x) { return tanhLanes (x); });
    WorstError large;
    double worstAbsolute = 0.0, worstAbsoluteAt = 0.0;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        const double reference = std::tanh (xs[i]);
        if (std::abs (xs[i]) >= 0.55)
            large.add (ys[i], reference, xs[i]);
        if (! (std::abs (ys[i] - reference) <= worstAbsolute))
        {
            worstAbsolute = std::abs (ys[i] - reference);
            worstAbsoluteAt = xs[i];
        }
        ASSERT_EQ (tanhOneExp (-xs[i]), -ys[i]) << xs[i];
    }
    std::printf ("[ measured ] tanhLanes over %zu arguments in [-30, 30]: worst %.3f ulp against std::tanh for |x| >= 0.55 "
                 "(at %.9g), worst absolute error %.3g (at %.9g)\n",
                 xs.size(), large.ulp, large.at, worstAbsolute, worstAbsoluteAt);
    EXPECT_LE (large.ulp, 2.5);
    EXPECT_LE (worstAbsolute, 2.5e-16);
}

TEST (LaneMaths, LevelWeightsStayWithinTheirRoundingOfTheLibraryFormula)
{
    // Every float level strictly between a weight curve's zeroUpTo and oneFrom (where the weight is worked out
    // rather than taken as exactly 0 or 1), weighted by the curve's lane form as the engine runs it, against the
    // written formula with the C library's log10.
    const MidHighSection m;
    double worst = 0.0;
    for (const LevelWeight* curve : { &m.getMudWeightCurve(), &m.getFocusWeightCurve() })
    {
        double curveWorst = 0.0, worstAt = 0.0;
        long count = 0, differing = 0;
        const std::uint32_t first = bitsOfFloat (curve->zeroUpTo) + 1, end = bitsOfFloat (curve->oneFrom);
        ASSERT_LT (first, end);
        for (std::uint32_t b = first; b < end; b += 4)
        {
            Double4 e;
            for (int lane = 0; lane < 4; ++lane)
                e[lane] = floatFromBits (std::min (b + (std::uint32_t) lane, end - 1));
            const Double4 ours = curve->apply (e);
            for (int lane = 0; lane < 4; ++lane)
            {
                const double d = std::max (20.0 * std::log10 (e[lane]), curve->floorDb);
                const double library = std::clamp ((d + curve->offsetDb) / curve->spanDb, 0.0, 1.0);
                const double difference = std::abs (ours[lane] - library);
                ++count;
                differing += difference != 0.0;
                if (difference > curveWorst)
                {
                    curveWorst = difference;
                    worstAt = e[lane];
                }
            }
        }
        std::printf ("[ measured ] weight curve from %.4g to %.4g dB: %ld levels, %ld differ, worst %.3g (at %.9g)\n",
                     -curve->offsetDb, curve->spanDb - curve->offsetDb, count, differing, curveWorst, worstAt);
        worst = std::max (worst, curveWorst);
    }
    EXPECT_LE (worst, 1.0e-15);
}
