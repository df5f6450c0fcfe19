#include <gtest/gtest.h>
#include "BassSection.h"
#include "ResponseHelpers.h"

using namespace vivoravi;
using namespace vivoravi::test;

namespace
{
BassSection makeBass (double amount, double compression, double rate = 48000.0)
{
    BlockSettings s;
    s.bassAmount = amount;
    s.bassCompression = compression;
    BassSection b;
    b.updateCoefficients (s, rate);
    return b;
}

/** Feeds a constant level for `seconds` and returns the last bassDelta; `reduction` gets the last sample's. */
float runDc (BassSection& b, float level, double seconds, double rate, double& reduction)
{
    float out = 0.0f;
    for (int i = 0; i < (int) (seconds * rate); ++i)
    {
        reduction = 0.0;
        out = b.process (level, reduction);
    }
    return out;
}
} // namespace

TEST (BassSection, SteadyDetectorLevelGivesTheKneeAndRatioReduction)
{
    // Bass Sound 0 makes the shaped signal the plain 150 Hz low-pass, so a constant input sets the detector
    // to exactly that level. Expected reductions from threshold -10 - 16c, ratio 1 + 3.5c, scaled by c again.
    struct Case { double comp, levelDb, expectedDb; };
    const Case cases[] = {
        { 1.0, -6.0, 15.5556 },   // over 20: (1 - 1/4.5) x 20
        { 0.08, -6.0, 0.0924 },   // default: over 5.28, slope 0.21875, x 0.08
        { 0.5, -6.0, 3.8182 },    // over 12, slope 0.63636, x 0.5
        { 1.0, -23.0, 2.3333 },   // over +3: knee meets the line, 3 x 0.7778
        { 1.0, -26.0, 0.5833 },   // over 0: 0.7778 x 9 / 12
        { 1.0, -29.0, 0.0 },      // over -3: knee meets 0
        { 1.0, -40.0, 0.0 },
    };
    for (double rate : { 44100.0, 192000.0 })
        for (const auto& c : cases)
        {
            auto bass = makeBass (0.0, c.comp, rate);
            double reduction = 0.0;
            runDc (bass, (float) std::pow (10.0, c.levelDb / 20.0), 1.0, rate, reduction);
            EXPECT_NEAR (toDb (bass.envelope()), c.levelDb, 1e-4);
            EXPECT_NEAR (reduction, c.expectedDb, 1e-3) << c.comp << " at " << c.levelDb << " dB, " << rate;
        }
}

TEST (BassSection, CompressorScalesTheContourDifferenceBy15_56dBAtMinus6dB)
{
    // Bass Sound -100: the shaped DC level is input x 10^(3/20); choose the input so the detector sits at -6 dB.
    const double rate = 48000.0;
    const auto input = (float) (std::pow (10.0, -6.0 / 20.0) / std::pow (10.0, 3.0 / 20.0));
    auto plain = makeBass (-1.0, 0.0, rate);
    auto compressed = makeBass (-1.0, 1.0, rate);
    double r0 = 0.0, r1 = 0.0;
    const float d0 = runDc (plain, input, 1.0, rate, r0);
    const float d1 = runDc (compressed, input, 1.0, rate, r1);
    EXPECT_NEAR (d0, input * (std::pow (10.0, 3.0 / 20.0) - 1.0), 1e-6);
    EXPECT_NEAR (toDb (d1 / d0), -15.5556, 1e-3);
    EXPECT_EQ (r0, 0.0);
    EXPECT_NEAR (r1, 15.5556, 1e-3);
}

TEST (BassSection, KneeIsContinuousAndMeetsTheStraightLines)
{
    for (double slope : { -0.0034, -0.21875, -0.7777777777777778 })
    {
        EXPECT_EQ (bassKneeGainChangeDb (-3.0, slope), 0.0);
        EXPECT_EQ (bassKneeGainChangeDb (-3.5, slope), 0.0);
        EXPECT_NEAR (bassKneeGainChangeDb (-3.0 + 1e-9, slope), 0.0, 1e-12);
        EXPECT_DOUBLE_EQ (bassKneeGainChangeDb (3.0, slope), 3.0 * slope);
        EXPECT_NEAR (bassKneeGainChangeDb (3.0 - 1e-9, slope), 3.0 * slope, 1e-8);
        EXPECT_DOUBLE_EQ (bassKneeGainChangeDb (10.0, slope), 10.0 * slope);
    }

    // The gain over detector levels: continuous, never rising, exactly 1 below the knee.
    for (double comp : { 0.02, 0.08, 0.5, 1.0 })
    {
        const auto bass = makeBass (0.3, comp);
        double previous = 1.0;
        for (double dB = -60.0; dB <= 6.0; dB += 0.001)
        {
            const double gain = bass.gainForLevel ((float) std::pow (10.0, dB / 20.0));
            EXPECT_LE (gain, previous + 1e-15);
            EXPECT_LT (std::abs (toDb (gain) - toDb (previous)), 1e-3) << comp << " at " << dB;
            if (dB < bass.getThresholdDb() - 3.01)
            {
                ASSERT_EQ (gain, 1.0) << comp << " at " << dB;
            }
            previous = gain;
        }
    }
}

TEST (BassSection, CompressionUpTo0_01IsOffWhileJustAboveItReacts)
{
    // Bass Comp 0 and 0.01 (c <= 0.0001): gain exactly 1 and no reduction, even far above the threshold;
    // 0.02 already reports a (tiny) reduction on the same signal.
    const double rate = 48000.0;
    auto reference = makeBass (1.0, 0.0, rate);
    for (double comp : { 0.0, 0.01f / 100.0, 0.02f / 100.0 })
    {
        auto bass = makeBass (1.0, comp, rate);
        auto ref = reference;
        double maxReduction = 0.0, ignored = 0.0;
        bool identical = true;
        for (int i = 0; i < (int) rate; ++i)
        {
            const auto x = (float) (0.9 * std::sin (2.0 * M_PI * 60.0 * i / rate) + 0.5);
            identical = identical && bass.process (x, maxReduction) == ref.process (x, ignored);
        }
        if (comp <= 0.0001)
        {
            EXPECT_TRUE (identical) << comp;
            EXPECT_EQ (maxReduction, 0.0) << comp;
            EXPECT_EQ (bass.gainForLevel (2.0f), 1.0);
        }
        else
        {
            EXPECT_GT (maxReduction, 0.0) << comp;
            EXPECT_LT (bass.gainForLevel (2.0f), 1.0);
        }
    }
}

TEST (BassSection, BassSoundCentreGivesNoDeltaWhateverTheCompressor)
{
    for (double comp : { 0.0, 0.08, 1.0 })
    {
        auto bass = makeBass (0.0, comp);
        juce::Random rng (3);
        double reduction = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            // Noise, DC steps and low tones, each part followed by silence, in which the 150 Hz low-pass dies
            // away far faster than the 55 Hz one.
            const double t = i / 48000.0;
            const float x = i % 12000 >= 8000 ? 0.0f
                          : (rng.nextFloat() * 2.0f - 1.0f) * (i < 24000 ? 1.5f : 1.0e-3f) + (i % 4800 < 2400 ? 0.7f : 0.0f)
                                + (float) (0.9 * std::sin (2 * M_PI * 25 * t) - 0.9 * std::sin (2 * M_PI * 140 * t));
            ASSERT_EQ (bass.process (x, reduction), 0.0f) << comp << " at " << i;
        }
        if (comp >= 1.0)
        {
            EXPECT_GT (reduction, 0.0); // the detector still runs and reports what it would do
        }
    }
}

TEST (BassSection, SilenceReturnsTheGainToExactlyOne)
{
    const double rate = 48000.0;
    auto bass = makeBass (1.0, 1.0, rate);
    double reduction = 0.0;
    for (int i = 0; i < (int) (0.5 * rate); ++i)
        bass.process ((float) (0.95 * std::sin (2.0 * M_PI * 80.0 * i / rate)), reduction);
    EXPECT_GT (reduction, 10.0);

    // After 3 s of silence (release 120 ms) the detector is below 1e-9 and no sample reports a reduction.
    double tailReduction = 0.0;
    for (int i = 0; i < (int) (3.0 * rate); ++i)
    {
        if (i == (int) (0.5 * rate))
            tailReduction = 0.0;
        bass.process (0.0f, tailReduction);
    }
    EXPECT_EQ (tailReduction, 0.0);
    EXPECT_LT (bass.envelope(), 1e-9);
    EXPECT_EQ (bass.gainForLevel ((float) bass.envelope()), 1.0);
}

TEST (BassSection, ContourFollowsTheOnePoleNetworkAtEveryRate)
{
    // x + bassDelta = x (1 + (L150 - L55)(band - 1) + L55 (sub - 1)), without compression.
    struct Case { double amount, bandDb, subDb; };
    for (const auto& c : { Case { 1.0, 2.5, -1.0 }, Case { -1.0, -1.5, 3.0 }, Case { 0.4, 1.0, -0.4 } })
        for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            for (double f : { 8.0, 30.0, 55.0, 90.0, 150.0, 400.0 })
            {
                auto bass = makeBass (c.amount, 0.0, rate);
                double r = 0.0;
                const double measured = unitGainDb ([&] (float x) { return x + bass.process (x, r); }, rate, f, 0.5);
                const Complex l150 = onePoleResponse (150.0, f, rate), l55 = onePoleResponse (55.0, f, rate);
                const double band = std::pow (10.0, c.bandDb / 20.0), sub = std::pow (10.0, c.subDb / 20.0);
                const double expected = toDb (std::abs (1.0 + (l150 - l55) * (band - 1.0) + l55 * (sub - 1.0)));
                EXPECT_NEAR (measured, expected, 0.005) << c.amount << " " << rate << " " << f;
            }

            // Constant input: exactly the sub gain.
            auto bass = makeBass (c.amount, 0.0, rate);
            double r = 0.0;
            EXPECT_NEAR (toDb ((0.25 + runDc (bass, 0.25f, 1.0, rate, r)) / 0.25), c.subDb, 1e-5);
        }

    // +100 lifts the 55-150 Hz region against the sub band and lowers the sub band; -100 the reverse
    // (the one-pole bands overlap, so at -100 the 100 Hz tone still sits a little above 0 dB, far below the sub).
    for (double amount : { 1.0, -1.0 })
    {
        auto bandBass = makeBass (amount, 0.0);
        auto subBass = makeBass (amount, 0.0);
        double r = 0.0;
        const double band = unitGainDb ([&] (float x) { return x + bandBass.process (x, r); }, 48000.0, 100.0, 0.5);
        const double sub = unitGainDb ([&] (float x) { return x + subBass.process (x, r); }, 48000.0, 10.0, 0.5);
        EXPECT_GT ((band - sub) * amount, 1.5) << amount << " " << band << " " << sub;
        EXPECT_LT (sub * amount, -0.8) << amount << " " << sub;
    }
}
