#pragma once

#include "BassSection.h"
#include "BlockSettings.h"
#include "LcEqStage.h"
#include "MidHighSection.h"
#include "StereoStage.h"

namespace vivoravi
{
/** Filter states, detector levels and per-block coefficients of the channel chain (bass section, mid/high
    section with Focus Mid, LC-EQ stage) for both channels of a stereo pair, run side by side in the two lanes of a
    Double2 (a mono input runs in both lanes). */
struct ChannelPairState
{
    BassSectionT<Double2> bass;
    MidHighSectionT<Double2> midHigh;
    LcEqStageT<Double2> lcEq;

    /** Zeroes every filter and detector state; per-block coefficients are left alone. */
    void resetState() noexcept
    {
        bass.resetState();
        midHigh.resetState();
        lcEq.resetState();
    }
};

/** Recomputes the chain's per-block coefficients from the block's settings. */
inline void updateChannelCoefficients (ChannelPairState& state, const BlockSettings& settings,
                                       double sampleRate) noexcept
{
    state.bass.updateCoefficients (settings, sampleRate);
    state.midHigh.updateCoefficients (settings, sampleRate);
    state.lcEq.updateCoefficients (settings, sampleRate);
}

/** The chain up to the LC-EQ boost for the n samples of a stereo pair (a mono input passes the same pointer
    twice), written to boostedLeft/boostedRight.
    The input gain feeds only the filter network; the direct term of the channel sum is the raw sample.
    blockMaxGainReductionDb collects the largest bass gain reduction of the block.
    It runs in passes over chunks of the block: first the low-passes and peaking filters fed by the input (many
    independent recursions, which the CPU overlaps), then the bands between them and the detectors, then the
    compressor gains and level weights of the detector levels (several sample pairs at a time), then the
    all-pass and the sum, and last the LC-EQ boost. Each loop's chain of dependent steps per sample stays short,
    so the CPU overlaps many samples. Every sample pair gets the same operations in the same order whatever the
    block's length and the vector code, so a block of one is the chain sample by sample (ChannelFilterPass.cpp). */
void processChannelFilterBlock (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                const float* right, float* boostedLeft, float* boostedRight, int n,
                                double& blockMaxGainReductionDb, VectorCode code = VectorCode::chosen) noexcept;

/** The whole channel chain for the n samples of a stereo pair: processChannelFilterBlock, then the LC-EQ stage's
    coil saturation on the boosted samples (which holds no state, so it runs after the filters for the whole
    block, and its long arithmetic does not hold up the next sample's filters). */
inline void processChannelBlock (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                 const float* right, float* outLeft, float* outRight, int n,
                                 double& blockMaxGainReductionDb, VectorCode code = VectorCode::chosen) noexcept
{
    processChannelFilterBlock (state, settings, left, right, outLeft, outRight, n, blockMaxGainReductionDb, code);
    saturateBlock (state.lcEq, outLeft, outRight, n, code);
}

/** The chain for one sample pair: processChannelBlock for a block of one. A single channel runs with its sample
    in both lanes. */
inline Double2 processChannelSample (ChannelPairState& state, const BlockSettings& settings, float left, float right,
                                     double& blockMaxGainReductionDb, VectorCode code = VectorCode::chosen) noexcept
{
    float outLeft = 0.0f, outRight = 0.0f;
    processChannelBlock (state, settings, &left, &right, &outLeft, &outRight, 1, blockMaxGainReductionDb, code);
    return Double2 { outLeft, outRight };
}
} // namespace vivoravi
