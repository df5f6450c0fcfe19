#include "OutputStage.h"

namespace vivoravi
{
void OutputStage::updateCoefficients (const BlockSettings& s, double) noexcept
{
    const double d = s.harmonicDrive;
    harmonicsActive = d > 0.0001;
    harmonicShaper.set (s.harmonicsEven, 1.0 + 5.0 * d, s.harmonicsEven ? 0.18 * d : 0.0);
    amount = s.harmonicsAmount;
    mix = s.mix;
    dryWeight = 1.0 - s.mix;
    outputGain = s.outputGain;

    const double o = s.outputDrive;
    outputDriveActive = 0.45 * o > 0.0001;
    outputShaper.set (s.harmonicsEven, 1.0 + 2.25 * o, s.harmonicsEven ? 0.081 * o : 0.0);
    outputDriveBlend = 0.65 * o;
    softCeiling.set (s.ceilingGain);
}
} // namespace vivoravi
