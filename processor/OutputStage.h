#pragma once

#include "BlockSettings.h"
#include "FastMath.h"
#include <cmath>

namespace vivoravi
{
/** Normalised tanh waveshaper with drive k and bias b; odd (b unused) or even (biased) form. */
struct Shaper
{
    bool even = false;
    double k = 1.0;
    double b = 0.0;
    double tanhK = tanhOneExp (1.0);
    double tanhB = 0.0;
    double norm = 1.0;

    void set (bool evenMode, double drive, double bias) noexcept
    {
        even = evenMode;
        k = drive;
        b = bias;
        tanhK = tanhOneExp (k);
        tanhB = tanhOneExp (b);
        norm = std::fmax (tanhOneExp (k + b) - tanhB, tanhB - tanhOneExp (b - k));
    }

    template <typename V>
    V operator() (V x) const noexcept
    {
        return even ? (tanhOneExp (k * x + b) - tanhB) / norm
                    : tanhOneExp (k * x) / tanhK;
    }
};

/** Soft ceiling with a knee at 0.98 C; approaches C without reaching it. */
struct SoftCeiling
{
    double ceiling = 1.0;
    double knee = 0.98;
    double range = 0.02;

    void set (double ceilingGain) noexcept
    {
        ceiling = ceilingGain;
        knee = 0.98 * ceilingGain;
        range = ceilingGain - knee;
    }

    float operator() (float x) const noexcept
    {
        const double ax = std::fabs ((double) x);
        if (ax <= knee)
            return x;
        const double y = knee + range * (1.0 - std::exp (-(ax - knee) / range));
        return static_cast<float> (x < 0.0f ? -y : y);
    }

    double operator() (double x) const noexcept { return (*this) (static_cast<float> (x)); }

    /** Both lanes (float values), each exactly as the single-sample form. */
    Double2 operator() (Double2 x) const noexcept
    {
        const Double2 ax = magnitude (x);
        if (ax[0] <= knee && ax[1] <= knee)
            return x;
        return Double2 { (*this) (x[0]), (*this) (x[1]) };
    }
};

/** Per-block constants of the output step: harmonics, dry/wet, output gain, output drive and ceiling. */
struct OutputCoefficients
{
    bool harmonicsActive = false;
    Shaper harmonicShaper;
    double amount = 0.0;
    double mix = 1.0;
    double dryWeight = 0.0; // 1 - mix
    double outputGain = 1.0;
    double outputDrive = 0.0;
    bool outputDriveActive = false;
    Shaper outputShaper;
    double outputDriveBlend = 0.0;
    SoftCeiling ceiling;
};

OutputCoefficients makeOutputCoefficients (const BlockSettings& settings) noexcept;

/** The output step for one channel's sample (V = double) or for both channels (V = Double2), float values:
    wet is the processed signal, dry the raw input. Each of the four steps works in double and hands a float to
    the next one. */
template <typename V>
inline V outputStep (V wet, V dry, const OutputCoefficients& c) noexcept
{
    V x = wet;
    if (c.harmonicsActive)
    {
        const V h = c.harmonicShaper (wet);
        x = roundToFloat (wet + c.amount * (h - wet));
    }

    x = roundToFloat ((x * c.mix + dry * c.dryWeight) * c.outputGain);

    if (c.outputDriveActive)
    {
        const V y = c.outputShaper (x);
        x = roundToFloat (x + c.outputDriveBlend * (y - x));
    }

    return c.ceiling (x);
}

inline float outputStep (float wet, float dry, const OutputCoefficients& c) noexcept
{
    return static_cast<float> (outputStep<double> (wet, dry, c));
}
} // namespace vivoravi
