#pragma once

#include "BlockSettings.h"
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

/** Side low-pass coefficient for the Mono Maker frequency (floored at 5 Hz, limited to 0.45 fs). */
double sideLowpassCoefficientFor (double monoBassFrequency, double sampleRate) noexcept;

/** Sets the two cascaded sections of the solo low-pass (4th-order Butterworth) at the Mono Maker frequency. */
void setSoloLowpass (Biquad (&sections)[2], double monoBassFrequency, double sampleRate) noexcept;

/** Mono Maker, expander and tube stage for one processed sample pair, in place. */
void processStereoPair (float& left, float& right, double& sideLowpassState, double sideLowpassCoefficient,
                        const StereoCoefficients& c) noexcept;

/** One sample of the solo low-pass: both sections, each output rounded to float. */
inline float processSoloSample (Biquad (&sections)[2], float mid) noexcept
{
    const auto y1 = static_cast<float> (sections[0].process (mid));
    return static_cast<float> (sections[1].process (y1));
}
} // namespace vivoravi
