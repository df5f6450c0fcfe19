/*
 * Derives the stereo stage's per-block values from the width and Mono Maker settings, and tunes
 * the side and solo low-passes to the Mono Maker frequency. Each low-pass floors that frequency
 * before limitFrequency is applied.
 */
#include "StereoStage.h"

namespace vivoravi
{
StereoCoefficients makeStereoCoefficients (const BlockSettings& settings) noexcept
{
    StereoCoefficients c;
    const double w = settings.width;
    c.width = w;
    // Width 0.5 gives side gain 1.4, tube drive 2.0 and tube blend 0.0125.
    c.sideGain = 1.0 + 0.8 * w;
    c.tubeActive = 0.4 * w > 0.0001;
    c.tubeDrive = 1.0 + 5.0 * (0.4 * w);
    c.tubeNorm = tanhOneExp (c.tubeDrive);
    c.tubeBlend = 0.025 * w;
    c.monoMakerOn = settings.monoMakerOn;
    return c;
}

void setSideLowpass (OnePoleLowpass& sideLowpass, double monoBassFrequency, double sampleRate) noexcept
{
    // Floor first, then the general 0.45 fs limit, so even a tiny sample rate keeps the filter below Nyquist.
    sideLowpass.setFrequency (limitFrequency (monoBassFrequency < 5.0 ? 5.0 : monoBassFrequency, sampleRate), sampleRate);
}

void setSoloLowpass (Biquad (&sections)[2], double monoBassFrequency, double sampleRate) noexcept
{
    const double f = limitFrequency (monoBassFrequency < 10.0 ? 10.0 : monoBassFrequency, sampleRate);
    // These are the Q values of the two sections of a fourth-order Butterworth low-pass.
    sections[0].setLowpass (f, 0.541196100146197, sampleRate);
    sections[1].setLowpass (f, 1.306562964876377, sampleRate);
}
} // namespace vivoravi
