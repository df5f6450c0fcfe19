#include <gtest/gtest.h>
#include "LcEqStage.h"
#include "ResponseHelpers.h"

using namespace vivoravi;
using namespace vivoravi::test;

namespace
{
LcEqStage makeLcEq (double intensity, double centre, double rate)
{
    BlockSettings s;
    s.intensity = intensity;
    s.lcEqFrequency = centre;
    LcEqStage stage;
    stage.updateCoefficients (s, rate);
    return stage;
}

double stageGainDb (double intensity, double centre, double rate, double f, double amplitude)
{
    auto stage = makeLcEq (intensity, centre, rate);
    return unitGainDb ([&] (float x) { return stage.process (x); }, rate, f, amplitude, 0.2, 0.2);
}
} // namespace

TEST (LcEqStage, IntensityZeroPassesTheSumUnchanged)
{
    // Also after a block with Intensity, whose filter state is still ringing.
    auto stage = makeLcEq (0.8, 9500.0, 48000.0);
    juce::Random rng (9);
    for (int i = 0; i < 4800; ++i)
        stage.process (3.0f * (rng.nextFloat() * 2.0f - 1.0f));

    BlockSettings s;
    s.intensity = 0.0;
    s.lcEqFrequency = 4000.0;
    stage.updateCoefficients (s, 48000.0);
    for (int i = 0; i < 48000; ++i)
    {
        const float x = (i % 1000 == 0 ? 5.0f : 1.5f) * (rng.nextFloat() * 2.0f - 1.0f);
        ASSERT_EQ (stage.process (x), x) << i;
    }
}

TEST (LcEqStage, CentreBoostIsTheBlendOfTheLinearPeak)
{
    // At a low level the saturation is linear and scales every frequency alike, so the centre's gain over a
    // tone far below it is the linear gain (1 - I) + I 10^(4.5 I / 20): +4.5 dB at I = 1, +0.046 dB at 0.1.
    struct Case { double intensity, expectedDb; };
    for (const auto& c : { Case { 1.0, 4.5 }, Case { 0.1, 0.0460 }, Case { 0.5, 1.1975 } })
        for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            for (double centre : { 2000.0, 9500.0, 20000.0 })
            {
                const double fc = std::min (centre, 0.45 * rate);
                const double boost = stageGainDb (c.intensity, centre, rate, fc, 0.001)
                                   - stageGainDb (c.intensity, centre, rate, 20.0, 0.001);
                EXPECT_NEAR (boost, c.expectedDb, 0.002) << c.intensity << " " << rate << " " << centre;
            }
}

TEST (LcEqStage, CentreIsLimitedAndFloored)
{
    struct Case { double centre, rate, expected; };
    for (const auto& c : { Case { 20000.0, 44100.0, 19845.0 }, Case { 20000.0, 48000.0, 20000.0 }, Case { 9500.0, 44100.0, 9500.0 },
                           Case { 5.0, 48000.0, 10.0 }, Case { 0.0, 48000.0, 10.0 } })
        EXPECT_DOUBLE_EQ (makeLcEq (1.0, c.centre, c.rate).getCentreFrequency(), c.expected) << c.centre << " " << c.rate;

    // At 44.1 kHz, 20000 Hz is heard as a peak at 19845 Hz: the response there is the full boost and falls off
    // on both sides.
    const double atCentre = stageGainDb (1.0, 20000.0, 44100.0, 19845.0, 0.001);
    EXPECT_GT (atCentre, stageGainDb (1.0, 20000.0, 44100.0, 17000.0, 0.001));
    EXPECT_GT (atCentre, stageGainDb (1.0, 20000.0, 44100.0, 21500.0, 0.001));
}

TEST (LcEqStage, CoilSaturationKeepsFullScaleAndLiftsQuietMaterial)
{
    // Intensity 100, a tone far below the centre: peak 1.0 stays 1.0, -40 dBFS comes out 3.06 dB louder.
    for (double rate : { 44100.0, 192000.0 })
    {
        auto stage = makeLcEq (1.0, 20000.0, rate);
        float peak = 0.0f;
        for (int i = 0; i < (int) rate; ++i)
        {
            const double phase = 2.0 * M_PI * 30.0 * i / rate;
            const float y = stage.process ((float) std::sin (phase));
            if (i > rate / 2)
                peak = std::max (peak, std::abs (y));
        }
        EXPECT_NEAR (peak, 1.0f, 1e-4) << rate;
        EXPECT_NEAR (stageGainDb (1.0, 20000.0, rate, 30.0, 0.01), 3.06, 0.01) << rate;
        EXPECT_NEAR (stageGainDb (0.1, 20000.0, rate, 30.0, 0.01), 0.28, 0.01) << rate;
    }
}

TEST (LcEqStage, SaturationOnlyAbove0_2857Percent)
{
    // Below the threshold the stage is linear (same gain at any level); just above it the quiet tone gains more.
    struct Case { double intensity; bool saturates; };
    for (const auto& c : { Case { 0.0028, false }, Case { 0.002857, false }, Case { 0.0029, true }, Case { 0.01, true } })
    {
        const double loud = stageGainDb (c.intensity, 9500.0, 48000.0, 100.0, 1.0);
        const double quiet = stageGainDb (c.intensity, 9500.0, 48000.0, 100.0, 0.001);
        if (c.saturates)
            EXPECT_GT (quiet - loud, 0.002) << c.intensity;
        else
            EXPECT_NEAR (quiet - loud, 0.0, 1e-5) << c.intensity;
    }
}
