#pragma once

#include "SampleDelay.h"
#include "SampleLanes.h"

#include <vector>

namespace vivoravi
{
/** The inner loops of a 2x stage, one instance per all-pass chain length (see Oversampler4x.cpp). */
using OversamplerUpKernel = void (*) (const float*, int, int, Float4*, Float4*, const Float4*, Float4*, int) noexcept;
using OversamplerDownKernel = void (*) (const Float4*, int, int, Float4*, Float4&, const Float4*, Float4*, int) noexcept;
/** Both stages of the way down in one loop, one instance per pair of chain lengths (see Oversampler4x.cpp). */
using OversamplerFusedDownKernel = void (*) (const Float4*, Float4*, Float4&, const Float4*, Float4*, Float4&,
                                             ThiranPairDelay*, const Float4*, float*, float*, int) noexcept;

/** The filters of the 4x oversampler as plain numbers: for each 2x stage (first: base rate to 2x and back,
    second: 2x to 4x and back) the first-order all-pass coefficients of the way up and of the way down, in the
    order of the half-band polyphase design (every direct-path section, then the delayed path's sections after
    its leading delay), and the latency of the two stages in base-rate samples before the fractional delay that
    makes it whole. The plug-in designs them (processor/OversamplerDesign.h). */
struct OversamplerDesign
{
    std::vector<float> firstUp, firstDown, secondUp, secondDown;
    float uncompensatedLatency = 0.0f;
};

/** 4x oversampling of the output pass: two cascaded 2x stages of half-band polyphase IIR filters with a
    whole-sample latency, the same filters and the same arithmetic as juce::dsp::Oversampling<float>
    (4 channels, factor 2^2, filterHalfBandPolyphaseIIR, true, true) gives for our use of it, sample for sample,
    with the channels run side by side in vector lanes:
    - up: all four channels (processed left/right, raw left/right) in the four lanes of a Float4, the
      direct and the delayed all-pass chains of a stage as two independent Float4 chains;
    - down: only the processed pair, its direct and delayed chains in the four lanes of one Float4; both stages
      run in one loop, so that their recursions overlap.
    Where the CPU has 256-bit registers, the way up runs a stage's two chains in one eight-lane vector.
    Each lane performs, in the same order, the operations the framework performs on one channel, including
    its snapping of tiny filter states to zero after each pass, so the output is bit-identical.
    Every buffer is sized in prepare(); the processing calls do not allocate. */
class Oversampler4x
{
public:
    /** Which inner loops to run: the fastest this CPU has (chosen), or the portable ones (baseline, for tests
        that compare the two). Both give the same output to the bit. */
    using Code = VectorCode;

    explicit Oversampler4x (const OversamplerDesign& design, Code code = Code::chosen);

    /** Sizes the buffers for sub-blocks of up to maxBlockSize base-rate samples and clears all states. */
    void prepare (int maxBlockSize);

    /** Clears every filter state and the fractional delay. */
    void reset() noexcept;

    /** Latency in base-rate samples, including the fractional delay that makes it whole. */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Upsamples m base-rate samples of four channels; returns the 4m upsampled frames (lane c = channel c). */
    Float4* processUp (const float* channel0, const float* channel1, const float* channel2, const float* channel3,
                       int m) noexcept;

    /** Brings lanes 0 and 1 of the 4m frames returned by processUp back down to m base-rate samples. */
    void processDown (float* left, float* right, int m) noexcept;

    /** True when the two stages of the way down run in one loop (the chosen code, for our stage design). */
    bool runsDownInOneLoop() const noexcept { return fusedDown != nullptr; }

private:
    struct Stage
    {
        // All-pass coefficients of the way up and the way down: the direct path's, then the delayed path's.
        std::vector<float> up, down;
        int directUp = 0, directDown = 0;
        std::vector<Float4> upDirectState, upDelayedState; // per all-pass, lanes = channels
        std::vector<Float4> downState;                     // per all-pass pair: lanes L, R direct, L, R delayed
        std::vector<Float4> downPairs;                     // per all-pass pair: its coefficients, same lanes
        Float4 downDelay {};                               // lanes 0, 1: the delayed path's previous output

        OversamplerUpKernel upKernel = nullptr;     // chosen for the chain lengths, so the states can stay in registers
        OversamplerDownKernel downKernel = nullptr;

        void design (const std::vector<float>& upCoefficients, const std::vector<float>& downCoefficients, bool paired);
        void reset() noexcept;
        void up2x (const Float4* in, Float4* out, int n) noexcept;
        void down2x (const Float4* in, Float4* out, int n) noexcept;
    };

    Stage first, second;
    OversamplerFusedDownKernel fusedDown = nullptr; // null: the stages run one after the other
    std::vector<Float4> firstRate, secondRate; // upsampled frames at 2x and 4x
    std::vector<Float4> baseRate;              // the base-rate frames in and out
    ThiranPairDelay fractionalDelayLine;
    float fractionalDelay = 0.0f;
    float latency = 0.0f;
};
} // namespace vivoravi
