#pragma once

#include "BlockSettings.h"
#include "FastMath.h"
#include "SoftSaturator.h"
#include <cmath>

namespace vivoravi
{
/** Soft ceiling with a knee at 0.98 C; approaches C without reaching it. */
struct SoftCeiling
{
    double ceiling = 1.0;
    double knee = 0.98;
    double range = 0.02;
    double rangeScale = 50.0;  // 1 / range

    void set (double ceilingGain) noexcept
    {
        ceiling = ceilingGain;
        knee = 0.98 * ceilingGain;
        range = ceilingGain - knee;
        rangeScale = 1.0 / range;
    }

    /** Every lane of a value, a Double2 or a Double4 (float values): x up to the knee, above it
        knee + range (1 - e^(-(|x| - knee) / range)) with the sign of x, rounded to float. */
    template <typename V>
    VIVORAVI_INLINE V operator() (V x) const noexcept
    {
        const V ax = magnitude (x);
        const auto below = ax <= splat<V> (knee);
        if (everyLane (below))
            return x;
        const V y = knee + range * (1.0 - expLanes (-(ax - knee) * rangeScale));
        return selectWhere (below, x, roundToFloat (withSignOf (y, x)));
    }

    float operator() (float x) const noexcept { return static_cast<float> ((*this) ((double) x)); }
};

/** Output stage: harmonics, dry/wet, output gain, output drive and the soft ceiling, per sample. Holds no state
    from sample to sample; the oversampled path runs the step at 4x and the ceiling once more at the base rate. */
class OutputStage
{
public:
    /** The block's constants (the step does not depend on the sample rate). */
    void updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept;

    /** Nothing to reset: the stage carries no state. */
    void resetState() noexcept {}

    /** The output step for one channel's sample (V = double), for both channels (V = Double2) or for two
        frames of both (Double4), float values: wet is the processed signal, dry the raw input. Each of the four
        steps works in double and hands a float to the next one. */
    template <typename V>
    VIVORAVI_INLINE V process (V wet, V dry) const noexcept
    {
        V x = harmonics (wet);
        x = roundToFloat ((x * mix + dry * dryWeight) * outputGain);
        x = outputDrive (x);
        return softCeiling (x);
    }

    float process (float wet, float dry) const noexcept
    {
        return static_cast<float> (process<double> (wet, dry));
    }

    /** The soft ceiling alone, for the oversampled path's second pass at the base rate. */
    template <typename V>
    V ceiling (V x) const noexcept { return softCeiling (x); }

    /** The step on m pairs: wet from wetLeft/wetRight, dry from dryLeft/dryRight, the results into
        outLeft/outRight (which may be the wet arrays). The step holds no state, so two pairs run in four lanes
        at once, an odd last one in two. A block pass: compiled for the runPass() it is called in. */
    VIVORAVI_INLINE void processPairs (const float* wetLeft, const float* wetRight, const float* dryLeft,
                                       const float* dryRight, float* outLeft, float* outRight, int m) const noexcept
    {
        forEachPair (m, [&] (int j, auto lanes) VIVORAVI_INLINE_LAMBDA {
            using W = decltype (lanes);
            storePairs (process (loadPairs<W> (wetLeft, wetRight, j), loadPairs<W> (dryLeft, dryRight, j)), outLeft,
                        outRight, j);
        });
    }

    /** The step on `count` oversampled frames in place: each frame is four lanes (processed left, right, raw
        left, right) and the result replaces the processed pair. The step holds no state, so two frames run in
        four lanes at once, an odd last one in two. A block pass: compiled for the runPass() it is called in. */
    VIVORAVI_INLINE void processFrames (Float4* frames, int count) const noexcept
    {
        forEachPair (count, [&] (int f, auto lanes) VIVORAVI_INLINE_LAMBDA {
            // Frame f's processed pair (lanes 0, 1) and raw pair (lanes 2, 3), and frame f + 1's beside them.
            using W = decltype (lanes);
            W wet {}, dry {};
            for (int k = 0; k < lanesIn<W>; k += 2)
            {
                const Float4& frame = frames[f + k / 2];
                wet[k] = frame[0];
                wet[k + 1] = frame[1];
                dry[k] = frame[2];
                dry[k + 1] = frame[3];
            }
            const W y = process (wet, dry);
            for (int k = 0; k < lanesIn<W>; k += 2)
            {
                Float4& frame = frames[f + k / 2];
                frame[0] = static_cast<float> (y[k]);
                frame[1] = static_cast<float> (y[k + 1]);
            }
        });
    }

private:
    SoftSaturator harmonics;
    double mix = 1.0;
    double dryWeight = 0.0; // 1 - mix
    double outputGain = 1.0;
    SoftSaturator outputDrive;
    SoftCeiling softCeiling;
};
} // namespace vivoravi
