#include "LcEqStage.h"

namespace vivoravi
{
template <typename V>
void LcEqStageT<V>::updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept
{
    const double i = settings.intensity;
    intensity = i;
    centreFrequency = limitFrequency (settings.lcEqFrequency < 10.0 ? 10.0 : settings.lcEqFrequency, sampleRate);
    peak.setPeaking (centreFrequency, 0.72, 4.5 * i, sampleRate);
    drive = 1.0 + 5.0 * (0.035 * i);
    saturationNorm = tanhOneExp (drive);
    saturationActive = 0.035 * i > 0.0001;
}

template class LcEqStageT<double>;
template class LcEqStageT<Double2>;
} // namespace vivoravi
