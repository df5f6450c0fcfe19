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
    // With Intensity above 0 the blend runs even where the drive is too small to shape.
    coil.set (i > 0.0, 1.0 + 5.0 * (0.035 * i), i);
    coil.shapeOnlyIf (stageIsOn (0.035 * i));
}

template class LcEqStageT<double>;
template class LcEqStageT<Double2>;
} // namespace vivoravi
