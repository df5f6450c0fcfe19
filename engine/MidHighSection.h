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
    detector levels rounded to float, the tune low-pass and the three peaking filters' outputs. */
template <typename V>
struct MidHighBands
{
    V mudBand {}, mudLevel {}, lpTune {}, focusLevelLow {}, focusLevelHigh {}, y320 {}, y800 {}, y2100 {};
};

/** The level weights of one sample (the mud band's, and the focus bands' when Focus Mid is on), which depend on
    the detector levels alone. */
template <typename V>
struct MidHighWeights
{
    V mud {}, focusLow {}, focusHigh {};
};

/** Mid/high section of one channel: the Mid-Hi Tune shelf, the mud-band reduction and adaptive all-pass
    phase term scaled by Process, the Intensity one-sample blend, and the adaptive Focus Mid cuts and presence.
    V is double for one channel or Double2 for a pair of channels. */
template <typename V>
class MidHighSectionT
{
public:
    /** Per-block values and filter coefficients. */
    void updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept;

    /** Zeroes every filter, detector, all-pass and blend memory; coefficients are kept. */
    void resetState() noexcept;

    /** One input-gain-scaled sample (float values). */
    MidHighOutput<V> process (V xin) noexcept
    {
        MidHighBands<V> bands;
        filter (xin, bands);
        return combine (xin, bands);
    }

    /** The filters and detectors fed by the input, the part of process() whose recursions depend only on xin. */
    void filter (V xin, MidHighBands<V>& b) noexcept
    {
        // Mud band (180-650 Hz) and its level.
        const V lp650 = roundToFloat (mudLowpass650.process (xin));
        const V lp180 = roundToFloat (mudLowpass180.process (xin));
        b.mudBand = bandBetween (lp650, lp180);
        mudEnvelope = envelopeStep (mudEnvelope, magnitude (b.mudBand), mudDetector);
        b.mudLevel = roundToFloat (mudEnvelope);

        b.lpTune = roundToFloat (tuneLowpass.process (xin));

        // Focus Mid: band detectors and the three peaking filters run on every sample.
        const V f180 = roundToFloat (focusLowpass180.process (xin));
        const V f400 = roundToFloat (focusLowpass400.process (xin));
        const V f600 = roundToFloat (focusLowpass600.process (xin));
        const V f1100 = roundToFloat (focusLowpass1100.process (xin));
        focusEnvelopeLow = envelopeStep (focusEnvelopeLow, magnitude (bandBetween (f400, f180)), focusDetector);
        focusEnvelopeHigh = envelopeStep (focusEnvelopeHigh, magnitude (bandBetween (f1100, f600)), focusDetector);
        b.focusLevelLow = roundToFloat (focusEnvelopeLow);
        b.focusLevelHigh = roundToFloat (focusEnvelopeHigh);

        b.y320 = roundToFloat (peak320.process (xin));
        b.y800 = roundToFloat (peak800.process (xin));
        b.y2100 = roundToFloat (peak2100.process (xin));
    }

    /** The rest of process(): the adaptive all-pass on the mud band, the Process signal with its Intensity
        blend, and the Focus Mid term. */
    MidHighOutput<V> combine (V xin, const MidHighBands<V>& b) noexcept
    {
        return combine (xin, b, weightsFor (b));
    }

    /** The level weights combine() uses. They hold no state, so a block pass can work them out for many samples
        in a row; with F = 0 the focus term is 0 whatever its weights, so they are only needed when F > 0. */
    MidHighWeights<V> weightsFor (const MidHighBands<V>& b) const noexcept
    {
        MidHighWeights<V> weights;
        weights.mud = mudWeightCurve.apply (b.mudLevel);
        if (focusAmount > 0.0)
        {
            weights.focusLow = focusWeightCurve.apply (b.focusLevelLow);
            weights.focusHigh = focusWeightCurve.apply (b.focusLevelHigh);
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
    V getMudEnvelope() const noexcept { return mudEnvelope; }
    V getFocusEnvelopeLow() const noexcept { return focusEnvelopeLow; }
    V getFocusEnvelopeHigh() const noexcept { return focusEnvelopeHigh; }

    const LevelWeight& getMudWeightCurve() const noexcept { return mudWeightCurve; }
    const LevelWeight& getFocusWeightCurve() const noexcept { return focusWeightCurve; }

private:
    friend struct InputFilterPass; // runs filter() for a pair of channels, four lanes wide

    /** Mud weight: 0 at -42 dB and below, 1 at -12 dB and above (levels floored at -60 dB). */
    LevelWeight mudWeightCurve = LevelWeight::make (-60.0, 42.0, 30.0);
    /** Focus band weight: 0 at -42 dB and below, 1 at -22 dB and above (levels floored at -120 dB). */
    LevelWeight focusWeightCurve = LevelWeight::make (-120.0, 42.0, 20.0);

    OnePoleLowpassT<V> mudLowpass180, mudLowpass650, tuneLowpass;
    OnePoleLowpassT<V> focusLowpass180, focusLowpass400, focusLowpass600, focusLowpass1100;
    BiquadT<V> peak320, peak800, peak2100;
    V mudEnvelope {};
    V allpassPreviousInput {}, allpassPreviousOutput {};
    V previousProcessSignal {};
    V focusEnvelopeLow {}, focusEnvelopeHigh {};

    double processAmount = 0.0;     // p
    double shelfAmount = 0.0;       // 10^(3 p / 20) - 1
    double mudReduction = 0.0;      // 0.16 p
    DetectorCoefficients mudDetector;
    double intensityBlend = 0.0;    // 0.18 I
    double focusAmount = 0.0;       // sqrt(focus)
    DetectorCoefficients focusDetector;
    double tuneSplitFrequency = 0.0;
};

using MidHighSection = MidHighSectionT<double>;
} // namespace vivoravi
