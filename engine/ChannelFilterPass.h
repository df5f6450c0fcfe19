#pragma once

// The one composition of the channel chain: block passes over chunks of a block that run the sections' steps, and
// the chain's entry points. The passes are always inlined, so that they are compiled for the instruction set of
// the runPass() they are called in (the engine runs one per sub-block).

#include "ChannelChain.h"

#include <limits>
#include <type_traits>

namespace vivoravi
{
namespace channel_passes
{
constexpr int chunkSize = 64;

/** What the filter network hears of a raw input pair x: x times the input gain, rounded to float. */
VIVORAVI_INLINE Double2 filterInput (const BlockSettings& settings, Double2 x) noexcept
{
    return roundToFloat (settings.inputGain * x);
}

/** The channel sum that feeds the LC-EQ stage: the raw pair x, the bass and mid/high contributions scaled by
    Process, and the Focus Mid term (float values). */
VIVORAVI_INLINE Double2 channelSum (Double2 x, const BlockSettings& settings, Double2 bassDelta,
                                    const MidHighOutput<Double2>& midHigh) noexcept
{
    return roundToFloat (x + settings.process * (bassDelta + midHigh.midHiOut) + midHigh.focusTerm);
}

/** What the first two passes keep of one sample pair for the others. */
struct ChannelPassBands
{
    Double2 xin, lp150, shaped, bassLevel;
    MidHighBands<Double2> midHigh;
};

/** The first two passes: every filter and detector fed by the input, for n sample pairs, by the sections' chunk
    runs. The first runs the low-passes and peaking filters (which carry state and depend on the input alone),
    the second the bands between them and the detectors: in two loops, each sample's chain of dependent steps
    is short enough for the CPU to overlap several samples. The mud and bass detectors step together in four
    lanes. The runs and the pair hand their states back when they go, the pair first. */
VIVORAVI_INLINE void inputFilterPasses (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                        const float* right, int n, ChannelPassBands* bands) noexcept
{
    auto bass = state.bass.chunkRun();
    auto midHigh = state.midHigh.chunkRun();
    Double4 bassLowpassed[chunkSize];
    MidHighSectionT<Double2>::FilterOutputs midHighOutputs[chunkSize];

    for (int i = 0; i < n; ++i)
    {
        const Double2 xin = filterInput (settings, Double2 { left[i], right[i] });
        bands[i].xin = xin;
        bassLowpassed[i] = bass.lowpass (xin);
        midHighOutputs[i] = midHigh.lowpassesAndPeaks (xin);
    }

    PeakDetectorPair<Double2> mudAndBass (midHigh.mudDetector(), bass.detector());
    for (int i = 0; i < n; ++i)
    {
        auto& b = bands[i];
        state.bass.contour (bassLowpassed[i], b.lp150, b.shaped);
        midHigh.bandsOf (midHighOutputs[i], b.midHigh);
        const Double4 levels = roundToFloat (mudAndBass.process (magnitude (b.midHigh.mudBand), magnitude (b.shaped)));
        b.midHigh.mudLevel = lowHalf (levels);
        b.bassLevel = highHalf (levels);
    }
}

/** P consecutive sample pairs' values of one field of the bands in the lanes of W (Double2: one pair, Double4:
    two, Double8: four), the first pair lowest; and back. */
template <typename W, typename Field>
VIVORAVI_INLINE W gatherPairs (const ChannelPassBands* b, Field field) noexcept
{
    if constexpr (std::is_same_v<W, Double2>)
        return field (b[0]);
    else if constexpr (std::is_same_v<W, Double4>)
        return join (field (b[0]), field (b[1]));
    else
        return join (join (field (b[0]), field (b[1])), join (field (b[2]), field (b[3])));
}

template <typename Store>
VIVORAVI_INLINE void scatterPairs (Double2 v, Store store) noexcept
{
    store (0, v);
}

template <typename Store>
VIVORAVI_INLINE void scatterPairs (Double4 v, Store store) noexcept
{
    store (0, lowHalf (v));
    store (1, highHalf (v));
}

template <typename Store>
VIVORAVI_INLINE void scatterPairs (Double8 v, Store store) noexcept
{
    scatterPairs (lowHalf (v), store);
    scatterPairs (highHalf (v), [&store] (int k, Double2 pair) VIVORAVI_INLINE_LAMBDA { store (k + 2, pair); });
}

/** The compressor gains and level weights of the pairs from `start` on, as many pairs at a time as W holds, while
    that many are left; returns the first pair not done. The largest gain reduction is held in lanes of its own
    through the loop and raises blockMaxGainReductionDb once at the end. */
template <typename W>
VIVORAVI_INLINE int levelSteps (const ChannelPairState& state, const ChannelPassBands* bands, int start, int n,
                                Double2* gains, MidHighWeights<Double2>* weights,
                                double& blockMaxGainReductionDb) noexcept
{
    constexpr int pairs = (int) (sizeof (W) / sizeof (Double2));
    constexpr double none = -std::numeric_limits<double>::infinity();
    W largestReduction = splat<W> (none);
    int i = start;
    for (; i + pairs <= n; i += pairs)
    {
        const ChannelPassBands* b = bands + i;
        const auto bassLevel = [] (const auto& x) VIVORAVI_INLINE_LAMBDA { return x.bassLevel; };
        const auto mudLevel = [] (const auto& x) VIVORAVI_INLINE_LAMBDA { return x.midHigh.mudLevel; };
        const auto lowLevel = [] (const auto& x) VIVORAVI_INLINE_LAMBDA { return x.midHigh.focusLevelLow; };
        const auto highLevel = [] (const auto& x) VIVORAVI_INLINE_LAMBDA { return x.midHigh.focusLevelHigh; };

        const W gain = state.bass.gainsFor (gatherPairs<W> (b, bassLevel), largestReduction);
        scatterPairs (gain, [&] (int k, Double2 pair) VIVORAVI_INLINE_LAMBDA { gains[i + k] = pair; });

        const auto w = state.midHigh.weightsFor (gatherPairs<W> (b, mudLevel), gatherPairs<W> (b, lowLevel),
                                                 gatherPairs<W> (b, highLevel));
        scatterPairs (w.mud, [&] (int k, Double2 pair) VIVORAVI_INLINE_LAMBDA { weights[i + k].mud = pair; });
        scatterPairs (w.focusLow, [&] (int k, Double2 pair) VIVORAVI_INLINE_LAMBDA { weights[i + k].focusLow = pair; });
        scatterPairs (w.focusHigh, [&] (int k, Double2 p) VIVORAVI_INLINE_LAMBDA { weights[i + k].focusHigh = p; });
    }
    raiseToLargestLane (blockMaxGainReductionDb, largestReduction);
    return i;
}

/** The third pass: the compressor gains and the level weights of the detector levels, which depend on nothing
    else: four sample pairs at a time in eight lanes where the code has AVX-512 (EightLanes), then two pairs at a
    time in four, and an odd last pair in two (the same steps). */
template <bool EightLanes>
VIVORAVI_INLINE void levelPass (const ChannelPairState& state, const ChannelPassBands* bands, int n, Double2* gains,
                                MidHighWeights<Double2>* weights, double& blockMaxGainReductionDb) noexcept
{
    int i = 0;
    if constexpr (EightLanes)
        i = levelSteps<Double8> (state, bands, i, n, gains, weights, blockMaxGainReductionDb);
    i = levelSteps<Double4> (state, bands, i, n, gains, weights, blockMaxGainReductionDb);
    levelSteps<Double2> (state, bands, i, n, gains, weights, blockMaxGainReductionDb);
}

/** The whole chain up to the boost for one chunk of at most chunkSize sample pairs. The filters fed by the input
    and the LC-EQ boost step in the chunk runs of their sections and stage; combine() steps the mid/high
    section's memory in place (in a run of its own, it made the portable code slower). */
template <bool EightLanes>
VIVORAVI_INLINE void chunkPasses (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                  const float* right, float* boostedLeft, float* boostedRight, int n,
                                  double& blockMaxGainReductionDb) noexcept
{
    ChannelPassBands bands[chunkSize];
    Double2 gains[chunkSize];
    MidHighWeights<Double2> weights[chunkSize];

    inputFilterPasses (state, settings, left, right, n, bands);
    levelPass<EightLanes> (state, bands, n, gains, weights, blockMaxGainReductionDb);

    // The LC-EQ boost's recursion in a loop of its own, after the sums: the chain of dependent steps from a
    // pair's bands to its sum is long, and the boost's own is short.
    Double2 sums[chunkSize];
    for (int i = 0; i < n; ++i)
    {
        const auto& b = bands[i];
        const Double2 x { left[i], right[i] };
        const Double2 bassDelta = state.bass.applyGain (b.lp150, b.shaped, gains[i]);
        sums[i] = channelSum (x, settings, bassDelta, state.midHigh.combine (b.xin, b.midHigh, weights[i]));
    }
    auto lcEq = state.lcEq.chunkRun();
    for (int i = 0; i < n; ++i)
    {
        const Double2 boosted = lcEq.boost (sums[i]);
        boostedLeft[i] = static_cast<float> (boosted[0]);
        boostedRight[i] = static_cast<float> (boosted[1]);
    }
}

template <bool EightLanes>
VIVORAVI_INLINE void blockPasses (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                  const float* right, float* boostedLeft, float* boostedRight, int n,
                                  double& blockMaxGainReductionDb) noexcept
{
    for (int start = 0; start < n; start += chunkSize)
    {
        const int count = n - start < chunkSize ? n - start : chunkSize;
        chunkPasses<EightLanes> (state, settings, left + start, right + start, boostedLeft + start,
                                 boostedRight + start, count, blockMaxGainReductionDb);
    }
}
} // namespace channel_passes

/** The chain up to the LC-EQ boost for the n samples of a stereo pair (a mono input passes the same pointer
    twice), written to boostedLeft/boostedRight, in the instruction set `set` (the tag runPass() hands its pass).
    The input gain feeds only the filter network; the direct term of the channel sum is the raw sample.
    blockMaxGainReductionDb collects the largest bass gain reduction of the block.
    It runs in passes over chunks of the block: first the low-passes and peaking filters fed by the input (many
    independent recursions, which the CPU overlaps), then the bands between them and the detectors, then the
    compressor gains and level weights of the detector levels (several sample pairs at a time), then the
    all-pass and the sum, and last the LC-EQ boost. Each loop's chain of dependent steps per sample stays short,
    so the CPU overlaps many samples. Every sample pair gets the same operations in the same order whatever the
    block's length and the instruction set, so a block of one is the chain sample by sample. */
template <typename Set>
VIVORAVI_INLINE void processChannelFilterBlock (Set, ChannelPairState& state, const BlockSettings& settings,
                                                const float* left, const float* right, float* boostedLeft,
                                                float* boostedRight, int n, double& blockMaxGainReductionDb) noexcept
{
    constexpr bool eightLanes = Set::value == InstructionSet::avx512;
    channel_passes::blockPasses<eightLanes> (state, settings, left, right, boostedLeft, boostedRight, n,
                                             blockMaxGainReductionDb);
}

/** The whole channel chain for the n samples of a stereo pair: processChannelFilterBlock, then the LC-EQ stage's
    coil saturation on the boosted samples (which holds no state, so it runs after the filters for the whole
    block, and its long arithmetic does not hold up the next sample's filters). */
template <typename Set>
VIVORAVI_INLINE void processChannelBlock (Set set, ChannelPairState& state, const BlockSettings& settings,
                                          const float* left, const float* right, float* outLeft, float* outRight,
                                          int n, double& blockMaxGainReductionDb) noexcept
{
    processChannelFilterBlock (set, state, settings, left, right, outLeft, outRight, n, blockMaxGainReductionDb);
    saturateBlock (state.lcEq, outLeft, outRight, n);
}

/** The chain for one sample pair: processChannelBlock for a block of one, in the chosen code. A single channel
    runs with its sample in both lanes. */
inline Double2 processChannelSample (ChannelPairState& state, const BlockSettings& settings, float left, float right,
                                     double& blockMaxGainReductionDb) noexcept
{
    float outLeft = 0.0f, outRight = 0.0f;
    runPass (VectorCode::chosen, [&] (auto set) VIVORAVI_INLINE_LAMBDA {
        processChannelBlock (set, state, settings, &left, &right, &outLeft, &outRight, 1, blockMaxGainReductionDb);
    });
    return Double2 { outLeft, outRight };
}
} // namespace vivoravi
