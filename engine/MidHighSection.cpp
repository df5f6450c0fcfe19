#include "MidHighSection.h"

namespace vivoravi
{
template <typename V>
void MidHighSectionT<V>::updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept
{
    auto setLowpass = [sampleRate] (OnePoleLowpassT<V>& filter, double frequency)
    {
        filter.setFrequency (limitFrequency (frequency, sampleRate), sampleRate);
    };

    setLowpass (mudLowpass180, 180.0);
    setLowpass (mudLowpass650, 650.0);
    setLowpass (focusLowpass180, 180.0);
    setLowpass (focusLowpass400, 400.0);
    setLowpass (focusLowpass600, 600.0);
    setLowpass (focusLowpass1100, 1100.0);

    tuneSplitFrequency = limitFrequency (settings.tuneFrequency < 5.0 ? 5.0 : settings.tuneFrequency, sampleRate);
    tuneLowpass.setFrequency (tuneSplitFrequency, sampleRate);

    peak320.setPeaking (limitFrequency (320.0, sampleRate), 0.82, -2.4, sampleRate);
    peak800.setPeaking (limitFrequency (800.0, sampleRate), 0.88, -2.0, sampleRate);
    peak2100.setPeaking (limitFrequency (2100.0, sampleRate), 0.62, 1.8, sampleRate);

    const double p = settings.process;
    processAmount = p;
    shelfAmount = std::pow (10.0, 3.0 * p / 20.0) - 1.0;
    mudReduction = 0.16 * p;
    mudDetector.set (std::exp (-1.0 / (0.003 * sampleRate)), std::exp (-1.0 / (0.08 * sampleRate)));
    intensityBlend = 0.18 * settings.intensity;
    focusAmount = std::sqrt (std::max (settings.focus, 0.0));
    focusDetector.set (std::exp (-1.0 / (0.018 * sampleRate)), std::exp (-1.0 / (0.15 * sampleRate)));
}

template <typename V>
void MidHighSectionT<V>::resetState() noexcept
{
    for (auto* filter : { &mudLowpass180, &mudLowpass650, &tuneLowpass, &focusLowpass180, &focusLowpass400,
                          &focusLowpass600, &focusLowpass1100 })
        filter->resetState();
    for (auto* filter : { &peak320, &peak800, &peak2100 })
        filter->resetState();
    mudEnvelope = V {};
    allpassPreviousInput = allpassPreviousOutput = V {};
    previousProcessSignal = V {};
    focusEnvelopeLow = focusEnvelopeHigh = V {};
}

template class MidHighSectionT<double>;
template class MidHighSectionT<Double2>;
} // namespace vivoravi
