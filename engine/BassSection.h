#pragma once

#include "BlockSettings.h"
#include "Filters.h"

namespace vivoravi
{
/** Gain change in dB of the bass compressor's 6 dB soft knee, before it is scaled by the compression amount:
    slope (over + 3)^2 / 12 inside the knee, slope x over above it, 0 below; for values in any lanes W. */
template <typename W>
VIVORAVI_INLINE W bassKneeGainChangeDb (W over, double slope) noexcept
{
    const W plus3 = over + 3.0;
    const W inKnee = slope * plus3 * plus3 * (1.0 / 12.0);
    const W above = slope * over;
    return selectWhere (magnitude (over) < splat<W> (3.0), inKnee,
                        selectWhere (over >= splat<W> (3.0), above, splat<W> (0.0)));
}

/** Bass contour ("Bass Sound": 55-150 Hz band against the sub band) and the one-knob bass compressor
    ("Bass Comp") of one channel (V = double) or of a pair of channels (V = Double2).
    Produces bassDelta, the signal the contour and compressor add. */
template <typename V>
class BassSectionT
{
    /** What carries state from sample to sample and depends on the input alone: the 150 Hz and 55 Hz low-passes
        side by side (150 Hz in the low half of the lanes) and the detector. */
    struct Filters
    {
        OnePoleLowpassT<Wide<V>> lowpasses;
        PeakDetectorT<V> detector;

        void resetState() noexcept
        {
            lowpasses.resetState();
            detector.resetState();
        }
    };

    /** The two low-passes side by side for one sample, rounded to float. */
    static VIVORAVI_INLINE Wide<V> lowpassesOf (Filters& f, V xin) noexcept
    {
        return roundToFloat (f.lowpasses.process (join (xin, xin)));
    }

public:
    /** Per-block values from the block's settings. */
    void updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept;

    /** Zeroes the two low-pass states and the detector; coefficients are kept. */
    void resetState() noexcept { filters.resetState(); }

    /** One input-gain-scaled sample (float values); returns bassDelta and raises maxGainReductionDb to this
        sample's gain reduction (positive dB) when it is larger. */
    V process (V xin, double& maxGainReductionDb) noexcept
    {
        V lp150, shaped;
        contour (lowpassesOf (filters, xin), lp150, shaped);
        const V level = roundToFloat (filters.detector.process (magnitude (shaped)));
        return compress (lp150, shaped, level, maxGainReductionDb);
    }

    /** The section's part in a block pass over one chunk: what carries state from sample to sample (the two
        low-passes and the detector), held in a copy of its own for the chunk's loops (so that the stores of the
        loops' results cannot make the compiler reload it), and handed back to the section when the run ends.
        The pass runs lowpass() on every sample first, then contour() and the detector (on |shaped|, alone or
        with another section's in a PeakDetectorPair), then the stateless compressor steps. */
    class ChunkRun
    {
    public:
        VIVORAVI_INLINE explicit ChunkRun (BassSectionT& s) noexcept : filters (s.filters) {}

        /** The two low-passes side by side (150 Hz in the low half of the lanes), rounded to float. */
        VIVORAVI_INLINE Wide<V> lowpass (V xin) noexcept { return lowpassesOf (*filters, xin); }

        PeakDetectorT<V>& detector() noexcept { return filters->detector; }

    private:
        ChunkCopy<Filters> filters;
    };

    VIVORAVI_INLINE ChunkRun chunkRun() noexcept { return ChunkRun (*this); }

    /** The stateless step after the low-passes: the 150 Hz low-pass and the contour of the two (lowpassed: the two
        side by side, as lowpass() gives them). */
    VIVORAVI_INLINE void contour (Wide<V> lowpassed, V& lp150, V& shaped) const noexcept
    {
        lp150 = lowHalf (lowpassed);
        shaped = shape (lp150, highHalf (lowpassed));
    }

    /** The contour of the two low-passes (float values, any lane type): (lp150 - lp55) x band gain + lp55 x sub
        gain, gathered so that equal gains give exactly lp150 (and bassDelta exactly 0) even where lp150 is tiny
        beside lp55. */
    template <typename W>
    VIVORAVI_INLINE W shape (W lp150, W lp55) const noexcept
    {
        return roundToFloat (lp150 * bandGain + lp55 * subMinusBandGain);
    }

    /** The stateless rest of process(): the compressor's gain for the detector level, applied to the contour. */
    V compress (V lp150, V shaped, V level, double& maxGainReductionDb) const noexcept
    {
        return applyGain (lp150, shaped, gainFor (level, maxGainReductionDb));
    }

    /** The first half of compress(): the compressor's gain for each lane's detector level (1 while the compressor
        is off), collecting the gain reduction. It depends on nothing but the level, so a block pass can work it
        out for many samples in a row. */
    V gainFor (V level, double& maxGainReductionDb) const noexcept
    {
        V largestReduction = splat<V> (-std::numeric_limits<double>::infinity());
        const V gain = gainsFor (level, largestReduction);
        raiseToLargestLane (maxGainReductionDb, largestReduction);
        return gain;
    }

    /** The second half of compress(): the gain applied to the contour. */
    V applyGain (V lp150, V shaped, V gain) const noexcept
    {
        return roundToFloat ((shaped - lp150) * gain);
    }

    /** The compressor's gain for detector levels (rounded to float) in any lanes W: 1 while the compressor is off
        and at or below kneeStartLevel (where the gain change is exactly 0). Each lane whose gain is not 1 raises
        its lane of largestReduction to its gain reduction, -max(20 log10 gain, -60) = min(-changeDb, 60). */
    template <typename W>
    VIVORAVI_INLINE W gainsFor (W level, W& largestReduction) const noexcept
    {
        // At or below kneeStartLevel the gain change is exactly 0 (below the knee, or the detector near silence).
        const auto reacts = level > splat<W> ((double) kneeStartLevel);
        if (! compressorActive || noLane (reacts))
            return splat<W> (1.0);

        const W changeDb = gainChangeDb (level);
        const W gain = selectWhere (reacts, gainOfChange (changeDb), splat<W> (1.0));
        const W reduction = selectWhere (changeDb > splat<W> (-60.0), -changeDb, splat<W> (60.0));
        largestReduction = selectWhere (gain != splat<W> (1.0), maxOf (largestReduction, reduction), largestReduction);
        return gain;
    }

    /** Gain change in dB (already scaled by the compression amount) for detector levels e in any lanes W. */
    template <typename W>
    VIVORAVI_INLINE W gainChangeDb (W e) const noexcept
    {
        const W levelDb = maxOf (decibelsOf (e), splat<W> (-120.0));
        return selectWhere (e <= splat<W> (1.0e-9), splat<W> (0.0), bassKneeGainChangeDb (levelDb - threshold, slope) * compression);
    }

    double gainChangeDb (float e) const noexcept { return gainChangeDb ((double) e); }

    /** The gain for a change in dB: 10^(change / 20), and 0 from -100 dB down. */
    template <typename W>
    static VIVORAVI_INLINE W gainOfChange (W changeDb) noexcept
    {
        const W gain = expLanes (changeDb * decibelsToNeperScale);
        return selectWhere (changeDb > splat<W> (-100.0), gain, splat<W> (0.0));
    }

    /** The compressor gain for a detector level e, as the sample loop applies it. */
    double gainForLevel (float e) const noexcept
    {
        if (! compressorActive)
            return 1.0;
        return gainOfChange (gainChangeDb ((double) e));
    }

    V envelope() const noexcept { return filters.detector.envelope; }
    double getThresholdDb() const noexcept { return threshold; }

private:
    Filters filters;

    double bandGain = 1.0, subMinusBandGain = 0.0;
    double compression = 0.0;       // c = Bass Comp / 100
    bool compressorActive = false;  // stageIsOn (c)
    double threshold = -10.0, slope = 0.0;
    float kneeStartLevel = 0.0f;
};

using BassSection = BassSectionT<double>;
} // namespace vivoravi
