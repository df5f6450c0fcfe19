#pragma once

// The signal engine without the plug-in frame: every stage, the 4x oversampler, the dry-path delay and the
// block's meter readings. It works on plain channel pointers and uses no framework, so the same code runs inside
// the plug-in and in small command-line drivers (for instance a build for another architecture).

#include "BlockSettings.h"
#include "ChannelChain.h"
#include "OutputStage.h"
#include "Oversampler4x.h"
#include "SampleDelay.h"
#include "StereoStage.h"

#include <vector>

namespace vivoravi
{
/** What the engine measured over one block, for the meters. */
struct BlockMeters
{
    float inPeakL = 0.0f, inPeakR = 0.0f, outPeakL = 0.0f, outPeakR = 0.0f;
    double sll = 0.0, srr = 0.0, slr = 0.0;   // sums of left^2, right^2 and left x right of the output
    double maxGainReductionDb = 0.0;           // largest bass gain reduction of the block
};

class Engine
{
public:
    /** code picks the vector code the sub-blocks run in (one runPass() each, for every stage and the
        oversampler): the fastest this CPU has (chosen), the portable code on any CPU (baseline) or the AVX2 code
        (so that they can be compared). All give the same samples. */
    explicit Engine (const OversamplerDesign& oversamplerDesign, VectorCode code = VectorCode::chosen);

    /** Sizes every buffer for blocks of up to maxBlockSize samples at the given rate (both already checked to be
        positive) and starts from silence. */
    void prepare (double sampleRate, int maxBlockSize);

    /** The latency of the processed path in samples, the same with the oversampler on or off (the dry
        path is delayed to match). Fixed by the oversampler's design: known from construction on. */
    int getLatencySamples() const noexcept { return latencySamples; }

    /** Zeroes every filter, detector, oversampler and delay state. */
    void reset() noexcept;

    /** Replaces NaN and infinite samples of the numChannels channels by silence. */
    static void replaceNonFiniteInput (float* const* channels, int numSamples, int numChannels) noexcept;

    /** Processes one block in place: numChannels is 1 (a mono input runs through both lanes) or 2, numSamples
        any length (longer blocks are worked through in pieces of the prepared size). Subnormal results are
        flushed to zero while it runs (ScopedFlushDenormals). */
    BlockMeters process (float* const* channels, int numSamples, int numChannels, const BlockSettings& settings) noexcept;

private:
    void updateCoefficients (const BlockSettings& settings) noexcept;
    void processBypassed (float* const* channels, int numSamples, int numChannels) noexcept;
    /** One sub-block of the processed path, from the input channels to the output's ceiling: the block passes
        of every stage, inlined into the one runPass() of the sub-block (set is its tag; Engine.cpp). */
    template <typename Set>
    VIVORAVI_INLINE void processSubBlock (Set set, float* const* channels, int start, int length, int numChannels,
                                          const BlockSettings& settings) noexcept;
    template <typename Set>
    VIVORAVI_INLINE void runOutputPass (Set set, float* const* channels, int start, int length, int numChannels,
                                        bool oversampling) noexcept;
    void runSoloLowpassAndMeters (float* const* channels, int numSamples, int numChannels, bool replaceOutput) noexcept;
    void accumulateInputPeaks (const float* const* channels, int numSamples, int numChannels) noexcept;
    float* scratch (int lane) noexcept { return scratchBuffer.data() + (size_t) lane * scratchStride; }

    VectorCode code;
    ChannelPairState channelStates {};  // left channel in lane 0, right in lane 1
    StereoStage stereo;
    OutputStage output;
    SoloLowpass soloLowpass;

    // The per-block coefficients of the channel chain, stereo and output stages are recomputed only when the
    // settings they come from change (or after prepare).
    bool coefficientsCurrent = false;
    BlockSettings coefficientSettings;

    Oversampler4x oversampler;
    PairDelay dryDelay;
    std::vector<float> scratchBuffer; // four lanes of maxBlockSize: processed left, right, raw left, right
    size_t scratchStride = 0;         // maxBlockSize rounded up to a multiple of 16 (64 bytes)

    double sampleRate = 44100.0;
    int maxBlockSize = 512;
    int latencySamples = 0;
    BlockMeters meters;
};
} // namespace vivoravi
