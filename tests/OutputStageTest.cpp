#include <gtest/gtest.h>
#include "TestHelpers.h"

#include "ChannelChain.h"
#include "Oversampler4x.h"

#include <cstring>
#include <random>
#include <vector>

using namespace vivoravi::test;
using vivoravi::BlockSettings;

namespace
{
/** The output stage for the given settings (its step does not depend on the rate). */
vivoravi::OutputStage outputStageFor (const BlockSettings& s)
{
    vivoravi::OutputStage stage;
    stage.updateCoefficients (s, 48000.0);
    return stage;
}

/** Settings under which the output step is the identity for |x| <= 0.98. */
BlockSettings plainOutput()
{
    BlockSettings s;
    s.harmonicDrive = 0.0;
    s.harmonicsAmount = 0.0;
    s.mix = 1.0;
    s.outputGain = 1.0;
    s.outputDrive = 0.0;
    s.ceilingGain = 1.0;
    return s;
}

std::vector<float> sampleGrid()
{
    std::vector<float> v;
    for (int i = -97; i <= 97; ++i)
        v.push_back ((float) i / 100.0f);
    for (float tiny : { 1.0e-6f, -3.0e-5f, 0.001f })
        v.push_back (tiny);
    return v;
}

/** Largest |out| of a processor run over a loud signal. */
float loudestOutput (float ceilingDb, bool hq, bool even)
{
    auto p = makeProcessor (2, 48000.0, 256);
    setParam (*p, "ceiling", ceilingDb);
    setParam (*p, "oversample", hq ? 1.0f : 0.0f);
    setParam (*p, "harmonicsmode", even ? 1.0f : 0.0f);
    setParam (*p, "output", 24.0f);
    setParam (*p, "drive", 70.0f);
    setParam (*p, "harmonicsamount", 100.0f);
    setParam (*p, "outputdrive", 100.0f);
    setParam (*p, "width", 100.0f);
    auto signal = makeTestSignal (2, 8192, 48000.0, 3.0f);
    processInBlocks (*p, signal, 256);
    return std::max (signal.getMagnitude (0, 0, signal.getNumSamples()), signal.getMagnitude (1, 0, signal.getNumSamples()));
}
} // namespace

TEST (OutputStep, NoHarmonicShapingAtDriveOrAmountZero)
{
    struct Case { double drive, amount; bool even; };
    // A drive of 0.01 on the 0..100 scale is the largest that still counts as off.
    for (auto c : { Case { 0.0, 1.0, false }, Case { 0.0, 1.0, true }, Case { 0.0001, 1.0, false },
                    Case { 0.0001, 1.0, true }, Case { 0.8, 0.0, false }, Case { 0.8, 0.0, true } })
    {
        auto s = plainOutput();
        s.harmonicDrive = c.drive;
        s.harmonicsAmount = c.amount;
        s.harmonicsEven = c.even;
        const auto stage = outputStageFor (s);
        for (float x : sampleGrid())
            ASSERT_EQ (stage.process (x, 0.0f), x) << "drive " << c.drive << " amount " << c.amount << " even " << c.even;
    }
}

TEST (OutputStep, OddModeJustAboveOffRaisesQuietSignalsByOneOverTanhOne)
{
    auto s = plainOutput();
    s.harmonicDrive = 0.0002; // 0.02 on the knob, just above the threshold: k = 1.001
    s.harmonicsAmount = 1.0;
    const auto stage = outputStageFor (s);
    const double expectedGain = 1.0 / std::tanh (1.0); // 1.313, +2.36 dB

    for (float x : { 1.0e-4f, -1.0e-3f, 2.0e-3f })
        EXPECT_NEAR (stage.process (x, 0.0f) / x, expectedGain, 2.0e-3) << x;
    EXPECT_NEAR (20.0 * std::log10 (stage.process (1.0e-3f, 0.0f) / 1.0e-3), 2.36, 0.02);

    // Full scale maps to full scale, for any drive (shaper alone: the ceiling would round 1.0 off).
    for (double drive : { 1.001, 2.0, 6.0 })
    {
        vivoravi::Shaper odd;
        odd.set (false, drive, 0.0);
        EXPECT_NEAR (odd (1.0), 1.0, 1e-15) << drive;
        EXPECT_NEAR (odd (-1.0), -1.0, 1e-15) << drive;
    }
}

TEST (OutputStep, EvenModeGivesExactZeroOnSilenceAndAnAsymmetricCurve)
{
    for (double drive : { 0.05, 0.5, 1.0 })
    {
        auto s = plainOutput();
        s.harmonicsEven = true;
        s.harmonicDrive = drive;
        s.harmonicsAmount = 1.0;
        s.outputDrive = drive;
        const auto stage = outputStageFor (s);
        SCOPED_TRACE (drive);

        EXPECT_EQ (stage.process (0.0f, 0.0f), 0.0f);

        // Symmetric input, asymmetric output: the positive half is compressed more than the negative one.
        const float up = stage.process (0.6f, 0.0f), down = stage.process (-0.6f, 0.0f);
        EXPECT_GT (std::abs (up + down), 1.0e-3);

        // Normalisation: the larger of |shaper(+1)| and |shaper(-1)| is exactly 1.
        vivoravi::Shaper even;
        even.set (true, 1.0 + 5.0 * drive, 0.18 * drive);
        EXPECT_NEAR (std::max (std::abs (even (1.0)), std::abs (even (-1.0))), 1.0, 1e-12);
        EXPECT_EQ (even (0.0), 0.0);
    }
}

TEST (OutputStep, EvenModeThroughTheProcessorHasNoDcOnSilenceButDcOnASine)
{
    for (bool hq : { false, true })
    {
        auto p = makeProcessor (2, 48000.0, 512);
        setNeutral (*p);
        setParam (*p, "oversample", hq ? 1.0f : 0.0f);
        setParam (*p, "harmonicsmode", 1.0f);
        setParam (*p, "drive", 100.0f);
        setParam (*p, "harmonicsamount", 100.0f);

        juce::AudioBuffer<float> silence (2, 4096);
        silence.clear();
        processInBlocks (*p, silence, 512);
        EXPECT_EQ (silence.getMagnitude (0, 4096), 0.0f) << "hq " << hq;

        auto sine = makeSine (2, 48000, 48000.0, 200.0, 0.8f);
        processInBlocks (*p, sine, 512);
        double mean = 0.0;
        for (int i = 24000; i < 48000; ++i) // whole periods of 200 Hz
            mean += sine.getSample (0, i);
        mean /= 24000.0;
        EXPECT_LT (mean, -0.01) << "hq " << hq; // even harmonics shift the average
    }
}

TEST (OutputStep, DryWetZeroIsTheRawInputTimesGainThenDriveAndCeiling)
{
    auto s = plainOutput();
    s.mix = 0.0;
    s.outputGain = vivoravi::decibelsToGain (6.0);
    s.harmonicDrive = 0.9;
    s.harmonicsAmount = 1.0;
    const auto plain = outputStageFor (s);

    for (float dry : { -0.4f, -0.01f, 0.0f, 0.2f, 0.45f })
    {
        // Whatever the processed signal, only the dry input counts.
        for (float wet : { -0.9f, 0.0f, 0.7f })
            EXPECT_FLOAT_EQ (plain.process (wet, dry), (float) (dry * s.outputGain)) << dry << " " << wet;
    }

    // The output drive and the ceiling still act on the dry signal.
    s.outputDrive = 1.0;
    s.ceilingGain = vivoravi::decibelsToGain (-6.0);
    const auto driven = outputStageFor (s);
    for (float dry : { -0.4f, 0.2f, 0.45f })
    {
        const float a = driven.process (-0.9f, dry), b = driven.process (0.7f, dry);
        EXPECT_EQ (a, b);
        EXPECT_GT (std::abs (a - (float) (dry * s.outputGain)), 1.0e-3) << dry;
        EXPECT_LT (std::abs (a), 0.5012f);
    }
}

TEST (SoftCeiling, PassesBelowTheKneeAndNeverExceedsTheCeiling)
{
    struct Case { double ceilingDb; float knee; float limit; };
    for (auto c : { Case { 0.0, 0.98f, 1.0f }, Case { -12.0, 0.2462f, 0.2512f }, Case { -6.0, 0.4912f, 0.5012f } })
    {
        vivoravi::SoftCeiling ceiling;
        ceiling.set (vivoravi::decibelsToGain (c.ceilingDb));
        SCOPED_TRACE (c.ceilingDb);
        EXPECT_NEAR (ceiling.knee, c.knee, 1e-4);

        for (float x = -c.knee + 1.0e-4f; x < c.knee - 1.0e-4f; x += c.knee / 97.0f)
            ASSERT_EQ (ceiling (x), x);

        float previous = 0.0f;
        for (float x : { c.knee * 1.001f, c.knee * 1.02f, c.knee * 1.1f, c.knee * 2.0f, 10.0f, 1.0e6f })
        {
            const float y = ceiling (x);
            EXPECT_LE (y, c.limit) << x;
            EXPECT_GE (y, previous) << x; // monotonic
            EXPECT_EQ (ceiling (-x), -y);
            // The lane forms give every lane exactly the one-value result, whatever its neighbours.
            const double below = 0.5f * c.knee;
            const auto lanes = ceiling (vivoravi::Double4 { below, (double) x, (double) -x, 0.0 });
            EXPECT_EQ (lanes[0], below);
            EXPECT_EQ (lanes[1], (double) y);
            EXPECT_EQ (lanes[2], (double) -y);
            EXPECT_EQ (ceiling (vivoravi::Double2 { (double) x, 0.0 })[0], (double) y);
            previous = y;
        }
        // Slope 1 at the knee: a tiny step above it passes almost unchanged.
        const float justAbove = (float) (ceiling.knee * 1.0001);
        EXPECT_NEAR (ceiling (justAbove), justAbove, 1.0e-6);
    }
}

TEST (SoftCeiling, ProcessorOutputStaysUnderTheCeilingInBothPaths)
{
    struct Case { float ceilingDb; float limit; };
    for (auto c : { Case { 0.0f, 1.0f }, Case { -12.0f, 0.2512f } })
        for (bool hq : { false, true })
            for (bool even : { false, true })
            {
                const float loudest = loudestOutput (c.ceilingDb, hq, even);
                EXPECT_LE (loudest, c.limit) << c.ceilingDb << " dB, hq " << hq << ", even " << even;
                EXPECT_GT (loudest, 0.97f * c.limit) << "the test signal should press against the ceiling";
            }
}

TEST (OutputPass, DryAndWetAreSampleAlignedAndTheLatencyIsTheSameInBothPaths)
{
    // With a transparent chain the processed and the raw signal are the same; any misalignment of the
    // dry path would turn a 50 % mix into a comb filter.
    const auto in = makeTestSignal (2, 12000, 48000.0, 0.6f);
    juce::AudioBuffer<float> results[2][2]; // [hq][mix 50 or 100]
    int latencies[2] = {};
    for (int hq = 0; hq < 2; ++hq)
        for (int half = 0; half < 2; ++half)
        {
            auto p = makeProcessor (2, 48000.0, 300);
            setNeutral (*p);
            setParam (*p, "oversample", (float) hq);
            setParam (*p, "mix", half == 1 ? 50.0f : 100.0f);
            results[hq][half] = in;
            processInBlocks (*p, results[hq][half], 300);
            latencies[hq] = p->getLatencySamples();
        }

    EXPECT_EQ (latencies[0], latencies[1]);
    const int latency = latencies[0];
    ASSERT_GT (latency, 0);

    for (int hq = 0; hq < 2; ++hq)
    {
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < in.getNumSamples(); ++i)
                worst = std::max (worst, (double) std::abs (results[hq][1].getSample (ch, i) - results[hq][0].getSample (ch, i)));
        EXPECT_LT (worst, 1.0e-5) << "hq " << hq;
    }

    // Base rate: exactly the input delayed by the latency.
    for (int i = latency; i < in.getNumSamples(); ++i)
        ASSERT_NEAR (results[0][1].getSample (0, i), in.getSample (0, i - latency), 1.0e-6) << i;

    // 4x: the oversampler's delay equals the reported latency; a low tone comes out at the same place.
    const auto low = makeSine (2, 9600, 48000.0, 100.0, 0.5f);
    auto lowOut = low;
    auto p = makeProcessor (2, 48000.0, 300);
    setNeutral (*p);
    setParam (*p, "oversample", 1.0f);
    processInBlocks (*p, lowOut, 300);
    auto errorAt = [&] (int delay)
    {
        double e = 0.0;
        for (int i = 4800; i < 9600; ++i)
            e = std::max (e, (double) std::abs (lowOut.getSample (1, i) - low.getSample (1, i - delay)));
        return e;
    };
    EXPECT_LT (errorAt (latency), 5.0e-3);
    EXPECT_LT (errorAt (latency), 0.5 * std::min (errorAt (latency - 1), errorAt (latency + 1)));
}

TEST (OutputPass, SwitchingHighQualityBetweenBlocksKeepsTheReportedLatency)
{
    auto p = makeProcessor (2, 48000.0, 256);
    const int before = p->getLatencySamples();
    auto signal = makeTestSignal (2, 256 * 8, 48000.0, 0.5f);
    juce::MidiBuffer midi;
    for (int b = 0; b < 8; ++b)
    {
        setParam (*p, "oversample", (float) (b % 2));
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, 256);
        p->processBlock (view, midi);
        EXPECT_EQ (p->getLatencySamples(), before);
    }
}

TEST (LaneExp, IsWithinAboutOneUlpAndTheSameInEitherLane)
{
    juce::Random rng (8);
    double worstUlp = 0.0;
    for (double range : { 1.0e-3, 1.0, 30.0, 700.0 })
        for (int i = 0; i < 200000; ++i)
        {
            const double a = (rng.nextDouble() * 2.0 - 1.0) * range, b = (rng.nextDouble() * 2.0 - 1.0) * range;
            const auto ab = vivoravi::expLanes (vivoravi::Double2 { a, b });
            const auto ba = vivoravi::expLanes (vivoravi::Double2 { b, a });
            ASSERT_EQ (ab[0], ba[1]) << a;
            ASSERT_EQ (ab[1], ba[0]) << b;
            const double exact = std::exp (a); // within half an ulp itself
            worstUlp = std::max (worstUlp, std::abs (ab[0] - exact) / (std::nextafter (exact, HUGE_VAL) - exact));
        }
    EXPECT_LT (worstUlp, 1.6);
    EXPECT_EQ (vivoravi::expLanes (vivoravi::Double2 { 0.0, 0.0 })[0], 1.0);

    // Outside the normal range the result is held at the range's ends; a NaN stays a NaN.
    const auto edges = vivoravi::expLanes (vivoravi::Double2 { 1.0e6, -std::numeric_limits<double>::infinity() });
    EXPECT_EQ (edges[0], vivoravi::expLanes (vivoravi::Double2 { 709.0, 0.0 })[0]);
    EXPECT_TRUE (std::isfinite (edges[0]));
    EXPECT_GT (edges[1], 0.0);
    EXPECT_LT (edges[1], 1.0e-307);
    EXPECT_TRUE (std::isnan (vivoravi::expLanes (vivoravi::Double2 { std::nan (""), 1.0 })[0]));
}

TEST (OneExpTanh, MatchesTheLibraryTanhToDoublePrecision)
{
    double worst = 0.0;
    for (int i = -400000; i <= 400000; ++i)
    {
        const double x = i * 1.0e-4; // -40 .. 40, dense around the shapers' working range
        worst = std::max (worst, std::abs (vivoravi::tanhOneExp (x) - std::tanh (x)));
        ASSERT_EQ (vivoravi::tanhOneExp (-x), -vivoravi::tanhOneExp (x)) << x;
    }
    EXPECT_LT (worst, 4.0e-16);
    EXPECT_EQ (vivoravi::tanhOneExp (0.0), 0.0);
    EXPECT_EQ (vivoravi::tanhOneExp (1.0e300), 1.0);
    EXPECT_EQ (vivoravi::tanhOneExp (-std::numeric_limits<double>::infinity()), -1.0);
    EXPECT_LT (std::abs (vivoravi::tanhOneExp (1.0e-9) - 1.0e-9), 1.0e-16);
}

TEST (OutputPass, OversampledFramesMatchTheTwoLaneStepToTheBit)
{
    // Two frames per vector (an odd count leaves the last frame to the two-lane code), in the code chosen for
    // this CPU and the portable one; values from signed zeros to far beyond the ceiling.
    struct Case { double drive, amount, mix, outputGain, outputDrive, ceiling; bool even; };
    const Case cases[] = {
        { 0.0, 0.0, 1.0, 1.0, 0.0, 1.0, false },   // defaults: mix, gain and ceiling only
        { 1.0, 0.8, 0.85, 1.6, 0.6, 0.7, false },  // every step, odd harmonics
        { 0.5, 0.7, 0.3, 2.0, 0.4, 0.5, true },    // every step, even harmonics
    };
    std::mt19937 random (17);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);
    for (auto code : { vivoravi::VectorCode::chosen, vivoravi::VectorCode::avx2, vivoravi::VectorCode::baseline })
        for (const auto& c : cases)
        {
            BlockSettings s;
            s.harmonicDrive = c.drive;
            s.harmonicsAmount = c.amount;
            s.harmonicsEven = c.even;
            s.mix = c.mix;
            s.outputGain = c.outputGain;
            s.outputDrive = c.outputDrive;
            s.ceilingGain = c.ceiling;
            const auto stage = outputStageFor (s);

            constexpr int count = 257;
            std::vector<vivoravi::Float4> frames (count), expected (count);
            for (int f = 0; f < count; ++f)
            {
                const float scale = f % 7 == 0 ? 30.0f : (f % 5 == 0 ? 1.0e-6f : 1.0f);
                frames[(size_t) f] = vivoravi::Float4 { scale * level (random), scale * level (random), level (random), level (random) };
            }
            frames[2] = vivoravi::Float4 { 0.0f, -0.0f, -0.0f, 0.0f };
            for (int f = 0; f < count; ++f)
            {
                const auto& x = frames[(size_t) f];
                const auto y = stage.process (vivoravi::Double2 { x[0], x[1] }, vivoravi::Double2 { x[2], x[3] });
                expected[(size_t) f] = vivoravi::Float4 { (float) y[0], (float) y[1], x[2], x[3] };
            }

            vivoravi::runPass (code, [&] (auto) VIVORAVI_INLINE_LAMBDA { stage.processFrames (frames.data(), count); });
            EXPECT_EQ (std::memcmp (frames.data(), expected.data(), sizeof (vivoravi::Float4) * count), 0)
                << "case with drive " << c.drive << ", code " << (int) code;
        }
}
