#include "StereoStage.h"

namespace vivoravi
{
namespace
{
VIVORAVI_INLINE void tubePass (const StereoCoefficients& c, float* left, float* right, int n) noexcept
{
    forEachPairInPlace (left, right, n, [&c] (auto v) VIVORAVI_INLINE_LAMBDA { return c.tube (v); });
}
} // namespace

void tubeBlock (const StereoCoefficients& c, float* left, float* right, int n, VectorCode code) noexcept
{
    runPass (code, [&] (auto) VIVORAVI_INLINE_LAMBDA { tubePass (c, left, right, n); });
}

StereoCoefficients makeStereoCoefficients (const BlockSettings& settings) noexcept
{
    StereoCoefficients c;
    const double w = settings.width;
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

void StereoStage::process (float* left, float* right, int n, VectorCode code) noexcept
{
    for (int j = 0; j < n; ++j)
        widen (left[j], right[j]);
    if (coefficients.tube.runs())
        tubeBlock (coefficients, left, right, n, code);
}

void SoloLowpass::updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept
{
    if (settings.monoBassFrequency == frequency && sampleRate == rate)
        return;
    frequency = settings.monoBassFrequency;
    rate = sampleRate;

    const double f = limitFrequency (frequency < 10.0 ? 10.0 : frequency, sampleRate);
    sections[0].setLowpass (f, 0.541196100146197, sampleRate);
    sections[1].setLowpass (f, 1.306562964876377, sampleRate);
}
} // namespace vivoravi
