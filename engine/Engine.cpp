#include "Engine.h"

#include "ChannelFilterPass.h"
#include "DenormalFlush.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vivoravi
{
namespace
{
/** Runs step (left, right) on every frame of a mono or stereo block in place; a mono channel is both sides of
    the frame, and its left side is written back. */
template <typename Step>
void forEachFrame (float* const* channels, int n, int c, Step&& step) noexcept
{
    const bool isStereo = c == 2;
    float* chL = channels[0];
    float* chR = isStereo ? channels[1] : nullptr;
    for (int i = 0; i < n; ++i)
    {
        float left = chL[i];
        float right = isStereo ? chR[i] : left;
        step (left, right);
        chL[i] = left;
        if (isStereo)
            chR[i] = right;
    }
}
} // namespace

Engine::Engine (const OversamplerDesign& oversamplerDesign, VectorCode codeToRun)
    : code (codeToRun),
      oversampler (oversamplerDesign),
      latencySamples ((int) std::lround (oversampler.getLatencyInSamples()))
{
}

void Engine::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = newMaxBlockSize;

    channelStates.resetState();
    stereo.resetState();
    output.resetState();
    soloLowpass.resetState();
    coefficientsCurrent = false;

    oversampler.prepare (maxBlockSize);
    latencySamples = (int) std::lround (oversampler.getLatencyInSamples());
    dryDelay.prepare (latencySamples);

    scratchStride = ((size_t) maxBlockSize + 15) & ~(size_t) 15;
    scratchBuffer.assign (4 * scratchStride, 0.0f);
}

void Engine::reset() noexcept
{
    channelStates.resetState();
    stereo.resetState();
    output.resetState();
    soloLowpass.resetState();
    oversampler.reset();
    dryDelay.reset();
}

void Engine::replaceNonFiniteInput (float* const* channels, int n, int c) noexcept
{
    for (int ch = 0; ch < c; ++ch)
    {
        // A sample is NaN or infinite when all its exponent bits are set; this scan vectorises.
        const float* read = channels[ch];
        std::uint32_t nonFinite = 0;
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, read + i, sizeof (bits));
            nonFinite |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
        }

        if (nonFinite == 0)
            continue;

        float* write = channels[ch];
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (write[i]))
                write[i] = 0.0f;
    }
}

void Engine::updateCoefficients (const BlockSettings& settings) noexcept
{
    if (coefficientsCurrent && settings == coefficientSettings)
        return;

    updateChannelCoefficients (channelStates, settings, sampleRate);
    stereo.updateCoefficients (settings, sampleRate);
    output.updateCoefficients (settings, sampleRate);
    coefficientSettings = settings;
    coefficientsCurrent = true;
}

BlockMeters Engine::process (float* const* channels, int n, int c, const BlockSettings& settings) noexcept
{
    ScopedFlushDenormals flushDenormals;

    meters = {};
    accumulateInputPeaks (channels, n, c);
    soloLowpass.updateCoefficients (settings, sampleRate);

    if (settings.bypassed)
    {
        processBypassed (channels, n, c);
        runSoloLowpassAndMeters (channels, n, c, false);
        return meters;
    }

    updateCoefficients (settings);
    for (int s = 0; s < n; s += maxBlockSize)
    {
        const int m = std::min (n - s, maxBlockSize);
        runPass (code, [&] (auto set) VIVORAVI_INLINE_LAMBDA { processSubBlock (set, channels, s, m, c, settings); });
    }

    runSoloLowpassAndMeters (channels, n, c, settings.monoMakerSolo);

    // Last line of defence: finite but absurd input (or a state that overflowed) must not leave the engine stuck.
    if (! std::isfinite (meters.sll + meters.srr + meters.slr))
    {
        reset();
        for (int ch = 0; ch < c; ++ch)
            std::fill (channels[ch], channels[ch] + n, 0.0f);
        meters.outPeakL = meters.outPeakR = 0.0f;
        meters.sll = meters.srr = meters.slr = 0.0;
        meters.maxGainReductionDb = 0.0;
    }

    return meters;
}

void Engine::processBypassed (float* const* channels, int n, int c) noexcept
{
    // A mono input goes through both delay channels, as in the processed path.
    forEachFrame (channels, n, c, [this] (float& left, float& right) { dryDelay.process (left, right); });
}

void Engine::runSoloLowpassAndMeters (float* const* channels, int n, int c, bool replaceOutput) noexcept
{
    // The solo low-pass always follows the output, so that switching Solo on starts from a settled filter;
    // with Solo on its mono result replaces both channels. The output meters then take the final pair
    // (a mono output counts as both channels, correlation 1).
    const bool isStereo = c == 2;
    forEachFrame (channels, n, c, [this, isStereo, replaceOutput] (float& left, float& right) {
        const float mid = isStereo ? (left + right) / 2.0f : left;
        const float y = soloLowpass.process (mid);
        if (replaceOutput)
            left = right = y;

        meters.outPeakL = std::max (meters.outPeakL, std::abs (left));
        meters.outPeakR = std::max (meters.outPeakR, std::abs (right));
        meters.sll += (double) left * left;
        meters.srr += (double) right * right;
        meters.slr += (double) left * right;
    });
}

template <typename Set>
VIVORAVI_INLINE void Engine::processSubBlock (Set set, float* const* channels, int s, int m, int c,
                                              const BlockSettings& settings) noexcept
{
    const bool isStereo = c == 2;
    const float* inL = channels[0] + s;
    const float* inR = channels[isStereo ? 1 : 0] + s;
    float* procL = scratch (0);
    float* procR = scratch (1);

    // Both channels run through the chain side by side (a mono input runs in both lanes), then the stereo stage,
    // in passes over the sub-block.
    processChannelBlock (set, channelStates, settings, inL, inR, procL, procR, m, meters.maxGainReductionDb);
    std::memcpy (scratch (2), inL, sizeof (float) * (size_t) m);
    std::memcpy (scratch (3), inR, sizeof (float) * (size_t) m);

    if (isStereo)
        stereo.process (procL, procR, m);
    else
        std::fill (procR, procR + m, 0.0f);

    runOutputPass (set, channels, s, m, c, settings.oversampling);
}

template <typename Set>
VIVORAVI_INLINE void Engine::runOutputPass (Set set, float* const* channels, int start, int m, int c,
                                            bool oversampling) noexcept
{
    const bool isStereo = c == 2;
    float* outL = channels[0];
    float* outR = isStereo ? channels[1] : nullptr;
    float* procL = scratch (0);
    float* procR = scratch (1);

    if (oversampling)
    {
        // Lanes: processed left, right, raw left, right; the result goes back into the processed lanes.
        Float4* up = oversampler.processUp (set, procL, procR, scratch (2), scratch (3), m);
        output.processFrames (up, 4 * m);

        // Only the processed pair comes back down; the upsampled dry channels have served their purpose.
        oversampler.processDown (set, procL, procR, m);

        for (int j = 0; j < m; ++j)
        {
            const auto y = output.ceiling (Double2 { procL[j], procR[j] });
            outL[start + j] = static_cast<float> (y[0]);
            if (isStereo)
                outR[start + j] = static_cast<float> (y[1]);
        }
        return;
    }

    // The output step over the sub-block into the processed lanes, then the delay that keeps the latency of
    // the oversampled path (a mono output keeps the left channel).
    output.processPairs (procL, procR, scratch (2), scratch (3), procL, procR, m);
    dryDelay.process (procL, procR, m);
    std::memcpy (outL + start, procL, sizeof (float) * (size_t) m);
    if (isStereo)
        std::memcpy (outR + start, procR, sizeof (float) * (size_t) m);
}

void Engine::accumulateInputPeaks (const float* const* channels, int n, int c) noexcept
{
    const float* inL = channels[0];
    const float* inR = channels[c == 2 ? 1 : 0];
    for (int i = 0; i < n; ++i)
    {
        meters.inPeakL = std::max (meters.inPeakL, std::abs (inL[i]));
        meters.inPeakR = std::max (meters.inPeakR, std::abs (inR[i]));
    }
}
} // namespace vivoravi
