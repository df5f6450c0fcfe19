#pragma once

#include "BlockSettings.h"

namespace vivoravi
{
/** Per-channel filter states, detector levels and per-block coefficients of the channel chain
    (bass section, mid/high section with Focus Mid, LC-EQ stage). */
struct ChannelState
{
    /** Zeroes every filter and detector state; per-block coefficients are left alone. */
    void resetState() noexcept {}
};

/** Recomputes the channel's per-block coefficients from the block's settings. */
void updateChannelCoefficients (ChannelState& state, const BlockSettings& settings, double sampleRate) noexcept;

/** Runs the channel chain for one raw input sample x and returns the processed sample.
    blockMaxGainReductionDb collects the largest bass gain reduction of the block. */
float processChannelSample (ChannelState& state, const BlockSettings& settings, float x,
                            double& blockMaxGainReductionDb) noexcept;
} // namespace vivoravi
