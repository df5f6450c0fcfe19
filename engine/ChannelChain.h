#pragma once

// The channel chain's states and per-block coefficients; its passes and entry points are in ChannelFilterPass.h.

#include "BassSection.h"
#include "BlockSettings.h"
#include "LcEqStage.h"
#include "MidHighSection.h"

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

} // namespace vivoravi
