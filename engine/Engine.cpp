#include "Engine.h"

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
    const bool isStereo = c == 2;
    const float* inL = channels[0];
    const float* inR = channels[isStereo ? 1 : 0];

    for (int s = 0; s < n; s += maxBlockSize)
    {
        const int m = std::min (n - s, maxBlockSize);
        float* procL = scratch (0);
        float* procR = scratch (1);
        float* rawL = scratch (2);
        float* rawR = scratch (3);

        // Both channels run through the chain side by side (a mono input runs in both lanes), then the stereo
        // stage, in passes over the sub-block.
        processChannelBlock (channelStates, settings, inL + s, inR + s, procL, procR, m, meters.maxGainReductionDb, code);
        std::memcpy (rawL, inL + s, sizeof (float) * (size_t) m);
        std::memcpy (rawR, inR + s, sizeof (float) * (size_t) m);

        if (isStereo)
            stereo.process (procL, procR, m, code);
        else
            std::fill (procR, procR + m, 0.0f);

        runOutputPass (channels, s, m, c, settings.oversampling);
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

void Engine::runOutputPass (float* const* channels, int start, int m, int c, bool oversampling) noexcept
{
    const bool isStereo = c == 2;
    float* outL = channels[0];
    float* outR = isStereo ? channels[1] : nullptr;

    if (oversampling)
    {
        float* procL = scratch (0);
        float* procR = scratch (1);
        Float4* up = nullptr;
        runPass (code, [&] (auto set) VIVORAVI_INLINE_LAMBDA {
            up = oversampler.processUp (set, procL, procR, scratch (2), scratch (3), m);
        });

        // Lanes: processed left, right, raw left, right; the result goes back into the processed lanes.
        output.processFrames (up, 4 * m, code);

        // Only the processed pair comes back down; the upsampled dry channels have served their purpose.
        runPass (code, [&] (auto set) VIVORAVI_INLINE_LAMBDA { oversampler.processDown (set, procL, procR, m); });

        const float* sL = scratch (0);
        const float* sR = scratch (1);
        for (int j = 0; j < m; ++j)
        {
            const auto y = output.ceiling (Double2 { sL[j], sR[j] });
            outL[start + j] = static_cast<float> (y[0]);
            if (isStereo)
                outR[start + j] = static_cast<float> (y[1]);
        }
        return;
    }

    // The output step over the sub-block into the processed lanes, then the delay that keeps the latency of
    // the oversampled path (a mono output keeps the left channel).
    float* pL = scratch (0);
    float* pR = scratch (1);
    output.processPairs (pL, pR, scratch (2), scratch (3), pL, pR, m, code);
    dryDelay.process (pL, pR, m);
    std::memcpy (outL + start, pL, sizeof (float) * (size_t) m);
    if (isStereo)
        std::memcpy (outR + start, pR, sizeof (float) * (size_t) m);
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
