#pragma once

#include "BassSection.h"
#include "BlockSettings.h"
#include "LcEqStage.h"
#include "MidHighSection.h"

namespace vivoravi
{
/** Per-channel filter states, detector levels and per-block coefficients of the channel chain
    (bass section, mid/high section with Focus Mid, LC-EQ stage). */
struct ChannelState
{
    BassSection bass;
    MidHighSection midHigh;
    LcEqStage lcEq;

    /** Zeroes every filter and detector state; per-block coefficients are left alone. */
    void resetState() noexcept
    {
        bass.resetState();
        midHigh.resetState();
        lcEq.resetState();
    }
};

/** Recomputes the channel's per-block coefficients from the block's settings. */
void updateChannelCoefficients (ChannelState& state, const BlockSettings& settings, double sampleRate) noexcept;

/** Runs the channel chain for one raw input sample x and returns the processed sample.
    The input gain feeds only the filter network; the direct term of the sum is the raw sample.
    blockMaxGainReductionDb collects the largest bass gain reduction of the block. */
inline float processChannelSample (ChannelState& state, const BlockSettings& settings, float x,
                                   double& blockMaxGainReductionDb) noexcept
{
    const auto xin = static_cast<float> (settings.inputGain * x);
    const float bassDelta = state.bass.process (xin, blockMaxGainReductionDb);
    const auto midHigh = state.midHigh.process (xin);
    const auto channelSum = static_cast<float> ((double) x
                                                + settings.process * ((double) bassDelta + (double) midHigh.midHiOut)
                                                + (double) midHigh.focusTerm);
    return state.lcEq.process (channelSum);
}
} // namespace vivoravi
