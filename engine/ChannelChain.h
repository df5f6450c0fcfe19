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

/** What the first pass of processChannelFilterBlock keeps of one sample pair for the second. */
struct ChannelPassBands
{
    Double2 xin, lp150, shaped, bassLevel;
    MidHighBands<Double2> midHigh;
};

/** The first pass for n sample pairs: for each, xin, then the bass section's filter() and the mid/high
    section's filter(), sample after sample (ChannelFilterPass.cpp). */
void runInputFilterPass (ChannelPairState& state, const BlockSettings& settings, const float* left, const float* right,
                         int n, ChannelPassBands* bands, VectorCode code = VectorCode::chosen) noexcept;

/** The chain up to the LC-EQ boost for the n samples of a stereo pair (a mono input passes the same pointer
    twice), written to boostedLeft/boostedRight; the same samples as processChannelFilters sample by sample.
    It runs in passes over chunks of the block: first every filter and detector fed by the input (many
    independent recursions, which the CPU overlaps), then the compressor gains and level weights of the detector
    levels, then the all-pass, the sum and the LC-EQ boost. Each sample's operations and their order are those
    of processChannelFilters. */
inline void processChannelFilterBlock (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                       const float* right, float* boostedLeft, float* boostedRight, int n,
                                       double& blockMaxGainReductionDb, VectorCode code = VectorCode::chosen) noexcept
{
    constexpr int chunk = 64;
    ChannelPassBands bands[chunk];
    Double2 gains[chunk];
    MidHighWeights<Double2> weights[chunk];

    for (int start = 0; start < n; start += chunk)
    {
        const int count = n - start < chunk ? n - start : chunk;

        runInputFilterPass (state, settings, left + start, right + start, count, bands, code);

        // The compressor gains and the level weights call the maths library; in a loop of their own the calls
        // do not make the loop below save and restore its registers around each of them.
        for (int i = 0; i < count; ++i)
        {
            gains[i] = state.bass.gainFor (bands[i].bassLevel, blockMaxGainReductionDb);
            weights[i] = state.midHigh.weightsFor (bands[i].midHigh);
        }

        for (int i = 0; i < count; ++i)
        {
            const auto& b = bands[i];
            const Double2 x { left[start + i], right[start + i] };
            const Double2 bassDelta = state.bass.applyGain (b.lp150, b.shaped, gains[i]);
            const auto midHigh = state.midHigh.combine (b.xin, b.midHigh, weights[i]);
            const Double2 boosted = state.lcEq.boost (channelSum (x, settings, bassDelta, midHigh));
            boostedLeft[start + i] = static_cast<float> (boosted[0]);
            boostedRight[start + i] = static_cast<float> (boosted[1]);
        }
    }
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
