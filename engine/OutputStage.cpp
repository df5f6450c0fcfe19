/*
 * Turns one block's settings into the output stage's constants: two saturators scaled by their
 * drive amounts, the dry/wet weights, the output gain and the soft ceiling.
 */
#include "OutputStage.h"

namespace vivoravi
{
void OutputStage::updateCoefficients (const BlockSettings& s, double) noexcept
{
    const double d = s.harmonicDrive;
    harmonics.set (stageIsOn (d), 1.0 + 5.0 * d, s.harmonicsAmount, s.harmonicsEven, s.harmonicsEven ? 0.18 * d : 0.0);
    mix = s.mix;
    dryWeight = 1.0 - s.mix;
    outputGain = s.outputGain;

    const double o = s.outputDrive;
    // With o = 1 this passes 3.25 and 0.65, plus 0.081 in even mode.
    outputDrive.set (stageIsOn (0.45 * o), 1.0 + 2.25 * o, 0.65 * o, s.harmonicsEven, s.harmonicsEven ? 0.081 * o : 0.0);
    softCeiling.set (s.ceilingGain);
}

} // namespace vivoravi
