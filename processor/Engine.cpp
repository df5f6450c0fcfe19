#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vivoravi
{
Engine::Engine (FilterPassCode codeToRun)
    : code (codeToRun),
      oversampler (codeToRun == FilterPassCode::chosen ? Oversampler4x::Code::chosen : Oversampler4x::Code::baseline)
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

    scratchBuffer.setSize (4, maxBlockSize, false, false, true);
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

void Engine::replaceNonFiniteInput (juce::AudioBuffer<float>& buffer, int n, int c) noexcept
{
    for (int ch = 0; ch < c; ++ch)
    {
        // A sample is NaN or infinite when all its exponent bits are set; this scan vectorises.
        const float* read = buffer.getReadPointer (ch);
        std::uint32_t nonFinite = 0;
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, read + i, sizeof (bits));
            nonFinite |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
        }

        if (nonFinite == 0)
            continue;

        float* write = buffer.getWritePointer (ch);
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

BlockMeters Engine::process (juce::AudioBuffer<float>& buffer, int n, int c, const BlockSettings& settings) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    meters = {};
    accumulateInputPeaks (buffer, n, c);
    soloLowpass.updateCoefficients (settings, sampleRate);

    if (settings.bypassed)
    {
        processBypassed (buffer, n, c);
        runSoloLowpassAndMeters (buffer, n, c, false);
        return meters;
    }

    updateCoefficients (settings);
    const bool isStereo = c == 2;
    const float* inL = buffer.getReadPointer (0);
    const float* inR = buffer.getReadPointer (isStereo ? 1 : 0);

    for (int s = 0; s < n; s += maxBlockSize)
    {
        const int m = juce::jmin (n - s, maxBlockSize);
        float* procL = scratchBuffer.getWritePointer (0);
        float* procR = scratchBuffer.getWritePointer (1);
        float* rawL = scratchBuffer.getWritePointer (2);
        float* rawR = scratchBuffer.getWritePointer (3);

        // Both channels run through the chain side by side (a mono input runs in both lanes). The filters
        // go first for the whole sub-block; the stateless saturation and the stereo stage follow in a second
        // pass, so that their long arithmetic does not hold up the next sample's filters.
        processChannelFilterBlock (channelStates, settings, inL + s, inR + s, procL, procR, m, meters.maxGainReductionDb,
                                   code);
        std::memcpy (rawL, inL + s, sizeof (float) * (size_t) m);
        std::memcpy (rawR, inR + s, sizeof (float) * (size_t) m);

        saturateBlock (channelStates.lcEq, procL, procR, m, code);
        if (isStereo)
            stereo.process (procL, procR, m, code);
        else
            std::fill (procR, procR + m, 0.0f);

        runOutputPass (buffer, s, m, c, settings.oversampling);
    }

    runSoloLowpassAndMeters (buffer, n, c, settings.monoMakerSolo);

    // Last line of defence: finite but absurd input (or a state that overflowed) must not leave the engine stuck.
    if (! std::isfinite (meters.sll + meters.srr + meters.slr))
    {
        reset();
        for (int ch = 0; ch < c; ++ch)
            buffer.clear (ch, 0, n);
        meters.outPeakL = meters.outPeakR = 0.0f;
        meters.sll = meters.srr = meters.slr = 0.0;
        meters.maxGainReductionDb = 0.0;
    }

    return meters;
}

void Engine::processBypassed (juce::AudioBuffer<float>& buffer, int n, int c) noexcept
{
    const bool isStereo = c == 2;
    float* chL = buffer.getWritePointer (0);
    float* chR = isStereo ? buffer.getWritePointer (1) : nullptr;

    // A mono input goes through both delay channels, as in the processed path.
    for (int i = 0; i < n; ++i)
    {
        float left = chL[i];
        float right = isStereo ? chR[i] : left;
        dryDelay.process (left, right);
        chL[i] = left;
        if (isStereo)
            chR[i] = right;
    }
}

void Engine::runSoloLowpassAndMeters (juce::AudioBuffer<float>& buffer, int n, int c, bool replaceOutput) noexcept
{
    // The solo low-pass always follows the output, so that switching Solo on starts from a settled filter;
    // with Solo on its mono result replaces both channels. The output meters then take the final pair
    // (a mono output counts as both channels, correlation 1).
    const bool isStereo = c == 2;
    float* outL = buffer.getWritePointer (0);
    float* outR = isStereo ? buffer.getWritePointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        float left = outL[i];
        float right = isStereo ? outR[i] : left;
        const float mid = isStereo ? (left + right) / 2.0f : left;
        const float y = soloLowpass.process (mid);
        if (replaceOutput)
        {
            left = right = y;
            outL[i] = y;
            if (isStereo)
                outR[i] = y;
        }

        meters.outPeakL = juce::jmax (meters.outPeakL, std::abs (left));
        meters.outPeakR = juce::jmax (meters.outPeakR, std::abs (right));
        meters.sll += (double) left * left;
        meters.srr += (double) right * right;
        meters.slr += (double) left * right;
    }
}

void Engine::runOutputPass (juce::AudioBuffer<float>& buffer, int start, int m, int c, bool oversampling) noexcept
{
    const bool isStereo = c == 2;
    float* outL = buffer.getWritePointer (0);
    float* outR = isStereo ? buffer.getWritePointer (1) : nullptr;

    if (oversampling)
    {
        float* procL = scratchBuffer.getWritePointer (0);
        float* procR = scratchBuffer.getWritePointer (1);
        Float4* up = oversampler.processUp (procL, procR, scratchBuffer.getReadPointer (2), scratchBuffer.getReadPointer (3), m);

        // Lanes: processed left, right, raw left, right; the result goes back into the processed lanes.
        processOversampledFrames (output, up, 4 * m, code);

        // Only the processed pair comes back down; the upsampled dry channels have served their purpose.
        oversampler.processDown (procL, procR, m);

        const float* sL = scratchBuffer.getReadPointer (0);
        const float* sR = scratchBuffer.getReadPointer (1);
        for (int j = 0; j < m; ++j)
        {
            const auto y = output.ceiling (Double2 { sL[j], sR[j] });
            outL[start + j] = static_cast<float> (y[0]);
            if (isStereo)
                outR[start + j] = static_cast<float> (y[1]);
        }
        return;
    }

    const float* pL = scratchBuffer.getReadPointer (0);
    const float* pR = scratchBuffer.getReadPointer (1);
    const float* dL = scratchBuffer.getReadPointer (2);
    const float* dR = scratchBuffer.getReadPointer (3);

    for (int j = 0; j < m; ++j)
    {
        const auto y = output.process (Double2 { pL[j], pR[j] }, Double2 { dL[j], dR[j] });
        float yl = static_cast<float> (y[0]);
        float yr = static_cast<float> (y[1]);
        dryDelay.process (yl, yr);

        outL[start + j] = yl;
        if (isStereo)
            outR[start + j] = yr;
    }
}

void Engine::accumulateInputPeaks (const juce::AudioBuffer<float>& buffer, int n, int c) noexcept
{
    const float* inL = buffer.getReadPointer (0);
    const float* inR = buffer.getReadPointer (c == 2 ? 1 : 0);
    for (int i = 0; i < n; ++i)
    {
        meters.inPeakL = juce::jmax (meters.inPeakL, std::abs (inL[i]));
        meters.inPeakR = juce::jmax (meters.inPeakR, std::abs (inR[i]));
    }
}
} // namespace vivoravi
