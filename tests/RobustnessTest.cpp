// What hosts and upstream plug-ins throw at the processor: non-finite samples and extreme sample rates.

#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "StateTestSupport.h"
#include "TestHelpers.h"

using namespace vivoravi::test;

namespace
{
// Returns false at the first NaN or infinity; a buffer with no channels or samples counts as
// finite.
bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

// Turns ten controls up or on, so each test runs the processor with these stages working rather
// than at their default values.
void setBusy (KarvoSonicAudioProcessor& p)
{
    for (auto [id, v] : std::initializer_list<std::pair<const char*, float>> {
             { "bassamount", 60 }, { "basscomp", 100 }, { "clarity", 100 }, { "midfocus", 100 }, { "air", 100 },
             { "drive", 60 }, { "harmonicsamount", 80 }, { "width", 100 }, { "monobasson", 1 }, { "outputdrive", 50 } })
        setParam (p, id, v);
}
} // namespace

// Covers 24 cases: each of NaN, +inf and -inf, in the left channel only or both, normal or HQ,
// bypassed or not. The output must be finite, and later blocks must match a reference that was fed
// zeros where the bad samples were.
TEST (NonFiniteInput, ProcessingRecoversByTheNextBlock)
{
    const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };
    const int block = 256;
    for (float bad : poison)
        for (bool bothChannels : { false, true })
            for (bool hq : { false, true })
                for (bool bypass : { false, true })
                {
                    SCOPED_TRACE (juce::String (bad) + (bothChannels ? " both" : " left") + (hq ? " HQ" : "")
                                  + (bypass ? " bypassed" : ""));
                    // Both processors get identical settings; the only difference between them is
                    // the one block with bad samples.
                    auto p = makeProcessor (2, 48000.0, block);
                    auto reference = makeProcessor (2, 48000.0, block);
                    for (auto* proc : { p.get(), reference.get() })
                    {
                        setBusy (*proc);
                        setParam (*proc, "oversample", hq ? 1.0f : 0.0f);
                        setParam (*proc, "bypass", bypass ? 1.0f : 0.0f);
                    }

                    // The reference gets the same block with silence where the bad samples were.
                    auto clean = makeTestSignal (2, block, 48000.0, 0.5f);
                    auto poisoned = clean;
                    // The left channel is poisoned at sample 17 and, in the both-channel case, the
                    // right channel at 200; the clean twin has zeros at those same positions.
                    poisoned.setSample (0, 17, bad);
                    clean.setSample (0, 17, 0.0f);
                    if (bothChannels)
                    {
                        poisoned.setSample (1, 200, bad);
                        clean.setSample (1, 200, 0.0f);
                    }
                    juce::MidiBuffer midi;
                    // processBlock works in place, so afterwards poisoned and clean hold the two
                    // processors' outputs.
                    p->processBlock (poisoned, midi);
                    reference->processBlock (clean, midi);
                    EXPECT_TRUE (allFinite (poisoned)) << "the poisoned block itself reaches the host";

                    auto signal = makeTestSignal (2, block * 8, 48000.0, 0.5f, 3);
                    auto expected = signal;
                    processInBlocks (*p, signal, block);
                    processInBlocks (*reference, expected, block);
                    EXPECT_TRUE (allFinite (signal));
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        // Exact equality: the poisoned block must come out as if its bad samples
                        // were zeros. The eight blocks after it must match bit for bit, showing
                        // that no filter or meter state keeps any trace of the bad samples.
                        for (int i = 0; i < block; ++i)
                            ASSERT_EQ (poisoned.getSample (ch, i), clean.getSample (ch, i)) << ch << " " << i;
                        for (int i = 0; i < signal.getNumSamples(); ++i)
                            ASSERT_EQ (signal.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
                    }
                    // The meter values, read as atomics, must stay finite as well.
                    EXPECT_TRUE (std::isfinite (p->outputCorrelation.load()));
                    EXPECT_TRUE (std::isfinite (p->bassGainReductionDb.load()));
                }
}

TEST (NonFiniteInput, AnalysisOfPoisonedInputGivesFiniteSettings)
{
    auto p = makeProcessor (2, 48000.0, 512);
    p->aiAnalysisDurationSeconds = 1;
    p->requestAnalysis();
    auto signal = makeTestSignal (2, 48000 * 2, 48000.0, 0.5f);
    // Every 997th sample goes bad, on channel i % 2, as NaN when i is a multiple of 3 and infinity
    // otherwise. E.g. i = 997 gives channel 1 with infinity, and i = 2991 (3 * 997) gives channel
    // 1 with NaN.
    for (int i = 0; i < signal.getNumSamples(); i += 997)
        signal.setSample (i % 2, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                               : std::numeric_limits<float>::infinity());
    processInBlocks (*p, signal, 512);
    // The one-second analysis must finish within the two seconds of input despite the bad samples.
    ASSERT_EQ (p->getAnalysisState(), AnalysisState::done);
    GentleSettings result;
    ASSERT_TRUE (p->takeAnalysisResult (result));
    // Each field is read through its pointer to member, so every field of GentleSettings::fields
    // is checked.
    for (const auto& field : GentleSettings::fields)
        EXPECT_TRUE (std::isfinite (result.*field.value)) << field.id();
}

TEST (NonFiniteInput, AbsurdFiniteInputDoesNotLeaveTheEngineStuck)
{
    auto p = makeProcessor (2, 48000.0, 256);
    setBusy (*p);
    // 3e38 is close to the largest finite float, so any gain above about 1.13 overflows to
    // infinity inside the chain.
    auto huge = makeTestSignal (2, 256, 48000.0, 3.0e38f);
    juce::MidiBuffer midi;
    p->processBlock (huge, midi);
    EXPECT_TRUE (allFinite (huge));

    auto signal = makeTestSignal (2, 256 * 16, 48000.0, 0.5f);
    processInBlocks (*p, signal, 256);
    EXPECT_TRUE (allFinite (signal));
    // Channel 0's RMS over samples 2048 to 4096, the last eight blocks, must stay above 0.05, so
    // the processor must not fall silent after the overflow.
    EXPECT_GT (rms (signal, 0, 256 * 8, 256 * 16), 0.05);
}

TEST (ExtremeRates, FiltersStayBelowNyquistAndAnalysisCompletes)
{
    // The busy settings with the frequencies that lie above 0.45 fs at 8 kHz (LC-EQ 20 kHz, tune at 22 kHz), and
    // the Mono Maker solo, which leaves only the mono band below 250 Hz: a band every rate passes alike. The
    // second second's level at 48 kHz is the yardstick for the extreme rates.
    const auto run = [] (double rate, bool hq, bool analyse)
    {
        auto p = makeProcessor (2, rate, 512);
        setBusy (*p);
        setParam (*p, "airfreq", 20000);
        setParam (*p, "clarityfreq", 0);
        setParam (*p, "monobass", 250);
        setParam (*p, "monobassolo", 1);
        setParam (*p, "oversample", hq ? 1.0f : 0.0f);
        p->aiAnalysisDurationSeconds = 1;
        if (analyse)
            p->requestAnalysis();
        // Two seconds at each rate, so the second second can be measured after the first has
        // settled.
        auto signal = makeTestSignal (2, (int) rate * 2, rate, 0.9f);
        processInBlocks (*p, signal, 512);
        // The processor is moved out with its output, so the analysis result can be read after
        // processing.
        return std::pair { std::move (p), std::move (signal) };
    };
    const auto secondHalfRms = [] (const juce::AudioBuffer<float>& b) { return rms (b, 0, b.getNumSamples() / 2, b.getNumSamples()); };

    // Indexed by hq converted to 0 or 1, so each HQ setting is compared with its own 48 kHz level.
    const double yardstick[2] = { secondHalfRms (run (48000.0, false, false).second),
                                  secondHalfRms (run (48000.0, true, false).second) };
    for (double rate : { 8000.0, 384000.0 })
        for (bool hq : { false, true })
        {
            SCOPED_TRACE (juce::String (rate) + (hq ? " HQ" : ""));
            // Without a real level at 48 kHz, the 3 dB comparison below would mean nothing.
            ASSERT_GT (yardstick[hq], 0.05);
            auto [p, signal] = run (rate, hq, true);
            EXPECT_TRUE (allFinite (signal));
            // Within 3 dB of the 48 kHz level.
            EXPECT_NEAR (20.0 * std::log10 (secondHalfRms (signal) / yardstick[hq]), 0.0, 3.0);

            EXPECT_EQ (p->getAnalysisState(), AnalysisState::done);
            GentleSettings result;
            ASSERT_TRUE (p->takeAnalysisResult (result));
            for (const auto& field : GentleSettings::fields)
            {
                // The cast assumes each field id names a ranged parameter. Every value must be
                // finite and within that parameter's range.
                auto* param = p->parameters.getParameter (field.id());
                const auto& range = dynamic_cast<juce::RangedAudioParameter*> (param)->getNormalisableRange();
                const float value = result.*field.value;
                EXPECT_TRUE (std::isfinite (value));
                EXPECT_GE (value, range.start) << field.id();
                EXPECT_LE (value, range.end) << field.id();
            }
        }
}

// Memory running out inside each call a plug-in client makes: nothing thrown leaves the processor, and it stays
// usable (a state is applied whole or not at all, a failed prepare gives silence until the next one succeeds).
TEST (FailingAllocations, NoExceptionLeavesTheProcessorsEntryPoints)
{
    // Sets up the JUCE GUI framework, which createEditor at the end of this test needs.
    juce::ScopedJuceInitialiser_GUI gui;
    KarvoSonicAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    setBusy (p);
    const auto busy = saveState (p);
    const auto busySnapshot = takeSnapshot (p);
    KarvoSonicAudioProcessor fresh;
    const auto defaults = saveState (fresh);

    const auto freshSnapshot = takeSnapshot (fresh);
    // Before each attempt p is reset to the defaults, so a partial load would show up as a
    // snapshot equal to neither the busy one nor the fresh one.
    const auto loads = failEachAllocation (
        [&] { loadState (p, defaults); },
        [&] { EXPECT_NO_THROW (p.setStateInformation (busy.getData(), (int) busy.getSize())); },
        [&] {
            const auto now = takeSnapshot (p);
            EXPECT_TRUE (now == busySnapshot || now == freshSnapshot) << "a state is applied whole or not at all";
        });
    EXPECT_GT (loads, 10u);
    // After all the attempts, p must be left with the busy state fully applied.
    EXPECT_TRUE (takeSnapshot (p) == busySnapshot);

    juce::MemoryBlock block;
    // The nine bytes put in before each attempt must not survive as the result: after a failed
    // save the block is either empty or exactly the busy state.
    const auto saves = failEachAllocation (
        [&] { block.replaceAll ("left over", 9); },
        [&] { EXPECT_NO_THROW (p.getStateInformation (block)); },
        [&] {
            if (block.getSize() > 0)
                EXPECT_EQ (block, busy) << "a state is saved whole or not at all";
        });
    EXPECT_GT (saves, 10u);

    juce::AudioBuffer<float> buffer;
    // Each attempt switches the block size between 1024 and 2048, so every prepare must
    // reallocate. The buffer is rebuilt as a 1024-sample sine each time, because processBlock
    // overwrites it.
    const auto prepares = failEachAllocation (
        [&] { buffer = makeSine (2, 1024, 44100.0, 440.0, 0.5f); },
        [&] {
            EXPECT_NO_THROW (p.prepareToPlay (44100.0, p.getMaxBlockSize() == 1024 ? 2048 : 1024));
            juce::MidiBuffer midi;
            EXPECT_NO_THROW (p.processBlock (buffer, midi));
        },
        [&] {
            EXPECT_TRUE (allFinite (buffer));
            if (! p.isPrepared())
            {
                // While unprepared, processing must zero all 1024 samples of every channel.
                EXPECT_EQ (buffer.getMagnitude (0, 1024), 0.0f) << "silence until a prepare completes";
            }
        });
    EXPECT_GE (prepares, 3u);
    // After all the attempts, a prepare has succeeded.
    EXPECT_TRUE (p.isPrepared());

    // The editor: only its own allocation can fail survivably. Past it the framework allocates inside functions
    // it declares noexcept (the editor base class's constructor, every juce::Font, the desktop and look-and-feel
    // singletons on first use), where a failure ends any process whatever the plug-in does.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const auto editors = failEachAllocation (
        [] {}, [&] { EXPECT_NO_THROW (editor.reset (p.createEditor())); }, [&] { editor.reset(); }, 0, 1);
    EXPECT_EQ (editors, 1u);
}
