#pragma once

#include "BassSection.h"
#include "BlockSettings.h"
#include "LcEqStage.h"
#include "MidHighSection.h"
#include "StereoStage.h"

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

/** The channel sum that feeds the LC-EQ stage: the raw sample x, the bass and mid/high contributions scaled by
    Process, and the Focus Mid term (float values). */
template <typename V>
VIVORAVI_INLINE V channelSum (V x, const BlockSettings& settings, V bassDelta, const MidHighOutput<V>& midHigh) noexcept
{
    return roundToFloat (x + settings.process * (bassDelta + midHigh.midHiOut) + midHigh.focusTerm);
}

/** What the filter network hears of a raw input sample x: x times the input gain, rounded to float. */
template <typename V>
VIVORAVI_INLINE V filterInput (const BlockSettings& settings, V x) noexcept
{
    return roundToFloat (settings.inputGain * x);
}

/** The chain up to the LC-EQ boost for one raw input sample x (a float value per lane): everything that carries
    state from sample to sample. The input gain feeds only the filter network; the direct term of the sum is the
    raw sample. blockMaxGainReductionDb collects the largest bass gain reduction of the block. */
template <typename V>
inline V processChannelFilters (ChannelStateT<V>& state, const BlockSettings& settings, V x,
                                double& blockMaxGainReductionDb) noexcept
{
    const V xin = filterInput (settings, x);
    const V bassDelta = state.bass.process (xin, blockMaxGainReductionDb);
    const auto midHigh = state.midHigh.process (xin);
    return state.lcEq.boost (channelSum (x, settings, bassDelta, midHigh));
}

/** What the first pass of processChannelFilterBlock keeps of one sample pair for the others. */
struct ChannelPassBands
{
    Double2 xin, lp150, shaped, bassLevel;
    MidHighBands<Double2> midHigh;
};

/** The chain up to the LC-EQ boost for the n samples of a stereo pair (a mono input passes the same pointer
    twice), written to boostedLeft/boostedRight; the same samples as processChannelFilters sample by sample.
    It runs in passes over chunks of the block: first the low-passes and peaking filters fed by the input (many
    independent recursions, which the CPU overlaps), then the bands between them and the detectors, then the
    compressor gains and level weights of the detector levels (two sample pairs at a time), then the all-pass
    and the sum, and last the LC-EQ boost. Each loop's chain of dependent steps per sample stays short, so the
    CPU overlaps many samples. Each sample's operations and their order are those of processChannelFilters
    (ChannelFilterPass.cpp). */
void processChannelFilterBlock (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                const float* right, float* boostedLeft, float* boostedRight, int n,
                                double& blockMaxGainReductionDb, VectorCode code = VectorCode::chosen) noexcept;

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
