/*
 * Checks the processor's per-block handling: which settings make the output exactly the input
 * delayed by the reported latency, and how empty, oversized and mono blocks are dealt with. It
 * also checks that processBlock makes no heap allocation on the audio path. The helper
 * maxDelayedError compares each output sample with the input shifted by the latency. The
 * allocation test relies on a scoped counter, and a final test checks that this counter really
 * sees heap use.
 */
#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "TestHelpers.h"

using namespace vivoravi::test;

namespace
{
/** Largest difference between out[i] and in[i - delay] (in[negative] = 0) over the whole buffer. */
double maxDelayedError (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay)
{
    // Worst absolute error over all channels and samples, so one bad sample anywhere fails the
    // caller's bound.
    double worst = 0.0;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            // The first `delay` output samples must be silent; with delay 3, out[0..2] are
            // compared with 0.
            const double expected = i >= delay ? in.getSample (ch, i - delay) : 0.0;
            worst = std::max (worst, std::abs (out.getSample (ch, i) - expected));
        }
    return worst;
}
} // namespace

TEST (BlockFrame, NeutralSettingsGiveTheInputDelayedByTheLatency)
{
    for (int channels : { 1, 2 })
        for (double rate : { 44100.0, 96000.0 })
        {
            auto p = makeProcessor (channels, rate, 256);
            setNeutral (*p);
            const auto in = makeTestSignal (channels, 6000, rate, 0.95f);
            auto out = in;
            processInBlocks (*p, out, 256);
            const int latency = p->getLatencySamples();
            // A zero latency would make the delayed comparison a plain identity check, so the test
            // first requires a real delay.
            ASSERT_GT (latency, 0);
            EXPECT_LT (maxDelayedError (in, out, latency), 1.0e-6) << channels << " ch at " << rate;
        }
}

TEST (BlockFrame, BypassGivesTheDelayedInputWhateverTheSettings)
{
    auto p = makeProcessor (2, 48000.0, 128);
    for (auto [id, v] : std::initializer_list<std::pair<const char*, float>> {
             { "clarity", 100 }, { "drive", 80 }, { "harmonicsamount", 100 }, { "output", 12 }, { "monobassolo", 1 },
             { "bassamount", 70 }, { "basscomp", 100 }, { "midfocus", 100 }, { "width", 100 }, { "bypass", 1 } })
        setParam (*p, id, v);

    // Exact equality (0.0) below, on samples past ±1, shows bypass passes the delayed samples
    // through unchanged.
    const auto in = makeTestSignal (2, 4000, 48000.0, 1.5f); // beyond full scale: bypass must not touch it
    auto out = in;
    processInBlocks (*p, out, 128);
    EXPECT_EQ (maxDelayedError (in, out, p->getLatencySamples()), 0.0);
    // Bypass leaves the bass reduction reading at 0 while both peak meters still read the signal.
    EXPECT_EQ (p->bassGainReductionDb.load(), 0.0f);
    EXPECT_GT (p->inputPeakLeft.load(), 0.0f);
    EXPECT_GT (p->outputPeakLeft.load(), 0.0f);
}

TEST (BlockFrame, BypassAndBaseRatePathShareTheDelayWithoutAGap)
{
    auto p = makeProcessor (2, 48000.0, 64);
    setNeutral (*p);
    const auto in = makeTestSignal (2, 64 * 40, 48000.0, 0.9f);
    auto out = in;
    juce::MidiBuffer midi;
    for (int b = 0; b < 40; ++b)
    {
        // (b / 5) % 2 switches every five blocks: blocks 0–4 processed, 5–9 bypassed, and so on,
        // giving seven switches over the 40 blocks.
        setParam (*p, "bypass", (b / 5) % 2 == 1 ? 1.0f : 0.0f);
        // A view onto out at offset b * 64, processed in place; a gap or repeat at a switch would
        // break the 1e-6 bound.
        float* chans[2] = { out.getWritePointer (0) + b * 64, out.getWritePointer (1) + b * 64 };
        juce::AudioBuffer<float> view (chans, 2, 64);
        p->processBlock (view, midi);
    }
    EXPECT_LT (maxDelayedError (in, out, p->getLatencySamples()), 1.0e-6);
}

TEST (BlockFrame, EmptyBlocksOnlyResetTheGainReductionReading)
{
    auto p = makeProcessor (2, 48000.0, 512);
    auto signal = makeTestSignal (2, 512, 48000.0, 0.5f);
    processInBlocks (*p, signal, 512);
    const float peak = p->outputPeakLeft.load();
    const float correlation = p->outputCorrelation.load();
    // A non-zero reading is planted so the test can show that the empty blocks reset it to 0.
    p->bassGainReductionDb.store (3.0f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0);
    p->processBlock (empty, midi);
    // One block with no samples and one with no channels; both must leave the peak and correlation
    // readings as they were.
    juce::AudioBuffer<float> noChannels (0, 64);
    p->processBlock (noChannels, midi);

    EXPECT_EQ (p->bassGainReductionDb.load(), 0.0f);
    EXPECT_EQ (p->outputPeakLeft.load(), peak);
    EXPECT_EQ (p->outputCorrelation.load(), correlation);
}

TEST (BlockFrame, OversizedHostBlockIsSplitWithStateContinuing)
{
    // One block of 3 x max + 1 samples must give exactly what four separate calls give.
    const int maxBlock = 100;
    // n = 301 with the processor prepared for at most 100, so each host block is split into
    // sub-blocks of 100, 100, 100 and 1.
    const int n = 3 * maxBlock + 1;
    for (bool hq : { false, true })
    {
        auto a = makeProcessor (2, 48000.0, maxBlock);
        auto b = makeProcessor (2, 48000.0, maxBlock);
        for (auto* p : { a.get(), b.get() })
        {
            setParam (*p, "clarity", 80);
            setParam (*p, "width", 60);
            setParam (*p, "drive", 40);
            setParam (*p, "harmonicsamount", 60);
            setParam (*p, "oversample", hq ? 1.0f : 0.0f);
        }

        const auto in = makeTestSignal (2, 3 * n, 48000.0, 0.8f);
        auto whole = in;
        // Three host blocks of 301 against nine of 100 plus one of 3; ASSERT_EQ demands
        // bit-identical output, so all filter state must carry across the sub-block splits.
        processInBlocks (*a, whole, n);
        auto split = in;
        processInBlocks (*b, split, maxBlock);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < in.getNumSamples(); ++i)
                ASSERT_EQ (whole.getSample (ch, i), split.getSample (ch, i)) << "hq " << hq << " ch " << ch << " i " << i;
    }
}

TEST (BlockFrame, MonoLayoutProcessesOneChannelAndReadsNoCorrelation)
{
    auto p = makeProcessor (1, 48000.0, 256);
    setParam (*p, "clarity", 100);
    auto signal = makeTestSignal (1, 2048, 48000.0, 0.5f);
    processInBlocks (*p, signal, 256);
    // With one channel there is no correlation to measure, so it stays 0, and both meter sides
    // show the same channel.
    EXPECT_EQ (p->outputCorrelation.load(), 0.0f);
    EXPECT_EQ (p->inputPeakLeft.load(), p->inputPeakRight.load());
    EXPECT_EQ (p->outputPeakLeft.load(), p->outputPeakRight.load());
    // RMS over the second half of the signal shows that the single channel still carries output.
    EXPECT_GT (rms (signal, 0, 1024, 2048), 0.01);
}

TEST (BlockFrame, InputGainAloneDoesNotChangeTheDirectPath)
{
    auto p = makeProcessor (2, 48000.0, 256);
    setNeutral (*p);
    // Input +6 dB on otherwise neutral settings must still give the delayed input within 1e-6.
    setParam (*p, "input", 6.0f);
    const auto in = makeTestSignal (2, 3000, 48000.0, 0.9f);
    auto out = in;
    processInBlocks (*p, out, 256);
    EXPECT_LT (maxDelayedError (in, out, p->getLatencySamples()), 1.0e-6);
}

TEST (RealTimeSafety, ProcessBlockDoesNotAllocate)
{
    struct Case { const char* name; bool bypass, hq, solo; int channels; };
    for (auto c : { Case { "base rate", false, false, false, 2 }, Case { "4x", false, true, false, 2 },
                    Case { "bypass", true, false, false, 2 }, Case { "solo", false, false, true, 2 },
                    Case { "mono 4x", false, true, false, 1 } })
    {
        auto p = makeProcessor (c.channels, 48000.0, 512);
        setParam (*p, "bypass", c.bypass ? 1.0f : 0.0f);
        setParam (*p, "oversample", c.hq ? 1.0f : 0.0f);
        setParam (*p, "monobassolo", c.solo ? 1.0f : 0.0f);
        setParam (*p, "drive", 50);
        setParam (*p, "harmonicsamount", 50);
        setParam (*p, "outputdrive", 50);
        setParam (*p, "monobasson", 1);
        auto signal = makeTestSignal (c.channels, 512 * 4 + 77, 48000.0, 0.7f);
        juce::MidiBuffer midi;

        std::size_t allocations = 0;
        {
            vivoravi::test::ScopedAllocationCounter counter;
            // Whole blocks, a short block and an oversized block that is split into sub-blocks.
            for (int len : { 512, 77, 1536 })
            {
                juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), c.channels, len);
                p->processBlock (view, midi);
            }
            // The count is read while the counter is still in scope.
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0u) << c.name;
    }
}

TEST (RealTimeSafety, CounterSeesAllocations)
{
    // Guards the guard: the counting hook really observes heap use on this thread.
    std::size_t seen = 0;
    {
        vivoravi::test::ScopedAllocationCounter counter;
        auto v = std::make_unique<std::vector<int>> (100);
        juce::String s ("a fairly long string that does not fit any small buffer at all");
        s << juce::String (42);
        seen = counter.count();
    }
    // make_unique of a vector allocates at least twice (the vector object and its 100 ints), and
    // the long string adds more, so 2 is a low bound.
    EXPECT_GE (seen, 2u);
}
