#pragma once

#include "FastMath.h"

#include <cmath>

namespace vivoravi
{
/** Normalised tanh waveshaper with drive k: odd, tanh(k x) / tanh(k), or even (biased by b),
    (tanh(k x + b) - tanh(b)) scaled so that the larger of its magnitudes at +1 and -1 is 1. */
struct Shaper
{
    bool even = false;
    double k = 1.0;
    double b = 0.0;
    double tanhB = 0.0;
    double scaleOdd = 1.0 / tanhOneExp (1.0);   // 1 / tanh(k)
    double scaleEven = 1.0;                     // 1 / the larger of shaper(1) and -shaper(-1) before scaling

    void set (bool evenMode, double drive, double bias) noexcept
    {
        even = evenMode;
        k = drive;
        b = bias;
        tanhB = tanhOneExp (b);
        scaleOdd = 1.0 / tanhOneExp (k);
        scaleEven = 1.0 / std::fmax (tanhOneExp (k + b) - tanhB, tanhB - tanhOneExp (b - k));
    }

    template <typename V>
    VIVORAVI_INLINE V operator() (V x) const noexcept
    {
        return even ? (tanhOneExp (k * x + b) - tanhB) * scaleEven
                    : tanhOneExp (k * x) * scaleOdd;
    }
};

/** The soft saturator of the tube stage, the coil, the harmonics and the output drive: the shaper blended into
    its input, x + a (shaper(x) - x), rounded to float (float values in every lane of any lane type). */
class SoftSaturator
{
public:
    /** The step runs exactly when `on` (off, its input passes unchanged): the shaper with drive k (odd, or even
        with bias b), blended in by `blendAmount`. */
    void set (bool on, double drive, double blendAmount, bool even = false, double bias = 0.0) noexcept
    {
        blends = shapes = on;
        shaper.set (even, drive, bias);
        blend = blendAmount;
    }

    /** After set(): the blend keeps running, but the shaper only if `shapesToo`; otherwise the blend is taken
        with the input itself, which changes nothing but a -0 (made +0). The coil's drive can be too small to
        shape while its blend still runs. */
    void shapeOnlyIf (bool shapesToo) noexcept { shapes = blends && shapesToo; }

    /** False when the step returns its input unchanged. */
    bool runs() const noexcept { return blends; }

    template <typename V>
    VIVORAVI_INLINE V operator() (V x) const noexcept
    {
        if (! blends)
            return x;
        const V shaped = shapes ? shaper (x) : x;
        return roundToFloat (x + blend * (shaped - x));
    }

    const Shaper& getShaper() const noexcept { return shaper; }

private:
    bool blends = false, shapes = false;
    Shaper shaper;
    double blend = 0.0;
};
} // namespace vivoravi
