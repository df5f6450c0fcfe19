/*
 * Derives the bass section's per-block values from the block settings and the sample rate. These
 * are the low-pass frequencies, the contour's two gains, the compressor's threshold and slope, the
 * detector times, and the level below which gainsFor skips the logarithm.
 */
#include "BassSection.h"

#include <limits>

namespace vivoravi
{
template <typename V>
void BassSectionT<V>::updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept
{
    filters.lowpasses.setFrequencies (limitFrequency (150.0, sampleRate), limitFrequency (55.0, sampleRate), sampleRate);

    const double amount = settings.bassAmount;
    const double pos = std::max (amount, 0.0);
    const double neg = std::max (-amount, 0.0);
    // For example, amount 2 gives a +5 dB band and a −2 dB sub, while amount −2 gives −3 dB and +6
    // dB.
    bandGain = amount >= 0.0 ? decibelsToGain (2.5 * pos) : decibelsToGain (-1.5 * neg);
    const double subGain = amount >= 0.0 ? decibelsToGain (-pos) : decibelsToGain (3.0 * neg);
    subMinusBandGain = subGain - bandGain;

    compression = settings.bassCompression;
    compressorActive = stageIsOn (compression);
    // For example, compression 0.5 gives a −18 dB threshold, a ratio of 2.75 and a slope of about
    // −0.636.
    threshold = -10.0 - 16.0 * compression;
    const double ratio = 1.0 + 3.5 * compression;
    slope = -(1.0 - 1.0 / std::max (ratio, 1.0));

    // Uses 8 ms and 120 ms time constants.
    filters.detector.setCoefficients (std::exp (-1.0 / (0.008 * sampleRate)), std::exp (-1.0 / (0.12 * sampleRate)));

    // Largest float level whose gain change is exactly 0, found against gainChangeDb itself, so the
    // logarithm is skipped only where it could not change the gain.
    kneeStartLevel = 0.0f;
    if (compressorActive)
    {
        const float inf = std::numeric_limits<float>::infinity();
        // The search starts at the knee's lower edge, threshold − 3 dB.
        float level = (float) std::pow (10.0, (threshold - 3.0) / 20.0);
        for (int i = 0; i < 64 && level > 0.0f && gainChangeDb (level) != 0.0; ++i)
            level = std::nextafter (level, 0.0f);
        for (int i = 0; i < 64 && gainChangeDb (std::nextafter (level, inf)) == 0.0; ++i)
            level = std::nextafter (level, inf);
        // If the search fails, −inf sends every level through gainChangeDb.
        kneeStartLevel = gainChangeDb (level) == 0.0 ? level : -inf;
    }
}

// The template is defined in this file, so both lane types are instantiated here.
template class BassSectionT<double>;
template class BassSectionT<Double2>;
} // namespace vivoravi
