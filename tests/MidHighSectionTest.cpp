#include <gtest/gtest.h>
#include "MidHighSection.h"
#include "ResponseHelpers.h"

using namespace vivoravi;
using namespace vivoravi::test;

namespace
{
MidHighSection makeMidHigh (double process, double intensity, double focus, double tune, double rate)
{
    BlockSettings s;
    s.process = process;
    s.intensity = intensity;
    s.focus = focus;
    s.tuneFrequency = 22000.0 * std::pow (0.05, tune);
    MidHighSection m;
    m.updateCoefficients (s, rate);
    return m;
}

/** The Mid-Hi path as the channel sum applies it, alone: x + p x midHiOut. */
double midHiPathGainDb (double process, double tune, double rate, double f, double amplitude)
{
    auto m = makeMidHigh (process, 0.0, 0.0, tune, rate);
    return unitGainDb ([&] (float x) { return (float) (x + process * m.process (x).midHiOut); }, rate, f, amplitude);
}

float noiseSample (juce::Random& rng, int i)
{
    const float level = (i / 4000) % 3 == 0 ? 0.9f : ((i / 4000) % 3 == 1 ? 0.003f : 0.0f);
    return level * (rng.nextFloat() * 2.0f - 1.0f);
}
} // namespace

TEST (MidHighSection, TuneSplitIsFlooredAndLimited)
{
    struct Case { double tuneHz, rate, expected; };
    const Case cases[] = {
        { 22000.0, 44100.0, 19845.0 }, { 22000.0, 48000.0, 21600.0 }, { 22000.0, 96000.0, 22000.0 },
        { 22000.0 * std::pow (0.05, 0.54), 44100.0, 4363.82 }, { 1100.0, 192000.0, 1100.0 },
        { 1.0, 48000.0, 5.0 }, { 0.0, 44100.0, 5.0 },
    };
    for (const auto& c : cases)
    {
        BlockSettings s;
        s.tuneFrequency = c.tuneHz;
        MidHighSection m;
        m.updateCoefficients (s, c.rate);
        EXPECT_NEAR (m.getTuneSplitFrequency(), c.expected, 0.01) << c.tuneHz << " at " << c.rate;
    }
}

TEST (MidHighSection, QuietResponseIsShelfMinusMudBand)
{
    // At -50 dBFS the mud band stays below -42 dB, the all-pass weight is 0 and the path is linear:
    // 1 + p (10^(3p/20) - 1)(1 - Ltune) - 0.16 p^2 (L650 - L180).
    struct Case { double process, tune; };
    for (const auto& c : { Case { 1.0, 0.0 }, Case { 1.0, 0.54 }, Case { 1.0, 1.0 }, Case { 0.2, 0.54 } })
        for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            for (double f : { 60.0, 330.0, 1100.0, 4000.0, 12000.0, 0.44 * rate })
            {
                const double split = std::min (22000.0 * std::pow (0.05, c.tune), 0.45 * rate);
                const double shelf = std::pow (10.0, 3.0 * c.process / 20.0) - 1.0;
                const Complex h = 1.0 + c.process * shelf * (1.0 - onePoleResponse (split, f, rate))
                                  - 0.16 * c.process * c.process * (onePoleResponse (650, f, rate) - onePoleResponse (180, f, rate));
                EXPECT_NEAR (midHiPathGainDb (c.process, c.tune, rate, f, 0.00316), toDb (std::abs (h)), 0.002)
                    << c.process << " " << c.tune << " " << rate << " " << f;
            }
}

TEST (MidHighSection, LoudMudBandEngagesTheFullAllPassTerm)
{
    // A loud 330 Hz tone keeps the mud detector above -12 dB: weight 1, all-pass k = -0.8, and the phase term
    // 0.35 p^2 (A(z) - 1) adds to the quiet response.
    for (double rate : { 44100.0, 96000.0 })
        for (double f : { 250.0, 330.0, 450.0 })
        {
            const double p = 1.0, k = -0.8;
            const Complex z1 = std::polar (1.0, -2.0 * M_PI * f / rate);
            const Complex allpass = (k + z1) / (1.0 + k * z1);
            const Complex mud = onePoleResponse (650, f, rate) - onePoleResponse (180, f, rate);
            const double split = 22000.0 * std::pow (0.05, 1.0);
            const Complex h = 1.0 + p * (std::pow (10.0, 3.0 / 20.0) - 1.0) * (1.0 - onePoleResponse (split, f, rate))
                              - 0.16 * mud + 0.35 * (allpass - 1.0) * mud;
            EXPECT_NEAR (midHiPathGainDb (p, 1.0, rate, f, 0.95), toDb (std::abs (h)), 0.01) << rate << " " << f;
        }
}

TEST (MidHighSection, ProcessZeroLeavesOnlyTheBlendMemory)
{
    BlockSettings s;
    s.process = 0.7;
    s.intensity = 1.0;
    MidHighSection m;
    m.updateCoefficients (s, 48000.0);
    juce::Random rng (5);
    float last = 0.0f;
    for (int i = 0; i < 1000; ++i)
        last = m.process (0.5f * (rng.nextFloat() * 2.0f - 1.0f)).midHiOut;
    EXPECT_NE (last, 0.0f);

    s.process = 0.0;
    m.updateCoefficients (s, 48000.0);
    EXPECT_NE (m.process (0.3f).midHiOut, 0.0f); // 0.18 x the previous block's last Process signal
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (m.process (noiseSample (rng, i)).midHiOut, 0.0f) << i;

    s.intensity = 0.0;
    m.updateCoefficients (s, 48000.0);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (m.process (noiseSample (rng, i)).midHiOut, 0.0f) << i;
}

TEST (MidHighSection, IntensityBlendsCurrentAndPreviousProcessSignal)
{
    // Intensity does not touch the Process signal itself, so an Intensity-0 twin shows it sample by sample.
    for (double intensity : { 0.0, 0.4, 1.0 })
    {
        auto plain = makeMidHigh (0.8, 0.0, 0.0, 0.54, 48000.0);
        auto blended = makeMidHigh (0.8, intensity, 0.0, 0.54, 48000.0);
        juce::Random rng (11);
        float previous = 0.0f;
        for (int i = 0; i < 24000; ++i)
        {
            const float x = noiseSample (rng, i);
            const float current = plain.process (x).midHiOut;
            const float out = blended.process (x).midHiOut;
            const double expected = (1.0 - 0.18 * intensity) * current + 0.18 * intensity * previous;
            if (intensity == 0.0)
                ASSERT_EQ (out, current) << i;
            else
                ASSERT_NEAR (out, expected, 1e-7 + 1e-6 * std::abs (expected)) << intensity << " at " << i;
            previous = current;
        }
    }
}

TEST (MidHighSection, FocusTermIsZeroAtFocus0AndOnQuietBands)
{
    juce::Random rng (2);
    auto off = makeMidHigh (0.5, 0.5, 0.0, 0.54, 48000.0);
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (off.process (noiseSample (rng, i) * 1.5f).focusTerm, 0.0f) << i;

    // Focus 100 on material at -50 dBFS: both band levels stay below -42 dB, both weights are 0.
    auto quiet = makeMidHigh (0.5, 0.5, 1.0, 0.54, 48000.0);
    for (int i = 0; i < 96000; ++i)
    {
        const auto x = (float) (0.00316 * (std::sin (2.0 * M_PI * 300.0 * i / 48000.0) + std::sin (2.0 * M_PI * 850.0 * i / 48000.0)) / 2.0);
        ASSERT_EQ (quiet.process (x).focusTerm, 0.0f) << i;
    }
    EXPECT_LT (toDb (quiet.getFocusEnvelopeLow()), -42.0);
    EXPECT_LT (toDb (quiet.getFocusEnvelopeHigh()), -42.0);
}

TEST (MidHighSection, SilenceDrivesEveryDetectorToItsFloor)
{
    auto m = makeMidHigh (1.0, 0.0, 1.0, 0.54, 48000.0);
    for (int i = 0; i < 24000; ++i)
        m.process ((float) (0.9 * std::sin (2.0 * M_PI * 400.0 * i / 48000.0)));
    EXPECT_EQ (m.getMudWeightCurve() ((float) m.getMudEnvelope()), 1.0);
    EXPECT_EQ (m.getFocusWeightCurve() ((float) m.getFocusEnvelopeLow()), 1.0);

    float out = 1.0f;
    for (int i = 0; i < 5 * 48000; ++i)
        out = m.process (0.0f).focusTerm;
    EXPECT_EQ (m.getMudWeightCurve() ((float) m.getMudEnvelope()), 0.0);
    EXPECT_EQ (m.getFocusWeightCurve() ((float) m.getFocusEnvelopeLow()), 0.0);
    EXPECT_EQ (m.getFocusWeightCurve() ((float) m.getFocusEnvelopeHigh()), 0.0);
    EXPECT_EQ (out, 0.0f);
}

TEST (MidHighSection, WeightCurvesMatchTheirDecibelRampsEverywhere)
{
    MidHighSection m;
    struct Case { const LevelWeight& curve; double zeroDb, oneDb; };
    for (const auto& c : { Case { m.getMudWeightCurve(), -42.0, -12.0 }, Case { m.getFocusWeightCurve(), -42.0, -22.0 } })
    {
        EXPECT_EQ (c.curve (0.0f), 0.0);
        EXPECT_EQ (c.curve ((float) std::pow (10.0, (c.zeroDb - 0.001) / 20.0)), 0.0);
        EXPECT_EQ (c.curve ((float) std::pow (10.0, (c.oneDb + 0.001) / 20.0)), 1.0);
        EXPECT_NEAR (c.curve ((float) std::pow (10.0, (c.zeroDb + c.oneDb) / 40.0)), 0.5, 1e-6);
        EXPECT_EQ (c.curve (1.0e30f), 1.0);

        // The shortcut levels are exactly where the formula reaches 0 and 1.
        EXPECT_EQ (c.curve.evaluate (c.curve.zeroUpTo), 0.0);
        EXPECT_GT (c.curve.evaluate (std::nextafter (c.curve.zeroUpTo, 1.0f)), 0.0);
        EXPECT_EQ (c.curve.evaluate (c.curve.oneFrom), 1.0);
        EXPECT_LT (c.curve.evaluate (std::nextafter (c.curve.oneFrom, 0.0f)), 1.0);

        for (float edge : { c.curve.zeroUpTo, c.curve.oneFrom })
        {
            float e = edge;
            for (int i = 0; i < 2000; ++i)
                e = std::nextafter (e, 0.0f);
            for (int i = 0; i < 4000; ++i, e = std::nextafter (e, 1.0f))
                ASSERT_EQ (c.curve (e), c.curve.evaluate (e)) << e;
        }
        for (double dB = -130.0; dB < 10.0; dB += 0.01)
        {
            const auto e = (float) std::pow (10.0, dB / 20.0);
            ASSERT_EQ (c.curve (e), c.curve.evaluate (e)) << dB;
        }
    }
}
