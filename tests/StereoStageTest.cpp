#include <gtest/gtest.h>
#include <complex>
#include "TestHelpers.h"

using namespace vivoravi::test;

namespace
{
/** A stereo stage at 48 kHz with its side low-pass at 100 Hz. */
vivoravi::StereoStage stereoFor (double widthPercent, bool monoMaker = false)
{
    vivoravi::BlockSettings s;
    s.width = widthPercent / 100.0;
    s.monoMakerOn = monoMaker;
    s.monoBassFrequency = 100.0;
    vivoravi::StereoStage stage;
    stage.updateCoefficients (s, 48000.0);
    return stage;
}

/** Runs a pair through a copy of the stage with a fresh side low-pass. */
std::pair<float, float> stereoPair (float l, float r, vivoravi::StereoStage stage)
{
    stage.resetState();
    stage.process (&l, &r, 1);
    return { l, r };
}

/** Opposite-polarity sine through a neutral processor with the Mono Maker at 250 Hz; output RMS / input RMS. */
double oppositePolarityGain (double frequency, bool monoMaker)
{
    const double rate = 48000.0;
    auto p = makeProcessor (2, rate, 512);
    setNeutral (*p);
    setParam (*p, "monobass", 250.0f);
    setParam (*p, "monobasson", monoMaker ? 1.0f : 0.0f);
    auto signal = makeSine (2, 48000, rate, frequency, 0.5f);
    signal.applyGain (1, 0, signal.getNumSamples(), -1.0f);
    const auto in = signal;
    processInBlocks (*p, signal, 512);
    return rms (signal, 0, 24000, 48000) / rms (in, 0, 24000, 48000);
}

/** Output RMS / input RMS of identical-channel sines with Solo on at the given Mono Maker frequency. */
double soloGain (double frequency, float monoBass)
{
    const double rate = 48000.0;
    auto p = makeProcessor (2, rate, 512);
    setNeutral (*p);
    setParam (*p, "monobass", monoBass);
    setParam (*p, "monobassolo", 1.0f);
    auto signal = makeSine (2, 96000, rate, frequency, 0.5f);
    const auto in = signal;
    processInBlocks (*p, signal, 512);
    return rms (signal, 0, 48000, 96000) / rms (in, 0, 48000, 96000);
}
} // namespace

TEST (StereoStage, ExpanderZeroWithMonoMakerOffPassesThePairThrough)
{
    const auto c = stereoFor (0.0);
    juce::Random rng (3);
    for (int i = 0; i < 1000; ++i)
    {
        const float l = rng.nextFloat() * 1.8f - 0.9f, r = rng.nextFloat() * 1.8f - 0.9f;
        const auto [ol, or_] = stereoPair (l, r, c);
        ASSERT_NEAR (ol, l, 1.2e-7f);
        ASSERT_NEAR (or_, r, 1.2e-7f);
    }
}

TEST (StereoStage, ExpanderRaisesTheSideAgainstTheMid)
{
    // At low level the tube stage is linear and acts alike on mid and side, so the ratio of side gain
    // to mid gain is the expander's own factor, 1 + 0.8 W: 1.8 (+5.1 dB) at 100.
    struct Case { double width, sideToMid; };
    for (auto c : { Case { 0.0, 1.0 }, Case { 25.0, 1.2 }, Case { 50.0, 1.4 }, Case { 100.0, 1.8 } })
    {
        const auto coeffs = stereoFor (c.width);
        const float a = 1.0e-3f;
        const auto [sl, sr] = stereoPair (a, -a, coeffs); // pure side
        const auto [ml, mr] = stereoPair (a, a, coeffs);  // pure mid
        EXPECT_FLOAT_EQ (sl, -sr);
        EXPECT_FLOAT_EQ (ml, mr);
        EXPECT_NEAR (sl / ml, c.sideToMid, 1.0e-4) << c.width;
        if (c.width == 100.0)
        {
            EXPECT_NEAR (20.0 * std::log10 (sl / ml), 5.1, 0.01); // the side lift in dB at full width
        }
    }
}

TEST (StereoStage, TubeStageAtFullWidthBlendsTwoAndAHalfPercentOfTheCurve)
{
    const auto c = stereoFor (100.0);
    for (float x : { 0.2f, 0.5f, 0.9f })
    {
        const auto [l, r] = stereoPair (x, x, c); // mid only: the expander leaves it alone
        const double expected = x + 0.025 * (std::tanh (3.0 * x) / std::tanh (3.0) - x);
        EXPECT_NEAR (l, expected, 1e-6) << x;
        EXPECT_EQ (l, r);
    }
}

TEST (MonoMaker, IdenticalChannelsAreUntouched)
{
    auto p = makeProcessor (2, 48000.0, 512);
    setNeutral (*p);
    setParam (*p, "monobasson", 1.0f);
    setParam (*p, "monobass", 250.0f);
    auto signal = makeSine (2, 8192, 48000.0, 40.0, 0.7f);
    const auto in = signal;
    processInBlocks (*p, signal, 512);
    const int latency = p->getLatencySamples();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < signal.getNumSamples(); ++i)
            ASSERT_NEAR (signal.getSample (ch, i), in.getSample (ch, i - latency), 1e-6);
}

TEST (MonoMaker, CentresLowOppositePolarityAndLeavesHighsAlone)
{
    // The side loses its one-pole low-pass at 250 Hz: a first-order high-pass, a (1 - z^-1) / (1 - a z^-1).
    auto highPassGain = [] (double f)
    {
        const double a = std::exp (-2.0 * juce::MathConstants<double>::pi * 250.0 / 48000.0);
        const std::complex<double> z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / 48000.0);
        return std::abs (a * (1.0 - z1) / (1.0 - a * z1));
    };
    const double low = oppositePolarityGain (20.0, true);
    const double high = oppositePolarityGain (5000.0, true);
    EXPECT_NEAR (low, highPassGain (20.0), 2e-3);
    EXPECT_NEAR (high, highPassGain (5000.0), 2e-3);
    EXPECT_LT (low, 0.1);  // about -22 dB
    EXPECT_GT (high, 0.98); // about -0.15 dB
    // Without the Mono Maker the same low side passes.
    EXPECT_NEAR (oppositePolarityGain (20.0, false), 1.0, 1e-3);
}

TEST (MonoMakerSolo, BothChannelsIdenticalWithEqualPeaksAndFullCorrelation)
{
    for (bool hq : { false, true })
    {
        auto p = makeProcessor (2, 48000.0, 256);
        setParam (*p, "monobassolo", 1.0f);
        setParam (*p, "oversample", hq ? 1.0f : 0.0f);
        setParam (*p, "monobass", 150.0f);
        auto signal = makeTestSignal (2, 256 * 20, 48000.0, 0.8f); // different content left and right
        processInBlocks (*p, signal, 256);

        for (int i = 0; i < signal.getNumSamples(); ++i)
            ASSERT_EQ (signal.getSample (0, i), signal.getSample (1, i)) << i;
        EXPECT_EQ (p->outputPeakLeft.load(), p->outputPeakRight.load());
        EXPECT_GT (p->outputPeakLeft.load(), 0.01f);
        EXPECT_FLOAT_EQ (p->outputCorrelation.load(), 1.0f);
        EXPECT_EQ (p->outputPeakLeft.load(), signal.getMagnitude (0, signal.getNumSamples() - 256, 256));
    }
}

TEST (MonoMakerSolo, KeepsOnlyTheBandBelowTheMonoFrequencyAt24DbPerOctave)
{
    // Fourth-order Butterworth: |H| = 1 / sqrt(1 + (f/fc)^8).
    const float fc = 100.0f;
    for (double ratio : { 0.25, 1.0, 2.0, 4.0 })
    {
        const double expected = 1.0 / std::sqrt (1.0 + std::pow (ratio, 8.0));
        EXPECT_NEAR (soloGain (ratio * fc, fc), expected, 0.03 * expected + 1e-4) << ratio;
    }
    // One octave further up takes about 24 dB more.
    EXPECT_NEAR (20.0 * std::log10 (soloGain (400.0, fc) / soloGain (200.0, fc)), -24.0, 0.5);
}

TEST (MonoMakerSolo, MonoLayoutFiltersTheSingleChannel)
{
    auto p = makeProcessor (1, 48000.0, 512);
    setNeutral (*p);
    setParam (*p, "monobass", 100.0f);
    setParam (*p, "monobassolo", 1.0f);
    auto lowTone = makeSine (1, 48000, 48000.0, 30.0, 0.5f);
    auto highTone = makeSine (1, 48000, 48000.0, 2000.0, 0.5f);
    processInBlocks (*p, lowTone, 512);
    processInBlocks (*p, highTone, 512);
    EXPECT_GT (rms (lowTone, 0, 24000, 48000), 0.9 * 0.5 / std::sqrt (2.0));
    EXPECT_LT (rms (highTone, 0, 24000, 48000), 1e-4);
}

TEST (MonoMakerSolo, BypassPassesTheDelayedInputAndKeepsTheSoloFilterCurrent)
{
    // Processor a is bypassed for the first blocks, b processes all along; with a transparent chain
    // both feed the same signal into the solo filter, so once a stops bypassing the two agree exactly.
    auto a = makeProcessor (2, 48000.0, 256);
    auto b = makeProcessor (2, 48000.0, 256);
    for (auto* p : { a.get(), b.get() })
    {
        setNeutral (*p);
        setParam (*p, "monobassolo", 1.0f);
    }
    setParam (*a, "bypass", 1.0f);

    const auto in = makeTestSignal (2, 256 * 16, 48000.0, 0.5f);
    auto outA = in, outB = in;
    juce::MidiBuffer midi;
    const int latency = a->getLatencySamples();
    for (int blockIndex = 0; blockIndex < 16; ++blockIndex)
    {
        if (blockIndex == 8)
            setParam (*a, "bypass", 0.0f);
        for (auto [p, buffer] : { std::pair { a.get(), &outA }, std::pair { b.get(), &outB } })
        {
            float* chans[2] = { buffer->getWritePointer (0, blockIndex * 256), buffer->getWritePointer (1, blockIndex * 256) };
            juce::AudioBuffer<float> view (chans, 2, 256);
            p->processBlock (view, midi);
        }
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 8 * 256; ++i)
            ASSERT_EQ (outA.getSample (ch, i), i >= latency ? in.getSample (ch, i - latency) : 0.0f) << i;
        // The two differ only by the float rounding of the mid/side round trip held in the shared delay line;
        // a solo filter left stale during the bypass would differ by the size of the signal.
        for (int i = 8 * 256; i < 16 * 256; ++i)
            ASSERT_NEAR (outA.getSample (ch, i), outB.getSample (ch, i), 1e-6) << i;
    }
}
