#pragma once

#include "BlockSettings.h"
#include "FastMath.h"
#include "Filters.h"

namespace vivoravi
{
/** LC-EQ stage of one channel: a broad peaking boost at the LC-EQ frequency and a gentle coil saturation,
    both blended in by Intensity. Input is the channel sum, output the channel's processed sample. */
class LcEqStage
{
public:
    /** Centre (10 Hz floor, 0.45 fs limit), boost and saturation for the block. */
    void updateCoefficients (const BlockSettings& settings, double sampleRate) noexcept;

    void resetState() noexcept { peak.resetState(); }

    float process (float channelSum) noexcept
    {
        float s = channelSum;
        const auto y = static_cast<float> (peak.process (s));
        s = static_cast<float> (s + intensity * (double) (y - s));
        if (intensity > 0.0)
        {
            const double sat = saturationActive ? tanhOneExp (drive * s) / saturationNorm : (double) s;
            s = static_cast<float> (s + intensity * (sat - s));
        }
        return s;
    }

    double getCentreFrequency() const noexcept { return centreFrequency; }
    const Biquad& getFilter() const noexcept { return peak; }

private:
    Biquad peak;
    double intensity = 0.0;          // I
    double drive = 1.0;              // k = 1 + 5 x 0.035 I
    double saturationNorm = 1.0;     // tanh(k), by the same function as the samples so that 1 maps to 1
    bool saturationActive = false;   // 0.035 I > 0.0001
    double centreFrequency = 0.0;
};
} // namespace vivoravi
