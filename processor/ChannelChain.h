#pragma once

#include "BassSection.h"
#include "BlockSettings.h"
#include "LcEqStage.h"
#include "MidHighSection.h"

namespace vivoravi
{
/** Filter states, detector levels and per-block coefficients of the channel chain (bass section, mid/high
    section with Focus Mid, LC-EQ stage), for one channel (V = double) or for both channels of a stereo pair
    run side by side in the two lanes of a Double2. */
template <typename V>
struct ChannelStateT
{
    BassSectionT<V> bass;
    MidHighSectionT<V> midHigh;
    LcEqStageT<V> lcEq;

    /** Zeroes every filter and detector state; per-block coefficients are left alone. */
    void resetState() noexcept
    {
        bass.resetState();
        midHigh.resetState();
        lcEq.resetState();
    }
};

using ChannelState = ChannelStateT<double>;
using ChannelPairState = ChannelStateT<Double2>;

/** Recomputes the channel's per-block coefficients from the block's settings. */
template <typename V>
void updateChannelCoefficients (ChannelStateT<V>& state, const BlockSettings& settings, double sampleRate) noexcept
{
    state.bass.updateCoefficients (settings, sampleRate);
    state.midHigh.updateCoefficients (settings, sampleRate);
    state.lcEq.updateCoefficients (settings, sampleRate);
}

/** The chain up to the LC-EQ boost for one raw input sample x (a float value per lane): everything that carries
    state from sample to sample. The input gain feeds only the filter network; the direct term of the sum is the
    raw sample. blockMaxGainReductionDb collects the largest bass gain reduction of the block. */
template <typename V>
inline V processChannelFilters (ChannelStateT<V>& state, const BlockSettings& settings, V x,
                                double& blockMaxGainReductionDb) noexcept
{
    const V xin = roundToFloat (settings.inputGain * x);
    const V bassDelta = state.bass.process (xin, blockMaxGainReductionDb);
    const auto midHigh = state.midHigh.process (xin);
    const V channelSum = roundToFloat (x + settings.process * (bassDelta + midHigh.midHiOut) + midHigh.focusTerm);
    return state.lcEq.boost (channelSum);
}

/** Runs the whole channel chain for one raw input sample x and returns the processed sample. */
template <typename V>
inline V processChannelSample (ChannelStateT<V>& state, const BlockSettings& settings, V x,
                               double& blockMaxGainReductionDb) noexcept
{
    return state.lcEq.saturate (processChannelFilters (state, settings, x, blockMaxGainReductionDb));
}

/** The chain for one float sample of a single channel. */
inline float processChannelSample (ChannelState& state, const BlockSettings& settings, float x,
                                   double& blockMaxGainReductionDb) noexcept
{
    return static_cast<float> (processChannelSample<double> (state, settings, (double) x, blockMaxGainReductionDb));
}
} // namespace vivoravi
