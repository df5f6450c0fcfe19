#pragma once

#include "BlockSettings.h"
#include "Filters.h"

namespace vivoravi
{
/** The two contributions of the mid/high section for one sample (float values). */
template <typename V>
struct MidHighOutput
{
    V midHiOut {};   // Mid-Hi path after the Intensity blend (Process applies it once more in the sum)
    V focusTerm {};  // Focus Mid contribution
};

/** What the mid/high section's filters and detectors give for one sample (float values): the mud band, the
    detector levels rounded to float, the tune low-pass and the three peaking filters' outputs. bandsOf() and the
    mud detector set every member; they have no initialisers, so that a block pass's arrays of them are not zeroed
    first. */
template <typename V>
struct MidHighBands
{
    V mudBand, mudLevel, lpTune, focusLevelLow, focusLevelHigh, y320, y800, y2100;
};

/** The level weights of one sample (the mud band's, and the focus bands' when Focus Mid is on), which depend on
    the detector levels alone. No initialisers, like MidHighBands: weightsFor() sets every member. */
template <typename V>
struct MidHighWeights
{
    V mud, focusLow, focusHigh;
};

/** Mid/high section of one channel: the Mid-Hi Tune shelf, the mud-band reduction and adaptive all-pass
    phase term scaled by Process, the Intensity one-sample blend, and the adaptive Focus Mid cuts and presence.
    V is double for one channel or Double2 for a pair of channels. */
template <typename V>
class MidHighSectionT
{
    /** What carries state from sample to sample and depends on the input alone: the mud band's low-passes, the
        tune low-pass, the focus bands' low-passes, the three peaking filters and the detectors. Filters that share
        the input run side by side in the lanes of Wide<V> (the first named in the low half). */
    struct Filters
    {
        OnePoleLowpassT<Wide<V>> mudLowpasses;      // 650 Hz | 180 Hz
        OnePoleLowpassT<V> tuneLowpass;
        OnePoleLowpassT<Wide<V>> focusUpperLowpasses; // 400 Hz | 1100 Hz
        OnePoleLowpassT<Wide<V>> focusLowerLowpasses; // 180 Hz | 600 Hz
        BiquadT<Wide<V>> peaks;                     // 320 Hz | 800 Hz
        BiquadT<V> peak2100;
        PeakDetectorT<V> mudDetector;
        PeakDetectorT<Wide<V>> focusDetectors;      // 180-400 Hz band | 600-1100 Hz band

        void resetState() noexcept
        {
            mudLowpasses.resetState();
            tuneLowpass.resetState();
            focusUpperLowpasses.resetState();
            focusLowerLowpasses.resetState();
            peaks.resetState();
            peak2100.resetState();
            mudDetector.resetState();
            focusDetectors.resetState();
        }
    };

public:
    /** Per-block values and filter coefficients. */
    void updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept;

    /** Zeroes every filter, detector, all-pass and blend memory; coefficients are kept. */
    void resetState() noexcept;

    /** What the low-passes and peaking filters give for one sample, rounded to float; filters that share the
        input side by side, as in Filters. */
    struct FilterOutputs
    {
        Wide<V> mud, focusUpper, focusLower, peaks;
        V tune, peak2100;
    };

    /** One input-gain-scaled sample (float values). */
    MidHighOutput<V> process (V xin) noexcept
    {
        MidHighBands<V> b;
        bandsOf (filters, lowpassesAndPeaks (filters, xin), b);
        b.mudLevel = roundToFloat (filters.mudDetector.process (magnitude (b.mudBand)));
        return combine (xin, b);
    }

    /** The section's part in a block pass over one chunk: the filters and detectors fed by the input, held in a
        copy of their own for the chunk's loops (so that the stores of the loops' results cannot make the
        compiler reload them), and handed back to the section when the run ends. The pass runs
        lowpassesAndPeaks() on every sample first, then bandsOf() and the mud detector (on |mudBand|, alone or
        with another section's in a PeakDetectorPair), then the level weights and combine(). combine() steps the
        section's own all-pass and blend memory: held in the run as well, it made the portable code's pass
        slower. */
    class ChunkRun
    {
    public:
        VIVORAVI_INLINE explicit ChunkRun (MidHighSectionT& s) noexcept : filters (s.filters) {}

        /** The low-passes and peaking filters, whose recursions depend on xin alone. */
        VIVORAVI_INLINE FilterOutputs lowpassesAndPeaks (V xin) noexcept
        {
            return MidHighSectionT::lowpassesAndPeaks (*filters, xin);
        }

        /** The bands between the low-passes and the Focus Mid band detectors; every member of b but mudLevel. */
        VIVORAVI_INLINE void bandsOf (const FilterOutputs& o, MidHighBands<V>& b) noexcept
        {
            MidHighSectionT::bandsOf (*filters, o, b);
        }

        PeakDetectorT<V>& mudDetector() noexcept { return filters->mudDetector; }

    private:
        ChunkCopy<Filters> filters;
    };

    VIVORAVI_INLINE ChunkRun chunkRun() noexcept { return ChunkRun (*this); }

    /** The rest of process(): the adaptive all-pass on the mud band, the Process signal with its Intensity
        blend, and the Focus Mid term. */
    MidHighOutput<V> combine (V xin, const MidHighBands<V>& b) noexcept
    {
        return combine (xin, b, weightsFor (b));
    }

    /** The level weights combine() uses. They hold no state, so a block pass can work them out for many samples
        in a row; with F = 0 the focus term is 0 whatever its weights, so they are only needed when F > 0. */
    VIVORAVI_INLINE MidHighWeights<V> weightsFor (const MidHighBands<V>& b) const noexcept
    {
        return weightsFor (b.mudLevel, b.focusLevelLow, b.focusLevelHigh);
    }

    /** The same weights for detector levels in any lanes W. */
    template <typename W>
    VIVORAVI_INLINE MidHighWeights<W> weightsFor (W mudLevel, W focusLevelLow, W focusLevelHigh) const noexcept
    {
        MidHighWeights<W> weights {};
        weights.mud = mudWeightCurve.apply (mudLevel);
        if (focusAmount > 0.0)
        {
            weights.focusLow = focusWeightCurve.apply (focusLevelLow);
            weights.focusHigh = focusWeightCurve.apply (focusLevelHigh);
        }
        return weights;
    }

    /** combine() with the weights worked out beforehand by weightsFor(). */
    MidHighOutput<V> combine (V xin, const MidHighBands<V>& b, const MidHighWeights<V>& weights) noexcept
    {
        // The adaptive all-pass phase term.
        const V w = weights.mud;
        const V k = -0.75 * w - 0.05;
        const V y = k * b.mudBand + allpassPreviousInput - k * allpassPreviousOutput;
        allpassPreviousInput = b.mudBand;
        allpassPreviousOutput = y;
        const V phaseTerm = roundToFloat (roundToFloat (y) - b.mudBand) * processAmount * w * 0.35;

        // Mid-Hi Tune shelf and the Process signal, then the Intensity blend.
        const V processSignal = roundToFloat (roundToFloat (xin - b.lpTune) * shelfAmount - b.mudBand * mudReduction + phaseTerm);
        MidHighOutput<V> out;
        out.midHiOut = roundToFloat (processSignal + intensityBlend * (previousProcessSignal - processSignal));
        previousProcessSignal = processSignal;

        // With F = 0 the term is 0 whatever the weights.
        if (focusAmount > 0.0)
        {
            const V wL = weights.focusLow;
            const V wH = weights.focusHigh;
            out.focusTerm = roundToFloat (focusAmount * wL * roundToFloat (b.y320 - xin)
                                          + focusAmount * wH * roundToFloat (b.y800 - xin)
                                          + focusAmount * maxOf (wL, wH) * roundToFloat (b.y2100 - xin));
        }
        return out;
    }

    /** Shelf split after the 5 Hz floor and the 0.45 fs limit. */
    double getTuneSplitFrequency() const noexcept { return tuneSplitFrequency; }
    V getMudEnvelope() const noexcept { return filters.mudDetector.envelope; }
    V getFocusEnvelopeLow() const noexcept { return lowHalf (filters.focusDetectors.envelope); }
    V getFocusEnvelopeHigh() const noexcept { return highHalf (filters.focusDetectors.envelope); }

    const LevelWeight& getMudWeightCurve() const noexcept { return mudWeightCurve; }
    const LevelWeight& getFocusWeightCurve() const noexcept { return focusWeightCurve; }

private:
    /** The steps of process() and of a chunk run on the filters f. */
    static VIVORAVI_INLINE FilterOutputs lowpassesAndPeaks (Filters& f, V xin) noexcept
    {
        const Wide<V> xinTwice = join (xin, xin);
        FilterOutputs o;
        o.mud = roundToFloat (f.mudLowpasses.process (xinTwice));
        o.tune = roundToFloat (f.tuneLowpass.process (xin));
        o.focusUpper = roundToFloat (f.focusUpperLowpasses.process (xinTwice));
        o.focusLower = roundToFloat (f.focusLowerLowpasses.process (xinTwice));
        o.peaks = roundToFloat (f.peaks.process (xinTwice));
        o.peak2100 = roundToFloat (f.peak2100.process (xin));
        return o;
    }

    static VIVORAVI_INLINE void bandsOf (Filters& f, const FilterOutputs& o, MidHighBands<V>& b) noexcept
    {
        // Mud band (180-650 Hz).
        b.mudBand = bandBetween (lowHalf (o.mud), highHalf (o.mud));
        b.lpTune = o.tune;
        // Focus Mid: the band detectors (400 - 180 Hz, 1100 - 600 Hz).
        const Wide<V> focusBands = bandBetween (o.focusUpper, o.focusLower);
        const Wide<V> focusLevels = roundToFloat (f.focusDetectors.process (magnitude (focusBands)));
        b.focusLevelLow = lowHalf (focusLevels);
        b.focusLevelHigh = highHalf (focusLevels);
        b.y320 = lowHalf (o.peaks);
        b.y800 = highHalf (o.peaks);
        b.y2100 = o.peak2100;
    }

    /** Mud weight: 0 at -42 dB and below, 1 at -12 dB and above (levels floored at -60 dB). */
    LevelWeight mudWeightCurve = LevelWeight::make (-60.0, 42.0, 30.0);
    /** Focus band weight: 0 at -42 dB and below, 1 at -22 dB and above (levels floored at -120 dB). */
    LevelWeight focusWeightCurve = LevelWeight::make (-120.0, 42.0, 20.0);

    Filters filters;
    V allpassPreviousInput {}, allpassPreviousOutput {};
    V previousProcessSignal {};

    double processAmount = 0.0;     // p
    double shelfAmount = 0.0;       // 10^(3 p / 20) - 1
    double mudReduction = 0.0;      // 0.16 p
    double intensityBlend = 0.0;    // 0.18 I
    double focusAmount = 0.0;       // sqrt(focus)
    double tuneSplitFrequency = 0.0;
};

using MidHighSection = MidHighSectionT<double>;
} // namespace vivoravi
