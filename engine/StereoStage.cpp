/*
 * Turns the block settings into the stereo stage's side gain, tube saturator and Mono Maker flag,
 * and sets the side and solo low-pass filters for the block's frequency and rate.
 */
#include "StereoStage.h"

namespace vivoravi
{
StereoCoefficients makeStereoCoefficients (const BlockSettings& settings) noexcept
{
    StereoCoefficients c;
    const double w = settings.width;
    // At width 1 the side gain is 1.8 and the tube drive 3, blended in at 0.025.
    c.sideGain = 1.0 + 0.8 * w;
    c.tube.set (stageIsOn (0.4 * w), 1.0 + 5.0 * (0.4 * w), 0.025 * w);
    c.monoMakerOn = settings.monoMakerOn;
    return c;
}

void StereoStage::updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept
{
    coefficients = makeStereoCoefficients (settings);

    // Floor first, then the general 0.45 fs limit, so even a tiny sample rate keeps the filter below Nyquist.
    const double f = settings.monoBassFrequency;
    sideLowpass.setFrequency (limitFrequency (f < 5.0 ? 5.0 : f, sampleRate), sampleRate);
}

void SoloLowpass::updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept
{
    // Frequency and rate start at -1, so the first call always sets the sections.
    if (settings.monoBassFrequency == frequency && sampleRate == rate)
        return;
    frequency = settings.monoBassFrequency;
    rate = sampleRate;

    const double f = limitFrequency (frequency < 10.0 ? 10.0 : frequency, sampleRate);
    sections[0].setLowpass (f, 0.541196100146197, sampleRate);
    sections[1].setLowpass (f, 1.306562964876377, sampleRate);
}
} // namespace vivoravi
