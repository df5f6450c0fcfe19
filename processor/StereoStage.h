#pragma once

#include "BlockSettings.h"
#include "FastMath.h"
#include "Filters.h"

namespace vivoravi
{
/** Per-block values of the stereo stage (side gain and tube stage). */
struct StereoCoefficients
{
    double width = 0.0;
    double sideGain = 1.0;
    bool tubeActive = false;
    double tubeDrive = 1.0;
    double tubeNorm = 1.0;
    double tubeBlend = 0.0;
    bool monoMakerOn = false;
};

StereoCoefficients makeStereoCoefficients (const BlockSettings& settings) noexcept;

/** Sets the side low-pass to the Mono Maker frequency (floored at 5 Hz, limited to 0.45 fs). */
void setSideLowpass (OnePoleLowpass& sideLowpass, double monoBassFrequency, double sampleRate) noexcept;

/** Sets the two cascaded sections of the solo low-pass (4th-order Butterworth) at the Mono Maker frequency. */
void setSoloLowpass (Biquad (&sections)[2], double monoBassFrequency, double sampleRate) noexcept;

/** Mono Maker and expander for one processed sample pair, in place: processStereoPair without the tube stage. */
inline void widenStereoPair (float& left, float& right, OnePoleLowpass& sideLowpass, const StereoCoefficients& c) noexcept
{
    const float mid = (left + right) * 0.5f;
    float side = (left - right) * 0.5f;

    const auto sideLow = static_cast<float> (sideLowpass.process (side));
    if (c.monoMakerOn)
        side = side - sideLow;

    side = static_cast<float> (side * c.sideGain);

    left = mid + side;
    right = mid - side;
}

/** The tube stage for both channels of a pair (float values): each lane is exactly the single-channel formula. */
inline Double2 tubeStep (Double2 v, const StereoCoefficients& c) noexcept
{
    return roundToFloat (v + c.tubeBlend * (tanhOneExp (c.tubeDrive * v) / c.tubeNorm - v));
}

/** Mono Maker, expander and tube stage for one processed sample pair, in place. */
inline void processStereoPair (float& left, float& right, OnePoleLowpass& sideLowpass, const StereoCoefficients& c) noexcept
{
    widenStereoPair (left, right, sideLowpass, c);
    if (c.tubeActive)
    {
        const Double2 tube = tubeStep (Double2 { left, right }, c);
        left = static_cast<float> (tube[0]);
        right = static_cast<float> (tube[1]);
    }
}

/** One sample of the solo low-pass: both sections, each output rounded to float. */
inline float processSoloSample (Biquad (&sections)[2], float mid) noexcept
{
    const auto y1 = static_cast<float> (sections[0].process (mid));
    return static_cast<float> (sections[1].process (y1));
}
} // namespace vivoravi
