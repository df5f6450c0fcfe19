#pragma once

#include "BlockSettings.h"
#include "Filters.h"

namespace vivoravi
{
/** The two contributions of the mid/high section for one sample. */
struct MidHighOutput
{
    float midHiOut = 0.0f;   // Mid-Hi path after the Intensity blend (Process applies it once more in the sum)
    float focusTerm = 0.0f;  // Focus Mid contribution
};

/** Mid/high section of one channel: the Mid-Hi Tune shelf, the mud-band reduction and adaptive all-pass
    phase term scaled by Process, the Intensity one-sample blend, and the adaptive Focus Mid cuts and presence. */
class MidHighSection
{
public:
    /** Per-block values and filter coefficients. */
    void updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept;

    /** Zeroes every filter, detector, all-pass and blend memory; coefficients are kept. */
    void resetState() noexcept;

    MidHighOutput process (float xin) noexcept
    {
        const double in = xin;

        // Mud band (180-650 Hz), its level and the adaptive all-pass phase term.
        const auto lp650 = static_cast<float> (mudLowpass650.process (in));
        const auto lp180 = static_cast<float> (mudLowpass180.process (in));
        const float mudBand = lp650 - lp180;
        mudEnvelope = envelopeStep (mudEnvelope, std::fabs ((double) mudBand), mudDetector);
        const double w = mudWeightCurve (static_cast<float> (mudEnvelope));
        const double k = -0.75 * w - 0.05;
        const double y = k * (double) mudBand + allpassPreviousInput - k * allpassPreviousOutput;
        allpassPreviousInput = mudBand;
        allpassPreviousOutput = y;
        const double phaseTerm = (double) (static_cast<float> (y) - mudBand) * processAmount * w * 0.35;

        // Mid-Hi Tune shelf and the Process signal, then the Intensity blend.
        const auto lpTune = static_cast<float> (tuneLowpass.process (in));
        const auto processSignal = static_cast<float> ((double) (xin - lpTune) * shelfAmount
                                                       - (double) mudBand * mudReduction + phaseTerm);
        MidHighOutput out;
        out.midHiOut = static_cast<float> (processSignal + intensityBlend * (previousProcessSignal - processSignal));
        previousProcessSignal = processSignal;

        // Focus Mid: band detectors and the three peaking filters run on every sample.
        const auto f180 = static_cast<float> (focusLowpass180.process (in));
        const auto f400 = static_cast<float> (focusLowpass400.process (in));
        const auto f600 = static_cast<float> (focusLowpass600.process (in));
        const auto f1100 = static_cast<float> (focusLowpass1100.process (in));
        focusEnvelopeLow = envelopeStep (focusEnvelopeLow, std::fabs ((double) (f400 - f180)), focusDetector);
        focusEnvelopeHigh = envelopeStep (focusEnvelopeHigh, std::fabs ((double) (f1100 - f600)), focusDetector);

        const auto y320 = static_cast<float> (peak320.process (in));
        const auto y800 = static_cast<float> (peak800.process (in));
        const auto y2100 = static_cast<float> (peak2100.process (in));

        // With F = 0 the term is 0 whatever the weights; they hold no state, so they are only needed when F > 0.
        if (focusAmount > 0.0)
        {
            const double wL = focusWeightCurve (static_cast<float> (focusEnvelopeLow));
            const double wH = focusWeightCurve (static_cast<float> (focusEnvelopeHigh));
            out.focusTerm = static_cast<float> (focusAmount * wL * (double) (y320 - xin)
                                                + focusAmount * wH * (double) (y800 - xin)
                                                + focusAmount * std::max (wL, wH) * (double) (y2100 - xin));
        }
        return out;
    }

    /** Shelf split after the 5 Hz floor and the 0.45 fs limit. */
    double getTuneSplitFrequency() const noexcept { return tuneSplitFrequency; }
    double getMudEnvelope() const noexcept { return mudEnvelope; }
    double getFocusEnvelopeLow() const noexcept { return focusEnvelopeLow; }
    double getFocusEnvelopeHigh() const noexcept { return focusEnvelopeHigh; }

    const LevelWeight& getMudWeightCurve() const noexcept { return mudWeightCurve; }
    const LevelWeight& getFocusWeightCurve() const noexcept { return focusWeightCurve; }

private:
    /** Mud weight: 0 at -42 dB and below, 1 at -12 dB and above (levels floored at -60 dB). */
    LevelWeight mudWeightCurve = LevelWeight::make (-60.0, 42.0, 30.0);
    /** Focus band weight: 0 at -42 dB and below, 1 at -22 dB and above (levels floored at -120 dB). */
    LevelWeight focusWeightCurve = LevelWeight::make (-120.0, 42.0, 20.0);

    OnePoleLowpass mudLowpass180, mudLowpass650, tuneLowpass;
    OnePoleLowpass focusLowpass180, focusLowpass400, focusLowpass600, focusLowpass1100;
    Biquad peak320, peak800, peak2100;
    double mudEnvelope = 0.0;
    double allpassPreviousInput = 0.0, allpassPreviousOutput = 0.0;
    double previousProcessSignal = 0.0;
    double focusEnvelopeLow = 0.0, focusEnvelopeHigh = 0.0;

    double processAmount = 0.0;     // p
    double shelfAmount = 0.0;       // 10^(3 p / 20) - 1
    double mudReduction = 0.0;      // 0.16 p
    DetectorCoefficients mudDetector;
    double intensityBlend = 0.0;    // 0.18 I
    double focusAmount = 0.0;       // sqrt(focus)
    DetectorCoefficients focusDetector;
    double tuneSplitFrequency = 0.0;
};
} // namespace vivoravi
