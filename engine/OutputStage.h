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

/** Output stage: harmonics, dry/wet, output gain, output drive and the soft ceiling, per sample. Holds no state
    from sample to sample; the oversampled path runs the step at 4x and the ceiling once more at the base rate. */
class OutputStage
{
public:
    /** The block's constants (the step does not depend on the sample rate). */
    void updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept;

    /** Nothing to reset: the stage carries no state. */
    void resetState() noexcept {}

    /** The output step for one channel's sample (V = double) or for both channels (V = Double2), float values:
        wet is the processed signal, dry the raw input. Each of the four steps works in double and hands a float
        to the next one. */
    template <typename V>
    V process (V wet, V dry) const noexcept
    {
        V x = wet;
        if (harmonicsActive)
        {
            const V h = harmonicShaper (wet);
            x = roundToFloat (wet + amount * (h - wet));
        }

        x = roundToFloat ((x * mix + dry * dryWeight) * outputGain);

        if (outputDriveActive)
        {
            const V y = outputShaper (x);
            x = roundToFloat (x + outputDriveBlend * (y - x));
        }

        return softCeiling (x);
    }

    float process (float wet, float dry) const noexcept
    {
        return static_cast<float> (process<double> (wet, dry));
    }

    /** The soft ceiling alone, for the oversampled path's second pass at the base rate. */
    template <typename V>
    V ceiling (V x) const noexcept { return softCeiling (x); }

private:
    friend struct OversampledOutputPass; // the same step on two frames at once (ChannelFilterPass.cpp)

    bool harmonicsActive = false;
    Shaper harmonicShaper;
    double amount = 0.0;
    double mix = 1.0;
    double dryWeight = 0.0; // 1 - mix
    double outputGain = 1.0;
    bool outputDriveActive = false;
    Shaper outputShaper;
    double outputDriveBlend = 0.0;
    SoftCeiling softCeiling;
};
} // namespace vivoravi
