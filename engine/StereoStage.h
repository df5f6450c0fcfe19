#pragma once

#include "BlockSettings.h"
#include "FastMath.h"
#include "SoftSaturator.h"
#include "Filters.h"

namespace vivoravi
{
/** Per-block values of the stereo stage (side gain and tube stage). */
struct StereoCoefficients
{
    double sideGain = 1.0;
    SoftSaturator tube;
    bool monoMakerOn = false;
};

StereoCoefficients makeStereoCoefficients (const BlockSettings& settings) noexcept;

/** The tube stage (c.tube) on n sample pairs in place: it holds no state, so two pairs run in four lanes at once, an
    odd last pair in two. A block pass: compiled for the runPass() it is called in. */
VIVORAVI_INLINE void tubeBlock (const StereoCoefficients& c, float* left, float* right, int n) noexcept
{
    forEachPairInPlace (left, right, n, [&c] (auto v) VIVORAVI_INLINE_LAMBDA { return c.tube (v); });
}

/** Stereo stage of the processed pairs: Mono Maker (the side signal's low end removed through a one-pole
    low-pass), expander (side gain) and tube stage. */
class StereoStage
{
public:
    /** Side gain, tube stage and the side low-pass at the Mono Maker frequency (floored at 5 Hz, limited to
        0.45 fs) for the block. */
    void updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept;

    /** Zeroes the side low-pass; coefficients are kept. */
    void resetState() noexcept { sideLowpass.resetState(); }

    /** n processed pairs in place: Mono Maker and expander pair after pair, then the tube stage, which holds no
        state, over all n pairs at once (tubeBlock). A block pass: compiled for the runPass() it is called in. */
    VIVORAVI_INLINE void process (float* left, float* right, int n) noexcept
    {
        for (int j = 0; j < n; ++j)
            widen (left[j], right[j]);
        if (coefficients.tube.runs())
            tubeBlock (coefficients, left, right, n);
    }

private:
    /** Mono Maker and expander for one pair, in place. */
    VIVORAVI_INLINE void widen (float& left, float& right) noexcept
    {
        const float mid = (left + right) * 0.5f;
        float side = (left - right) * 0.5f;

        const auto sideLow = static_cast<float> (sideLowpass.process (side));
        if (coefficients.monoMakerOn)
            side = side - sideLow;

        side = static_cast<float> (side * coefficients.sideGain);

        left = mid + side;
        right = mid - side;
    }

    OnePoleLowpass sideLowpass;
    StereoCoefficients coefficients;
};

/** Solo low-pass of the Mono Maker: two cascaded sections (4th-order Butterworth) at the Mono Maker frequency
    (floored at 10 Hz, limited to 0.45 fs), on the mid signal. */
class SoloLowpass
{
public:
    /** Recomputes the sections only when the Mono Maker frequency or the rate differs from the last call. */
    void updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept;

    void resetState() noexcept
    {
        for (auto& section : sections)
            section.resetState();
    }

    /** One sample: both sections, each output rounded to float. */
    float process (float mid) noexcept
    {
        const auto y1 = static_cast<float> (sections[0].process (mid));
        return static_cast<float> (sections[1].process (y1));
    }

private:
    Biquad sections[2];
    double frequency = -1.0, rate = -1.0;   // what the sections are set for; < 0: not set yet
};
} // namespace vivoravi
