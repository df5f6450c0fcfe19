/*
 * Wraps libebur128 so planar JUCE audio arriving in pieces can be measured. The constructor
 * creates the C state or leaves the meter invalid. add interleaves each piece in 4096-frame
 * chunks, feeds them to libebur128 and tracks the sample peak. result reads the integrated
 * loudness, range and peaks. measureLoudness and formatLevel are one-call helpers built on these.
 */
#include "Loudness.h"

#include <ebur128.h>

namespace vivoravi::render
{
// Owns the libebur128 handle and frees it in its destructor, so the meter's unique_ptr decides
// when the C state goes.
struct LoudnessMeter::State
{
    explicit State (ebur128_state* s) : st (s) {}
    ~State() { ebur128_destroy (&st); }
    ebur128_state* st;
};

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, Peaks peaks) : channels (numChannels)
{
    // Outside 1–2 channels or 1–2822400 Hz, state stays null and add and result do nothing; the
    // negated comparison also rejects a NaN rate.
    if (numChannels < 1 || numChannels > 2 || ! (sampleRate >= 1.0) || sampleRate > 2822400.0)
        return;
    auto* st = ebur128_init ((unsigned) numChannels, (unsigned long) std::lround (sampleRate),
                             EBUR128_MODE_I | EBUR128_MODE_LRA | (peaks == Peaks::truePeak ? EBUR128_MODE_TRUE_PEAK : 0));
    if (st == nullptr)
        return;
    state = std::make_unique<State> (st);
    if (numChannels == 1)
        ebur128_set_channel (st, 0, EBUR128_CENTER); // weight 1, as a single front channel
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    if (state == nullptr)
        return;
    constexpr int chunk = 4096;
    // The buffer holds one chunk of frames, channel after channel, and is sized once per call.
    interleaved.resize ((size_t) (chunk * channels));
    for (int pos = start; pos < start + numSamples; pos += chunk)
    {
        // The last chunk may be shorter: 10000 frames go in as 4096, 4096 and 1808.
        const int n = std::min (chunk, start + numSamples - pos);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* src = buffer.getReadPointer (ch, pos);
            for (int i = 0; i < n; ++i)
            {
                interleaved[(size_t) (i * channels + ch)] = src[i];
                samplePeak = std::max (samplePeak, (double) std::abs (src[i]));
            }
        }
        ebur128_add_frames_float (state->st, interleaved.data(), (size_t) n);
    }
}

Loudness LoudnessMeter::result() const
{
    Loudness l;
    if (state == nullptr)
        return l;
    // measured is true whenever the meter exists; each figure keeps its default (-infinity or 0)
    // when libebur128 fails or returns a non-finite value, as for silence.
    l.measured = true;
    double v = 0.0;
    if (ebur128_loudness_global (state->st, &v) == EBUR128_SUCCESS && std::isfinite (v))
        l.integratedLufs = v;
    if (ebur128_loudness_range (state->st, &v) == EBUR128_SUCCESS && std::isfinite (v))
        l.rangeLu = v;
    double peak = 0.0;
    for (int ch = 0; ch < channels; ++ch)
        if (ebur128_true_peak (state->st, (unsigned) ch, &v) == EBUR128_SUCCESS) // fails without the mode
            peak = std::max (peak, v);
    // The oversampled estimate can fall a hair under a sample's own value; a true peak is never lower.
    peak = std::max (peak, samplePeak);
    // A linear peak of 0.5 gives about -6.02 dB; a zero peak gives -infinity instead of log10 (0).
    l.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -INFINITY;
    l.samplePeakDbfs = samplePeak > 0.0 ? 20.0 * std::log10 (samplePeak) : -INFINITY;
    return l;
}

Loudness measureLoudness (const juce::AudioBuffer<float>& buffer, int numSamples, double sampleRate)
{
    LoudnessMeter meter (buffer.getNumChannels(), sampleRate);
    meter.add (buffer, 0, numSamples);
    return meter.result();
}

juce::String formatLevel (double value, int decimals)
{
    // NaN prints as n/a and infinities as signed words, so a missing figure never appears as a
    // number.
    if (std::isnan (value))
        return "n/a";
    if (! std::isfinite (value))
        return value < 0 ? "-inf" : "inf";
    return juce::String (value, decimals);
}
} // namespace vivoravi::render
