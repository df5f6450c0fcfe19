/*
 * Sets the mid/high section's per-block filter coefficients, amounts and detector timings from the
 * settings and sample rate, and zeroes its sample-to-sample memory without touching coefficients.
 */
#include "MidHighSection.h"

namespace vivoravi
{
template <typename V>
void MidHighSectionT<V>::updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept
{
    auto limited = [sampleRate] (double frequency) { return limitFrequency (frequency, sampleRate); };

    // setFrequencies puts the first frequency in the low half, so bandsOf() takes 650 Hz minus 180
    // Hz for the mud band; the focus pairs give 400 minus 180 Hz and 1100 minus 600 Hz.
    filters.mudLowpasses.setFrequencies (limited (650.0), limited (180.0), sampleRate);
    filters.focusUpperLowpasses.setFrequencies (limited (400.0), limited (1100.0), sampleRate);
    filters.focusLowerLowpasses.setFrequencies (limited (180.0), limited (600.0), sampleRate);

    // The 5 Hz floor comes before the sample-rate limit.
    tuneSplitFrequency = limitFrequency (settings.tuneFrequency < 5.0 ? 5.0 : settings.tuneFrequency, sampleRate);
    filters.tuneLowpass.setFrequency (tuneSplitFrequency, sampleRate);

    Biquad peak320, peak800;
    peak320.setPeaking (limited (320.0), 0.82, -2.4, sampleRate);
    peak800.setPeaking (limited (800.0), 0.88, -2.0, sampleRate);
    filters.peaks.setHalves (peak320, peak800);
    filters.peak2100.setPeaking (limited (2100.0), 0.62, 1.8, sampleRate);

    const double p = settings.process;
    processAmount = p;
    // A 3 dB shelf gain at p = 1: 10^0.15 - 1 ≈ 0.413; p = 0 gives 0.
    shelfAmount = std::pow (10.0, 3.0 * p / 20.0) - 1.0;
    mudReduction = 0.16 * p;
    // Attack 3 ms, release 80 ms; each k = exp(-1 / (time x fs)) is the weight kept on the old
    // envelope.
    filters.mudDetector.setCoefficients (std::exp (-1.0 / (0.003 * sampleRate)), std::exp (-1.0 / (0.08 * sampleRate)));
    intensityBlend = 0.18 * settings.intensity;
    focusAmount = std::sqrt (std::max (settings.focus, 0.0));
    filters.focusDetectors.setCoefficients (std::exp (-1.0 / (0.018 * sampleRate)), std::exp (-1.0 / (0.15 * sampleRate)));
}

template <typename V>
void MidHighSectionT<V>::resetState() noexcept
{
    filters.resetState();
    allpassPreviousInput = allpassPreviousOutput = V {};
    previousProcessSignal = V {};
}

template class MidHighSectionT<double>;
template class MidHighSectionT<Double2>;
} // namespace vivoravi
