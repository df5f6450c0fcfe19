/*
 * Checks the filter building blocks against closed-form responses: unitGainDb measures a filter,
 * wrapped as a float lambda, at one frequency and sample rate, and the result is compared with
 * peakingResponse or onePoleResponse in dB. Peaking biquads are checked at the centre and at three
 * times the centre over four rates, a 0 dB setting must pass input through unchanged, and
 * envelopeStep must pick its coefficient by the input's direction.
 */
#include <gtest/gtest.h>
#include "Filters.h"
#include "ResponseHelpers.h"

using namespace vivoravi;
using namespace vivoravi::test;

TEST (Filters, PeakingBiquadHasItsGainAtTheCentreAtEveryRate)
{
    struct Case { double centre, q, gainDb; };
    for (const auto& c : { Case { 320.0, 0.82, -2.4 }, Case { 800.0, 0.88, -2.0 }, Case { 2100.0, 0.62, 1.8 }, Case { 9500.0, 0.72, 4.5 } })
        for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            Biquad b;
            b.setPeaking (c.centre, c.q, c.gainDb, rate);
            EXPECT_NEAR (unitGainDb ([&] (float x) { return (float) b.process (x); }, rate, c.centre, 0.5, 0.2, 0.2), c.gainDb, 0.001)
                << c.centre << " " << rate;
            // At three times the centre the measured gain must match the analytic curve, so the
            // width set by q is checked as well as the peak.
            EXPECT_NEAR (toDb (std::abs (peakingResponse (c.centre, c.q, c.gainDb, 3.0 * c.centre, rate))),
                         unitGainDb ([&] (float x) { return (float) b.process (x); }, rate, 3.0 * c.centre, 0.5, 0.2, 0.2), 0.001);
        }

    // 0 dB is the exact identity.
    Biquad flat;
    flat.setPeaking (1000.0, 0.72, 0.0, 48000.0);
    juce::Random rng (1);
    for (int i = 0; i < 10000; ++i)
    {
        const double x = rng.nextDouble() * 2.0 - 1.0;
        // Exact equality, not near: any rounding left in the 0 dB coefficients fails here, and
        // seed 1 makes the 10000 inputs repeatable.
        ASSERT_EQ (flat.process (x), x);
    }
}

TEST (Filters, OnePoleLowpassFollowsItsTransferFunction)
{
    for (double rate : { 44100.0, 192000.0 })
        for (double f : { 20.0, 150.0, 1000.0, 15000.0 })
        {
            OnePoleLowpass lp;
            lp.setFrequency (150.0, rate);
            EXPECT_NEAR (unitGainDb ([&] (float x) { return (float) lp.process (x); }, rate, f, 0.5, 0.2, 0.2),
                         toDb (std::abs (onePoleResponse (150.0, f, rate))), 0.001) << rate << " " << f;
        }
}

TEST (Filters, EnvelopeStepAttacksUpAndReleasesDown)
{
    DetectorCoefficients c;
    c.set (0.9, 0.99);
    // The expected values fit env = c·env + (1 − c)·input with c picked by direction: rising 0.9·0
    // + 0.1·1 = 0.1, falling 0.99·1 + 0.01·0 = 0.99, and equal input leaves 0.5.
    EXPECT_DOUBLE_EQ (envelopeStep (0.0, 1.0, c), 0.1);          // rising: attack
    EXPECT_DOUBLE_EQ (envelopeStep (1.0, 0.0, c), 0.99);         // falling: release
    EXPECT_DOUBLE_EQ (envelopeStep (0.5, 0.5, c), 0.5);
}
