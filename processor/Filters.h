#pragma once

#include <cmath>

namespace vivoravi
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** Coefficient of a one-pole low-pass at frequency f (already limited by the caller). */
inline double onePoleCoefficient (double frequency, double sampleRate) noexcept
{
    return std::exp (-twoPi * frequency / sampleRate);
}

/** One-pole low-pass step: s += (1 - a)(x - s); the new state is the output. */
inline double onePoleStep (double& state, double coefficient, double input) noexcept
{
    state = state + (1.0 - coefficient) * (input - state);
    return state;
}

/** Second-order section in transposed direct form II, double precision. Identity by default. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void resetState() noexcept { s1 = 0.0; s2 = 0.0; }

    /** Second-order low-pass (cookbook form) at frequency f with quality q. */
    void setLowpass (double frequency, double q, double sampleRate) noexcept
    {
        const double w0 = twoPi * frequency / sampleRate;
        const double cosW = std::cos (w0);
        const double alpha = std::sin (w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = (1.0 - cosW) / 2.0 / a0;
        b1 = (1.0 - cosW) / a0;
        b2 = (1.0 - cosW) / 2.0 / a0;
        a1 = -2.0 * cosW / a0;
        a2 = (1.0 - alpha) / a0;
    }
};
} // namespace vivoravi
