#pragma once

// Steady-sine measurement and the analytic responses of the filter forms the channel chain uses.

#include "TestHelpers.h"

#include <complex>
#include <functional>
#include <vector>

namespace vivoravi::test
{
using Complex = std::complex<double>;

/** RMS over the last whole number of periods of a sine of frequency f that fit in `seconds`, ending at `end`. */
inline double steadyRms (const float* data, int end, double rate, double frequency, double seconds)
{
    const double periods = std::max (1.0, std::floor (seconds * frequency));
    const int n = std::min (end, (int) std::lround (periods * rate / frequency));
    double sum = 0.0;
    for (int i = end - n; i < end; ++i)
        sum += (double) data[i] * data[i];
    return std::sqrt (sum / n);
}

inline double toDb (double ratio) { return 20.0 * std::log10 (ratio); }

/** Response of the one-pole low-pass (1 - a) / (1 - a z^-1) at frequency f, with the 0.45 fs limit. */
inline Complex onePoleResponse (double cutoff, double f, double rate)
{
    const double a = std::exp (-2.0 * M_PI * std::min (cutoff, 0.45 * rate) / rate);
    const Complex z1 = std::polar (1.0, -2.0 * M_PI * f / rate);
    return (1.0 - a) / (1.0 - a * z1);
}

/** Response of the cookbook peaking filter (centre limited to 0.45 fs) at frequency f. */
inline Complex peakingResponse (double centre, double q, double gainDb, double f, double rate)
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * M_PI * std::min (centre, 0.45 * rate) / rate;
    const double alpha = std::sin (w0) / (2.0 * q);
    const Complex z1 = std::polar (1.0, -2.0 * M_PI * f / rate);
    const Complex num = (1.0 + alpha * A) - 2.0 * std::cos (w0) * z1 + (1.0 - alpha * A) * z1 * z1;
    const Complex den = (1.0 + alpha / A) - 2.0 * std::cos (w0) * z1 + (1.0 - alpha / A) * z1 * z1;
    return num / den;
}

/** Runs a sine of `amplitude` at f through `process` (one sample in, one out) and returns the output/input RMS
    ratio in dB over the last `measureSeconds` after `settleSeconds`. */
inline double unitGainDb (const std::function<float (float)>& process, double rate, double f, double amplitude,
                          double settleSeconds = 0.6, double measureSeconds = 0.3)
{
    const int total = (int) ((settleSeconds + measureSeconds) * rate);
    std::vector<float> in ((size_t) total), out ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        in[(size_t) i] = (float) (amplitude * std::sin (2.0 * M_PI * f * i / rate));
        out[(size_t) i] = process (in[(size_t) i]);
    }
    return toDb (steadyRms (out.data(), total, rate, f, measureSeconds) / steadyRms (in.data(), total, rate, f, measureSeconds));
}

/** The same measurement on a prepared stereo processor (both channels carry the sine), 512-sample blocks. */
inline double processorGainDb (KarvoSonicAudioProcessor& p, double rate, double f, double amplitude,
                               double settleSeconds = 0.6, double measureSeconds = 0.3)
{
    const int total = (int) ((settleSeconds + measureSeconds) * rate);
    auto in = makeSine (2, total, rate, f, (float) amplitude);
    auto out = in;
    processInBlocks (p, out, 512);
    return toDb (steadyRms (out.getReadPointer (0), total, rate, f, measureSeconds)
                 / steadyRms (in.getReadPointer (0), total, rate, f, measureSeconds));
}

/** A prepared stereo processor with every stage but the channel chain transparent and the chain's controls
    at their neutral values (Process, Focus Mid, Intensity and Bass Comp at 0). */
using ParamValues = std::vector<std::pair<const char*, float>>;

inline std::unique_ptr<KarvoSonicAudioProcessor> makeChainProcessor (double rate, const ParamValues& values)
{
    auto p = makeProcessor (2, rate, 512);
    setNeutral (*p);
    setParam (*p, "basscomp", 0.0f);
    for (auto& [id, v] : values)
        setParam (*p, id, v);
    return p;
}
} // namespace vivoravi::test
