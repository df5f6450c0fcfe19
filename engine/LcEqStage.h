#pragma once

#include "BlockSettings.h"
#include "FastMath.h"
#include "SoftSaturator.h"
#include "Filters.h"

namespace vivoravi
{
/** LC-EQ stage of one channel: a broad peaking boost at the LC-EQ frequency and a gentle coil saturation,
    both blended in by Intensity. Input is the channel sum, output the channel's processed sample (float values).
    V is double for one channel or Double2 for a pair of channels. */
template <typename V>
class LcEqStageT
{
public:
    /** Centre (10 Hz floor, 0.45 fs limit), boost and saturation for the block. */
    void updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept;

    void resetState() noexcept { peak.resetState(); }

    V process (V channelSum) noexcept { return saturate (boost (channelSum)); }

    /** The peaking boost blended in by Intensity: the filtering part, which carries state from sample to sample. */
    V boost (V channelSum) noexcept { return boostWith (peak, channelSum); }

    /** The stage's part in a block pass over one chunk: the peaking filter, held in a copy of its own for the
        chunk's boost loop (so that the stores of the loop's results cannot make the compiler reload it), and
        handed back to the stage when the run ends. */
    class ChunkRun
    {
    public:
        VIVORAVI_INLINE explicit ChunkRun (LcEqStageT& s) noexcept : stage (s), peak (s.peak) {}

        /** The stage's boost() on the run's copy of the filter. */
        VIVORAVI_INLINE V boost (V channelSum) noexcept { return stage.boostWith (*peak, channelSum); }

    private:
        const LcEqStageT& stage;
        ChunkCopy<BiquadT<V>> peak;
    };

    VIVORAVI_INLINE ChunkRun chunkRun() noexcept { return ChunkRun (*this); }

    /** The coil saturation blended in by Intensity, on the boosted sample; holds no state, so it takes any lane
        type W (one channel, a pair, two pairs), whatever the stage's own. */
    template <typename W>
    VIVORAVI_INLINE W saturate (W s) const noexcept
    {
        return coil (s);
    }

    /** False when saturate() returns its input unchanged (Intensity 0). */
    bool saturates() const noexcept { return coil.runs(); }

    double getCentreFrequency() const noexcept { return centreFrequency; }

private:
    /** boost() through the peaking filter f (the stage's own, or a chunk run's copy). */
    VIVORAVI_INLINE V boostWith (BiquadT<V>& f, V s) const noexcept
    {
        const V y = roundToFloat (f.process (s));
        return roundToFloat (s + intensity * roundToFloat (y - s));
    }

    BiquadT<V> peak;
    double intensity = 0.0;          // I
    SoftSaturator coil;              // drive k = 1 + 5 x 0.035 I, blend I, shaping while stageIsOn (0.035 I)
    double centreFrequency = 0.0;
};

using LcEqStage = LcEqStageT<double>;

/** The stage's saturate() on n sample pairs in place (float values): it holds no state, so two pairs run in four
    lanes at once, an odd last pair in two. A block pass: compiled for the runPass() it is called in. */
VIVORAVI_INLINE void saturateBlock (const LcEqStageT<Double2>& stage, float* left, float* right, int n) noexcept
{
    if (! stage.saturates())
        return; // the floats stay as they are
    forEachPairInPlace (left, right, n, [&stage] (auto v) VIVORAVI_INLINE_LAMBDA { return stage.saturate (v); });
}
} // namespace vivoravi
