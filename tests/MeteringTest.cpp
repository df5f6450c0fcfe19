#include <gtest/gtest.h>
#include "TestHelpers.h"

using namespace vivoravi::test;

namespace
{
struct BlockMeters
{
    float peakL = 0, peakR = 0;
    double correlation = 0;
};

/** What the meters should read for the block the host got back. */
BlockMeters metersOf (const juce::AudioBuffer<float>& out, bool stereo)
{
    BlockMeters m;
    double sll = 0, srr = 0, slr = 0;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const float l = out.getSample (0, i), r = out.getSample (stereo ? 1 : 0, i);
        m.peakL = std::max (m.peakL, std::abs (l));
        m.peakR = std::max (m.peakR, std::abs (r));
        sll += (double) l * l;
        srr += (double) r * r;
        slr += (double) l * r;
    }
    if (stereo && sll > 1e-12 && srr > 1e-12)
        m.correlation = juce::jlimit (-1.0, 1.0, slr / std::sqrt (sll * srr));
    return m;
}

juce::AudioBuffer<float> runOneBlock (KarvoSonicAudioProcessor& p, const juce::AudioBuffer<float>& in)
{
    auto out = in;
    juce::MidiBuffer midi;
    p.processBlock (out, midi);
    return out;
}
} // namespace

TEST (Meters, PeaksAndCorrelationFollowTheBlockWrittenInEveryPath)
{
    struct Case { const char* name; int channels; bool hq, bypass, solo; };
    for (auto c : { Case { "base rate", 2, false, false, false }, Case { "4x", 2, true, false, false },
                    Case { "bypass", 2, false, true, false }, Case { "solo", 2, false, false, true },
                    Case { "solo 4x", 2, true, false, true }, Case { "mono", 1, false, false, false },
                    Case { "mono 4x", 1, true, false, false } })
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor (c.channels, 48000.0, 512);
        setParam (*p, "oversample", c.hq ? 1.0f : 0.0f);
        setParam (*p, "bypass", c.bypass ? 1.0f : 0.0f);
        setParam (*p, "monobassolo", c.solo ? 1.0f : 0.0f);
        setParam (*p, "width", 60.0f);
        setParam (*p, "input", 6.0f);

        const auto signal = makeTestSignal (c.channels, 512 * 4, 48000.0, 0.7f);
        juce::AudioBuffer<float> block (c.channels, 512);
        for (int b = 0; b < 4; ++b)
        {
            for (int ch = 0; ch < c.channels; ++ch)
                block.copyFrom (ch, 0, signal, ch, b * 512, 512);
            const auto out = runOneBlock (*p, block);
            const auto expected = metersOf (out, c.channels == 2);
            const auto raw = metersOf (block, c.channels == 2);

            // Input peaks are the raw input, before the input gain.
            EXPECT_EQ (p->inputPeakLeft.load(), raw.peakL);
            EXPECT_EQ (p->inputPeakRight.load(), raw.peakR);
            EXPECT_EQ (p->outputPeakLeft.load(), expected.peakL);
            EXPECT_EQ (p->outputPeakRight.load(), expected.peakR);
            EXPECT_NEAR (p->outputCorrelation.load(), expected.correlation, 1e-6);
        }
        if (c.channels == 1)
        {
            EXPECT_EQ (p->outputCorrelation.load(), 0.0f);
        }
        if (c.solo) // the output meters show the solo band only, the input meters the full input
        {
            EXPECT_LT (p->outputPeakLeft.load(), 0.5f * p->inputPeakLeft.load());
        }
    }
}

TEST (Meters, CorrelationOfSilenceIdenticalOppositeAndMono)
{
    struct Case { const char* name; int channels; float rightFactor; float level; float expected; };
    for (auto c : { Case { "silence", 2, 1.0f, 0.0f, 0.0f }, Case { "identical", 2, 1.0f, 0.5f, 1.0f },
                    Case { "opposite", 2, -1.0f, 0.5f, -1.0f }, Case { "mono", 1, 1.0f, 0.5f, 0.0f } })
    {
        auto p = makeProcessor (c.channels, 48000.0, 512);
        setNeutral (*p);
        auto signal = makeSine (c.channels, 512 * 8, 48000.0, 440.0, c.level);
        if (c.channels == 2)
            signal.applyGain (1, 0, signal.getNumSamples(), c.rightFactor);
        processInBlocks (*p, signal, 512);
        EXPECT_FLOAT_EQ (p->outputCorrelation.load(), c.expected) << c.name;
        if (c.level == 0.0f)
        {
            for (auto* meter : { &p->inputPeakLeft, &p->inputPeakRight, &p->outputPeakLeft, &p->outputPeakRight })
                EXPECT_EQ (meter->load(), 0.0f);
        }
    }
}

TEST (Meters, GainReductionDecaysWith180MsAndBypassZeroesIt)
{
    // Bass Comp 0 gives no reduction at all, so only the decay of the previous reading is left.
    auto p = makeProcessor (2, 48000.0, 512);
    setParam (*p, "basscomp", 0.0f);
    const auto signal = makeTestSignal (2, 512, 48000.0, 0.5f);

    p->bassGainReductionDb.store (10.0f);
    runOneBlock (*p, signal);
    const float once = p->bassGainReductionDb.load();
    EXPECT_NEAR (once / 10.0f, 0.9424, 1e-4);
    EXPECT_NEAR (once, 10.0 * std::exp (-512.0 / 8640.0), 1e-5);

    // The decay follows the block length: 128 samples decay by exp(-128 / 8640).
    juce::AudioBuffer<float> shortBlock (2, 128);
    shortBlock.clear();
    runOneBlock (*p, shortBlock);
    EXPECT_NEAR (p->bassGainReductionDb.load(), once * std::exp (-128.0 / 8640.0), 1e-5);

    setParam (*p, "bypass", 1.0f);
    runOneBlock (*p, signal);
    EXPECT_EQ (p->bassGainReductionDb.load(), 0.0f);
    EXPECT_GT (p->outputPeakLeft.load(), 0.0f); // the other meters keep following the signal
    EXPECT_GT (p->inputPeakRight.load(), 0.0f);
}

TEST (Meters, PrepareToPlayClearsTheGainReduction)
{
    auto p = makeProcessor (2, 48000.0, 512);
    p->bassGainReductionDb.store (7.0f);
    p->prepareToPlay (44100.0, 256);
    EXPECT_EQ (p->bassGainReductionDb.load(), 0.0f);
}
