#pragma once

#include "FastMath.h"
#include "SampleLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vivoravi
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double decibelsToNeperScale = 0.11512925464970228420089957273422; // ln(10) / 20

/** 20 log10 e of levels e in any lanes W: their value in decibels. */
template <typename W>
VIVORAVI_INLINE W decibelsOf (W e) noexcept
{
    return 20.0 * log10Lanes (e);
}

/** Coefficient of a one-pole low-pass at frequency f (already limited by the caller). */
inline double onePoleCoefficient (double frequency, double sampleRate) noexcept
{
    return std::exp (-twoPi * frequency / sampleRate);
}

/** One-pole low-pass with its state and coefficient: s += (1 - a)(x - s), a = exp(-2 pi f / fs).
    V is double for one channel or Double2 for a pair of channels sharing the coefficient. */
template <typename V>
struct OnePoleLowpassT
{
    V state {};
    V step = splat<V> (1.0);    // 1 - a, computed once per block

    /** Sets the coefficient for frequency f (already limited/floored by the caller). */
    void setFrequency (double frequency, double sampleRate) noexcept
    {
        step = splat<V> (1.0 - onePoleCoefficient (frequency, sampleRate));
    }

    /** For two filters side by side (V = Wide<U>): the first filter's frequency sets the low half of the lanes,
        the second's the high half. */
    void setFrequencies (double lowHalfFrequency, double highHalfFrequency, double sampleRate) noexcept
    {
        using Half = Narrow<V>;
        step = join (splat<Half> (1.0 - onePoleCoefficient (lowHalfFrequency, sampleRate)),
                     splat<Half> (1.0 - onePoleCoefficient (highHalfFrequency, sampleRate)));
    }

    VIVORAVI_INLINE V process (V input) noexcept
    {
        state = state + step * (input - state);
        return state;
    }

    void resetState() noexcept { state = V {}; }
};

using OnePoleLowpass = OnePoleLowpassT<double>;

/** Attack and release coefficients of a peak detector, stored so the step can pick one without a branch. */
struct DetectorCoefficients
{
    double k[2] = { 0.0, 0.0 };         // { release, attack }
    double oneMinusK[2] = { 1.0, 1.0 };

    void set (double attack, double release) noexcept
    {
        k[0] = release;
        k[1] = attack;
        oneMinusK[0] = 1.0 - release;
        oneMinusK[1] = 1.0 - attack;
    }
};

/** The band between two low-passes' outputs (float values), high cut-off minus low, rounded to float. */
template <typename V>
VIVORAVI_INLINE V bandBetween (V higherLowpass, V lowerLowpass) noexcept
{
    return roundToFloat (higherLowpass - lowerLowpass);
}

/** Peak detectors in lanes, each lane with coefficients of its own (V = double, Double2 or Double4). */
template <typename V>
struct DetectorLanes
{
    V attack, release, oneMinusAttack, oneMinusRelease;

    /** The same coefficients in every lane. */
    static DetectorLanes of (const DetectorCoefficients& c) noexcept
    {
        return { splat<V> (c.k[1]), splat<V> (c.k[0]), splat<V> (c.oneMinusK[1]), splat<V> (c.oneMinusK[0]) };
    }

    /** Two detectors side by side (V = Wide<U>): low's coefficients in the low half of the lanes, high's in the
        high half. */
    template <typename Half>
    static DetectorLanes sideBySide (const DetectorLanes<Half>& low, const DetectorLanes<Half>& high) noexcept
    {
        return { join (low.attack, high.attack), join (low.release, high.release),
                 join (low.oneMinusAttack, high.oneMinusAttack), join (low.oneMinusRelease, high.oneMinusRelease) };
    }

    /** The detector step: the attack coefficient when the level is above the envelope, else the release one
        (also for a NaN). Returns the new envelope (1 - k) level + k envelope. */
    VIVORAVI_INLINE V step (V envelope, V level) const noexcept
    {
        const V oneMinusK = selectWhere (level > envelope, oneMinusAttack, oneMinusRelease);
        const V k = selectWhere (level > envelope, attack, release);
        return oneMinusK * level + k * envelope;
    }
};

/** The detector step with the same coefficients in every lane. */
template <typename V>
VIVORAVI_INLINE V envelopeStep (V envelope, V level, const DetectorCoefficients& c) noexcept
{
    return DetectorLanes<V>::of (c).step (envelope, level);
}

/** A peak detector with its envelope and its coefficients (V = double, Double2, or Wide<> of them for detectors
    of the same coefficients side by side). The coefficients are kept in lanes, so that a loop that runs the
    detector on a copy of it finds them ready. */
template <typename V>
struct PeakDetectorT
{
    V envelope {};
    DetectorLanes<V> lanes = DetectorLanes<V>::of (DetectorCoefficients {});

    void setCoefficients (double attack, double release) noexcept
    {
        DetectorCoefficients c;
        c.set (attack, release);
        lanes = DetectorLanes<V>::of (c);
    }

    /** Steps the envelope on one level (the step of envelopeStep()) and returns it. */
    VIVORAVI_INLINE V process (V level) noexcept
    {
        envelope = lanes.step (envelope, level);
        return envelope;
    }

    void resetState() noexcept { envelope = V {}; }
};

/** A copy of some state taken for the loops of one chunk of a block pass (a local, so that the stores of the
    loops' results cannot make the compiler reload it), handed back to the state it was taken from when it goes.
    The sections' and stages' chunk runs hold their states this way. */
template <typename T>
class ChunkCopy
{
public:
    VIVORAVI_INLINE explicit ChunkCopy (T& source) noexcept : home (source), copy (source) {}
    VIVORAVI_INLINE ~ChunkCopy() { home = copy; }
    ChunkCopy (const ChunkCopy&) = delete;
    ChunkCopy& operator= (const ChunkCopy&) = delete;

    VIVORAVI_INLINE T& operator*() noexcept { return copy; }
    VIVORAVI_INLINE T* operator->() noexcept { return &copy; }

private:
    T& home;
    T copy;
};

/** Two peak detectors of one lane type V stepped together in the lanes of Wide<V>, the first in the low half; each
    lane does exactly the steps of its own detector. The pair holds both envelopes while a loop steps them and
    hands them back to the detectors when it goes. */
template <typename V>
class PeakDetectorPair
{
public:
    VIVORAVI_INLINE PeakDetectorPair (PeakDetectorT<V>& lowDetector, PeakDetectorT<V>& highDetector) noexcept
        : low (lowDetector), high (highDetector),
          lanes (DetectorLanes<Wide<V>>::sideBySide (lowDetector.lanes, highDetector.lanes)),
          envelopes (join (lowDetector.envelope, highDetector.envelope))
    {
    }

    VIVORAVI_INLINE ~PeakDetectorPair()
    {
        low.envelope = lowHalf (envelopes);
        high.envelope = highHalf (envelopes);
    }

    PeakDetectorPair (const PeakDetectorPair&) = delete;
    PeakDetectorPair& operator= (const PeakDetectorPair&) = delete;

    /** Steps both envelopes, each on its own level, and returns them side by side. */
    VIVORAVI_INLINE Wide<V> process (V lowLevel, V highLevel) noexcept
    {
        envelopes = lanes.step (envelopes, join (lowLevel, highLevel));
        return envelopes;
    }

private:
    PeakDetectorT<V>& low;
    PeakDetectorT<V>& high;
    const DetectorLanes<Wide<V>> lanes;
    Wide<V> envelopes;
};

/** Maps a detector level e (rounded to float) to a 0..1 weight through its decibel value:
    w = clamp((max(20 log10 e, floorDb) + offsetDb) / spanDb, 0, 1), with floorDb used for e <= 0.
    The float levels at which the weight is exactly 0 or exactly 1 are found once, against the same formula,
    so the logarithm is only evaluated between them and the result is the same as evaluating it everywhere. */
struct LevelWeight
{
    double floorDb = -120.0, offsetDb = 0.0, spanDb = 1.0;
    double spanScale = 1.0;                                     // 1 / spanDb
    float zeroUpTo = 0.0f;                                      // largest level whose weight is 0
    float oneFrom = std::numeric_limits<float>::infinity();     // smallest level whose weight is 1

    /** The formula for levels e (float values) in any lanes, without the shortcuts. */
    template <typename W>
    VIVORAVI_INLINE W evaluateLanes (W e) const noexcept
    {
        const W floor = splat<W> (floorDb);
        const W d = selectWhere (e > splat<W> (0.0), maxOf (decibelsOf (e), floor), floor);
        const W w = (d + offsetDb) * spanScale;
        return selectWhere (w < splat<W> (0.0), splat<W> (0.0), selectWhere (w > splat<W> (1.0), splat<W> (1.0), w));
    }

    /** The weight of every lane of levels rounded to float: exactly 0 up to zeroUpTo, exactly 1 from oneFrom. */
    template <typename W>
    VIVORAVI_INLINE W apply (W e) const noexcept
    {
        const auto zero = e <= splat<W> ((double) zeroUpTo);
        const auto one = e >= splat<W> ((double) oneFrom);
        // Where every lane is 0 or 1 the logarithm is not needed (it would give the same).
        const W w = everyLane (zero | one) ? splat<W> (0.0) : evaluateLanes (e);
        return selectWhere (zero, splat<W> (0.0), selectWhere (one, splat<W> (1.0), w));
    }

    double evaluate (float e) const noexcept { return evaluateLanes ((double) e); }
    double operator() (float e) const noexcept { return apply ((double) e); }

    static LevelWeight make (double floorDb, double offsetDb, double spanDb) noexcept
    {
        LevelWeight c;
        c.floorDb = floorDb;
        c.offsetDb = offsetDb;
        c.spanDb = spanDb;
        c.spanScale = 1.0 / spanDb;
        const float inf = std::numeric_limits<float>::infinity();

        float zero = (float) std::pow (10.0, -offsetDb / 20.0);
        for (int i = 0; i < 256 && zero > 0.0f && c.evaluate (zero) != 0.0; ++i)
            zero = std::nextafter (zero, 0.0f);
        for (int i = 0; i < 256 && c.evaluate (std::nextafter (zero, inf)) == 0.0; ++i)
            zero = std::nextafter (zero, inf);
        c.zeroUpTo = c.evaluate (zero) == 0.0 ? zero : -inf;

        float one = (float) std::pow (10.0, (spanDb - offsetDb) / 20.0);
        for (int i = 0; i < 256 && c.evaluate (one) != 1.0; ++i)
            one = std::nextafter (one, inf);
        for (int i = 0; i < 256 && c.evaluate (std::nextafter (one, 0.0f)) == 1.0; ++i)
            one = std::nextafter (one, 0.0f);
        c.oneFrom = c.evaluate (one) == 1.0 ? one : inf;
        return c;
    }
};

/** Second-order section in transposed direct form II, double precision. Identity by default.
    V is double for one channel or Double2 for a pair of channels sharing the coefficients. */
template <typename V>
struct BiquadT
{
    V b0 = splat<V> (1.0), b1 {}, b2 {}, a1 {}, a2 {};
    V s1 {}, s2 {};

    VIVORAVI_INLINE V process (V x) noexcept
    {
        const V y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void resetState() noexcept { s1 = V {}; s2 = V {}; }

    /** Second-order low-pass (cookbook form) at frequency f with quality q. */
    void setLowpass (double frequency, double q, double sampleRate) noexcept
    {
        const double w0 = twoPi * frequency / sampleRate;
        const double cosW = std::cos (w0);
        const double alpha = std::sin (w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        setCoefficients ((1.0 - cosW) / 2.0 / a0, (1.0 - cosW) / a0, (1.0 - cosW) / 2.0 / a0,
                         -2.0 * cosW / a0, (1.0 - alpha) / a0);
    }

    /** Peaking equaliser (cookbook form) at centre f with quality q and gain in dB; A = 10^(gain / 40). */
    void setPeaking (double frequency, double q, double gainDb, double sampleRate) noexcept
    {
        const double amplitude = std::pow (10.0, gainDb / 40.0);
        const double w0 = twoPi * frequency / sampleRate;
        const double cosW = std::cos (w0);
        const double alpha = std::sin (w0) / (2.0 * q);
        const double a0 = 1.0 + alpha / amplitude;
        setCoefficients ((1.0 + alpha * amplitude) / a0, -2.0 * cosW / a0, (1.0 - alpha * amplitude) / a0,
                         -2.0 * cosW / a0, (1.0 - alpha / amplitude) / a0);
    }

    /** For two filters side by side (V = Wide<U>): the low half of the lanes gets low's coefficients, the high
        half high's. The states are left alone. */
    void setHalves (const BiquadT<double>& low, const BiquadT<double>& high) noexcept
    {
        using Half = Narrow<V>;
        auto halves = [] (double a, double b) { return join (splat<Half> (a), splat<Half> (b)); };
        b0 = halves (low.b0, high.b0);
        b1 = halves (low.b1, high.b1);
        b2 = halves (low.b2, high.b2);
        a1 = halves (low.a1, high.a1);
        a2 = halves (low.a2, high.a2);
    }

private:
    void setCoefficients (double nb0, double nb1, double nb2, double na1, double na2) noexcept
    {
        b0 = splat<V> (nb0);
        b1 = splat<V> (nb1);
        b2 = splat<V> (nb2);
        a1 = splat<V> (na1);
        a2 = splat<V> (na2);
    }
};

using Biquad = BiquadT<double>;
} // namespace vivoravi
