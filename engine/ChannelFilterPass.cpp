#include "ChannelChain.h"

#include <limits>

namespace vivoravi
{
namespace
{
constexpr int chunkSize = 64;

/** The four lanes of two detectors side by side: a's coefficients in the low half, b's in the high half. */
DetectorLanes<Double4> joinDetectors (const DetectorCoefficients& a, const DetectorCoefficients& b) noexcept
{
    const auto low = DetectorLanes<Double2>::of (a), high = DetectorLanes<Double2>::of (b);
    return { join (low.attack, high.attack), join (low.release, high.release),
             join (low.oneMinusAttack, high.oneMinusAttack), join (low.oneMinusRelease, high.oneMinusRelease) };
}

/** The first two passes: every filter and detector fed by the input, for n sample pairs, by the sections' own
    steps. The first runs the low-passes and peaking filters (which carry state and depend on the input alone),
    the second the bands between them and the detectors: in two loops, each sample's chain of dependent steps
    is short enough for the CPU to overlap several samples. The mud and bass detectors, which the two sections
    run on their own, step together in four lanes. The filter states are copied into locals for the loops (so
    the stores of the bands cannot make the compiler reload them) and handed back at the end. */
VIVORAVI_INLINE void inputFilterPasses (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                        const float* right, int n, ChannelPassBands* bands) noexcept
{
    using MidHighOutputs = MidHighSectionT<Double2>::FilterOutputs;
    const auto& bass = state.bass;
    const auto& midHigh = state.midHigh;
    auto bassFilters = bass.filterState();
    auto midHighFilters = midHigh.filterState();
    Double4 bassLowpassed[chunkSize];
    MidHighOutputs midHighOutputs[chunkSize];

    for (int i = 0; i < n; ++i)
    {
        const Double2 xin = filterInput (settings, Double2 { left[i], right[i] });
        bands[i].xin = xin;
        bassLowpassed[i] = bass.lowpass (bassFilters, xin);
        midHighOutputs[i] = midHigh.lowpassesAndPeaks (midHighFilters, xin);
    }

    const auto mudAndBass = joinDetectors (midHigh.mudDetectorCoefficients(), bass.detectorCoefficients());
    Double4 envelopes = join (midHighFilters.mudEnvelope, bassFilters.envelope);
    for (int i = 0; i < n; ++i)
    {
        auto& b = bands[i];
        bass.contour (bassLowpassed[i], b.lp150, b.shaped);
        midHigh.bandsOf (midHighFilters, midHighOutputs[i], b.midHigh);
        envelopes = mudAndBass.step (envelopes, join (magnitude (b.midHigh.mudBand), magnitude (b.shaped)));
        const Double4 levels = roundToFloat (envelopes);
        b.midHigh.mudLevel = lowHalf (levels);
        b.bassLevel = highHalf (levels);
    }

    midHighFilters.mudEnvelope = lowHalf (envelopes);
    bassFilters.envelope = highHalf (envelopes);
    state.bass.filterState() = bassFilters;
    state.midHigh.filterState() = midHighFilters;
}

/** The second pass: the compressor gains and the level weights of the detector levels, which depend on nothing
    else, two sample pairs at a time in four lanes and an odd last pair in two (the same steps). */
VIVORAVI_INLINE void levelPass (const ChannelPairState& state, const ChannelPassBands* bands, int n, Double2* gains,
                                MidHighWeights<Double2>* weights, double& blockMaxGainReductionDb) noexcept
{
    constexpr double none = -std::numeric_limits<double>::infinity();
    Double4 largestReduction = splat<Double4> (none);
    int i = 0;
    for (; i + 1 < n; i += 2)
    {
        const auto& b0 = bands[i];
        const auto& b1 = bands[i + 1];
        const Double4 gain = state.bass.gainsFor (join (b0.bassLevel, b1.bassLevel), largestReduction);
        gains[i] = lowHalf (gain);
        gains[i + 1] = highHalf (gain);

        const auto w = state.midHigh.weightsFor (join (b0.midHigh.mudLevel, b1.midHigh.mudLevel),
                                                 join (b0.midHigh.focusLevelLow, b1.midHigh.focusLevelLow),
                                                 join (b0.midHigh.focusLevelHigh, b1.midHigh.focusLevelHigh));
        weights[i] = { lowHalf (w.mud), lowHalf (w.focusLow), lowHalf (w.focusHigh) };
        weights[i + 1] = { highHalf (w.mud), highHalf (w.focusLow), highHalf (w.focusHigh) };
    }
    raiseToLargestLane (blockMaxGainReductionDb, largestReduction);

    for (; i < n; ++i)
    {
        gains[i] = state.bass.gainFor (bands[i].bassLevel, blockMaxGainReductionDb);
        weights[i] = state.midHigh.weightsFor (bands[i].midHigh);
    }
}

/** The whole chain up to the boost for one chunk of at most chunkSize sample pairs. */
VIVORAVI_INLINE void chunkPasses (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                  const float* right, float* boostedLeft, float* boostedRight, int n,
                                  double& blockMaxGainReductionDb) noexcept
{
    ChannelPassBands bands[chunkSize];
    Double2 gains[chunkSize];
    MidHighWeights<Double2> weights[chunkSize];

    inputFilterPasses (state, settings, left, right, n, bands);
    levelPass (state, bands, n, gains, weights, blockMaxGainReductionDb);

    // The LC-EQ boost's recursion in a loop of its own, after the sums: the chain of dependent steps from a
    // pair's bands to its sum is long, and the boost's own is short.
    Double2 sums[chunkSize];
    for (int i = 0; i < n; ++i)
    {
        const auto& b = bands[i];
        const Double2 x { left[i], right[i] };
        const Double2 bassDelta = state.bass.applyGain (b.lp150, b.shaped, gains[i]);
        const auto midHigh = state.midHigh.combine (b.xin, b.midHigh, weights[i]);
        sums[i] = channelSum (x, settings, bassDelta, midHigh);
    }
    for (int i = 0; i < n; ++i)
    {
        const Double2 boosted = state.lcEq.boost (sums[i]);
        boostedLeft[i] = static_cast<float> (boosted[0]);
        boostedRight[i] = static_cast<float> (boosted[1]);
    }
}

VIVORAVI_INLINE void blockPasses (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                  const float* right, float* boostedLeft, float* boostedRight, int n,
                                  double& blockMaxGainReductionDb) noexcept
{
    for (int start = 0; start < n; start += chunkSize)
    {
        const int count = n - start < chunkSize ? n - start : chunkSize;
        chunkPasses (state, settings, left + start, right + start, boostedLeft + start, boostedRight + start, count,
                     blockMaxGainReductionDb);
    }
}
} // namespace

void processChannelFilterBlock (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                const float* right, float* boostedLeft, float* boostedRight, int n,
                                double& blockMaxGainReductionDb, VectorCode code) noexcept
{
    runPass (code, [&] () VIVORAVI_INLINE_LAMBDA {
        blockPasses (state, settings, left, right, boostedLeft, boostedRight, n, blockMaxGainReductionDb);
    });
}
} // namespace vivoravi
