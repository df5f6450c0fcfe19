#include "OutputStage.h"

namespace vivoravi
{
void OutputStage::updateCoefficients (const BlockSettings& s, double) noexcept
{
    const double d = s.harmonicDrive;
    harmonicsActive = stageIsOn (d);
    harmonicShaper.set (s.harmonicsEven, 1.0 + 5.0 * d, s.harmonicsEven ? 0.18 * d : 0.0);
    amount = s.harmonicsAmount;
    mix = s.mix;
    dryWeight = 1.0 - s.mix;
    outputGain = s.outputGain;

    const double o = s.outputDrive;
    outputDriveActive = stageIsOn (0.45 * o);
    outputShaper.set (s.harmonicsEven, 1.0 + 2.25 * o, s.harmonicsEven ? 0.081 * o : 0.0);
    outputDriveBlend = 0.65 * o;
    softCeiling.set (s.ceilingGain);
}

namespace
{
void framesPortable (const OutputStage& stage, Float4* frames, int count) noexcept
{
    stage.processFramesPass (frames, count);
}

void pairsPortable (const OutputStage& stage, const float* wetLeft, const float* wetRight, const float* dryLeft,
                    const float* dryRight, float* outLeft, float* outRight, int m) noexcept
{
    stage.processPairsPass (wetLeft, wetRight, dryLeft, dryRight, outLeft, outRight, m);
}

#if VIVORAVI_HAS_AVX2
VIVORAVI_AVX2 void pairsAvx2 (const OutputStage& stage, const float* wetLeft, const float* wetRight,
                              const float* dryLeft, const float* dryRight, float* outLeft, float* outRight,
                              int m) noexcept
{
    stage.processPairsPass (wetLeft, wetRight, dryLeft, dryRight, outLeft, outRight, m);
}

VIVORAVI_AVX2 void framesAvx2 (const OutputStage& stage, Float4* frames, int count) noexcept
{
    stage.processFramesPass (frames, count);
}
#endif
} // namespace

void OutputStage::processFrames (Float4* frames, int count, VectorCode code) const noexcept
{
#if VIVORAVI_HAS_AVX2
    if (runsAvx2 (code))
        return framesAvx2 (*this, frames, count);
#endif
    framesPortable (*this, frames, count);
}
void OutputStage::processPairs (const float* wetLeft, const float* wetRight, const float* dryLeft,
                                const float* dryRight, float* outLeft, float* outRight, int m,
                                VectorCode code) const noexcept
{
#if VIVORAVI_HAS_AVX2
    if (runsAvx2 (code))
        return pairsAvx2 (*this, wetLeft, wetRight, dryLeft, dryRight, outLeft, outRight, m);
#endif
    pairsPortable (*this, wetLeft, wetRight, dryLeft, dryRight, outLeft, outRight, m);
}
} // namespace vivoravi
