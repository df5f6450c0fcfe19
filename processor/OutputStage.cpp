/*
 * Turns one block's settings into the constants the output step reads, so `outputStep` sets up
 * nothing per sample. Bias is added only in even mode; odd mode gets zero.
 */
#include "OutputStage.h"

namespace vivoravi
{
OutputCoefficients makeOutputCoefficients (const BlockSettings& s) noexcept
{
    OutputCoefficients c;
    const double d = s.harmonicDrive;
    c.harmonicsActive = d > 0.0001;
    c.harmonicShaper.set (s.harmonicsEven, 1.0 + 5.0 * d, s.harmonicsEven ? 0.18 * d : 0.0);
    c.amount = s.harmonicsAmount;
    c.mix = s.mix;
    c.dryWeight = 1.0 - s.mix;
    c.outputGain = s.outputGain;

    const double o = s.outputDrive;
    c.outputDrive = o;
    // The test scales the drive by 0.45, so a drive of 0.0002 (0.00009) leaves the output shaper
    // off.
    c.outputDriveActive = 0.45 * o > 0.0001;
    c.outputShaper.set (s.harmonicsEven, 1.0 + 2.25 * o, s.harmonicsEven ? 0.081 * o : 0.0);
    c.outputDriveBlend = 0.65 * o;
    c.ceiling.set (s.ceilingGain);
    return c;
}
} // namespace vivoravi
