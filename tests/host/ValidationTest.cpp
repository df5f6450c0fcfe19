// A validation battery in the manner of strict plug-in validators, run on the built VST3 bundle (and the LV2
// bundle where the LV2 host allows) through the framework's own hosting layers.

#include "HostSupport.h"
#include "../AllocationCounter.h"

#include <atomic>
#include <random>
#include <thread>

using namespace vivoravi::host;

namespace
{
// Each rate is combined with every block size below and both High Quality settings in the
// processing test, giving 7 x 8 x 2 = 112 prepare-and-run cycles.
const double allRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
// Odd and tiny sizes (1, 3, 17) sit beside sizes well above common host buffers.
const int fixedBlockSizes[] = { 1, 2, 3, 17, 64, 512, 4096, 8192 };

/** Fills a block with a loud test signal: two sines and noise, peaks at about full scale. */
void fillSignal (juce::AudioBuffer<float>& b, std::mt19937& rng, double& phase, double rate, float level = 1.0f)
{
    // Noise adds at most 0.15, so the worst case is 0.6 + 0.25 + 0.15 = 1.0 times the level.
    std::uniform_real_distribution<float> noise (-0.15f, 0.15f);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        // The phase is taken by reference, so it carries on across blocks without a jump; at 48000
        // Hz each sample advances it by 2 pi x 97 / 48000, about 0.0127 rad, and the second sine
        // at 37.1 times the phase sits near 3.6 kHz at any rate.
        phase += 2.0 * juce::MathConstants<double>::pi * 97.0 / rate;
        const auto v = (float) (0.6 * std::sin (phase) + 0.25 * std::sin (phase * 37.1));
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            b.setSample (ch, i, level * (v + noise (rng)) * (ch == 0 ? 1.0f : -0.9f));
    }
}

// Returns infinity as soon as one sample is NaN or infinite, so a single bad sample makes the
// block's peak non-finite and flips RunReport::finite.
float maxAbs (const juce::AudioBuffer<float>& b)
{
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float v = b.getSample (ch, i);
            if (! std::isfinite (v))
                return std::numeric_limits<float>::infinity();
            m = std::max (m, std::abs (v));
        }
    return m;
}

/** Processes blocks of the given sizes, checking finiteness and the heap use of every callback. */
struct RunReport
{
    // Largest absolute sample over all processed blocks.
    float peak = 0.0f;
    // Sum of the counter's counts, taken only around each processBlock call.
    std::size_t allocations = 0;
    // Stays false once any block held a non-finite sample.
    bool finite = true;
};

RunReport runBlocks (juce::AudioPluginInstance& instance, const std::vector<int>& sizes, double rate, int channels,
                     float level = 1.0f, std::function<void (int)> beforeBlock = {})
{
    RunReport report;
    // Static, so the restriction is set up once per test process; the count it returns is checked
    // above 5 as a sign that the plug-in's own functions were found.
    static const int ownFunctions = vivoravi::test::ScopedAllocationCounter::restrictToFunctions (
        pluginLibraryName, { "KarvoSonicAudioProcessor::", "vivoravi::" });
    EXPECT_GT (ownFunctions, 5);
    // Sizes must not be empty; the storage is allocated once at the largest size so that no buffer
    // allocation falls inside a counted callback.
    const int largest = *std::max_element (sizes.begin(), sizes.end());
    juce::AudioBuffer<float> storage (channels, largest);
    juce::MidiBuffer midi;
    std::mt19937 rng (99);
    double phase = 0.0;

    for (size_t b = 0; b < sizes.size(); ++b)
    {
        // A view onto the storage's channel pointers with this block's length, so building it
        // allocates nothing.
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, sizes[b]);
        fillSignal (block, rng, phase, rate, level);
        // Called after the block is filled and before it is processed, with the block's index; the
        // bypass test uses it to toggle bypass per block.
        if (beforeBlock)
            beforeBlock ((int) b);
        {
            // The counter's scope holds only the plug-in's callback, so the test's own work is not
            // counted.
            vivoravi::test::ScopedAllocationCounter counter;
            instance.processBlock (block, midi);
            report.allocations += counter.count();
        }
        const float m = maxAbs (block);
        report.finite = report.finite && std::isfinite (m);
        report.peak = std::max (report.peak, m);
    }
    return report;
}
} // namespace

// The plug-in's name, tail, parameter names and order, default texts and bypass parameter are checked where a host
// loads it (HostTest.cpp, both formats); here what a validator adds.
TEST (ValidateVST3, ParametersAreAutomatableAndTheirTextsRoundTrip)
{
    auto instance = loadVST3();
    ASSERT_NE (instance, nullptr);
    const auto& params = instance->getParameters();
    // Only the first 21 parameters are checked; a host layer may add more after them.
    ASSERT_GE (params.size(), 21);
    for (int i = 0; i < 21; ++i)
    {
        auto* p = params[i];
        SCOPED_TRACE (p->getName (100).toStdString());
        EXPECT_TRUE (p->isAutomatable());
        // A freshly loaded instance must already sit at its defaults.
        EXPECT_NEAR (p->getDefaultValue(), p->getValue(), 1.0e-6);

        // value -> text -> value lands on the same step for a spread of values
        for (float v : { 0.0f, 0.1f, 0.25f, 0.5f, 0.77f, 1.0f })
        {
            const auto text = p->getText (v, 100);
            EXPECT_FALSE (text.isEmpty());
            const float back = p->getValueForText (text);
            // Texts are compared rather than values: a stepped parameter's text for 0.77 names the
            // nearest step, parsing it gives that step, and that step's text must come out the
            // same.
            EXPECT_EQ (p->getText (back, 100), text) << "value " << v;
        }
    }
}

// Only matching mono-to-mono and stereo-to-stereo are accepted; mixed widths and 5.1 are refused.
TEST (ValidateVST3, LayoutsMonoAndStereoOnly)
{
    auto instance = loadVST3();
    ASSERT_NE (instance, nullptr);
    using S = juce::AudioChannelSet;
    struct Case { S in, out; bool ok; };
    for (auto c : { Case { S::mono(), S::mono(), true }, Case { S::stereo(), S::stereo(), true },
                    Case { S::mono(), S::stereo(), false }, Case { S::stereo(), S::mono(), false },
                    Case { S::create5point1(), S::create5point1(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ValidateVST3, ProcessesEveryRateAndBlockSizeFiniteWithoutAllocating)
{
    auto instance = loadVST3();
    ASSERT_NE (instance, nullptr);
    int reference = -1;
    for (double rate : allRates)
        for (int block : fixedBlockSizes)
            for (bool hq : { false, true })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block) + (hq ? ", HQ" : ""));
                setByName (*instance, "High Quality 4x", hq ? 1.0f : 0.0f);
                prepare (*instance, rate, block);
                // The first configuration's latency becomes the reference; every rate, block size
                // and High Quality setting must report the same.
                if (reference < 0)
                    reference = instance->getLatencySamples();
                EXPECT_EQ (instance->getLatencySamples(), reference);

                // About 16384 samples per configuration, clamped to 3..64 blocks: block 1 gives 64
                // blocks, 512 gives 32, 4096 gives 4 and 8192 gives 2, raised to 3.
                const int count = juce::jlimit (3, 64, 16384 / block);
                // the first block may carry the host layer's queued parameter change: count from the second on
                runBlocks (*instance, { block }, rate, 2);
                const auto r = runBlocks (*instance, std::vector<int> ((size_t) count, block), rate, 2);
                EXPECT_TRUE (r.finite);
                // The input peaks near full scale, so this checks the output ceiling, not just
                // finiteness.
                EXPECT_LE (r.peak, 1.0f);
                EXPECT_EQ (r.allocations, 0u);
                // Released before the next prepare so that each configuration starts from a fresh
                // prepare call.
                instance->releaseResources();
            }
}

TEST (ValidateVST3, RandomBlockSizesUpToThePreparedMaximum)
{
    auto instance = loadVST3();
    ASSERT_NE (instance, nullptr);
    // A fixed seed keeps the random sizes the same on every run.
    std::mt19937 rng (5);
    for (int maxBlock : { 64, 480, 1024 })
    {
        prepare (*instance, 48000.0, maxBlock);
        std::uniform_int_distribution<int> size (1, maxBlock);
        std::vector<int> sizes;
        // Sizes are drawn from 1 to maxBlock inclusive, so the prepared maximum itself can occur.
        for (int i = 0; i < 200; ++i)
            sizes.push_back (size (rng));
        const auto r = runBlocks (*instance, sizes, 48000.0, 2);
        EXPECT_TRUE (r.finite);
        EXPECT_LE (r.peak, 1.0f);
        EXPECT_EQ (r.allocations, 0u);
        // Blocks beyond the prepared maximum are not sent through this layer: the packaged framework's VST3
        // wrapper copies them into buffers sized for the announced maximum (the VST3 contract forbids larger
        // blocks). The processor itself splits such blocks; the processor tests cover that directly.
        instance->releaseResources();
    }
}

TEST (ValidateVST3, AutomationFromAnotherThreadAndBypassEveryBlock)
{
    auto instance = loadVST3();
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 48000.0, 256);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    std::atomic<bool> stop { false };
    auto& params = instance->getParameters();
    std::thread automation ([&] {
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        int round = 0;
        while (! stop.load())
        {
            // Index 20 is left alone so that only the audio thread drives bypass.
            for (int i = 0; i < 20; ++i) // every parameter but bypass: minimum, maximum or random
            {
                // Rounds cycle through minimum, maximum and random: round 0 sets 0.0, round 1 sets
                // 1.0, round 2 a random value, round 3 starts over.
                const float v = round % 3 == 0 ? 0.0f : round % 3 == 1 ? 1.0f : unit (rng);
                params[i]->setValueNotifyingHost (v);
            }
            ++round;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // Bypass is off on even blocks and on for odd ones, so every block crosses a bypass change.
    const auto r = runBlocks (*instance, std::vector<int> (600, 256), 48000.0, 2, 1.0f,
                              [&] (int b) { bypass->setValueNotifyingHost ((b % 2) ? 1.0f : 0.0f); });
    // The automation thread is stopped and joined before the report is checked, so no parameter
    // writes overlap the assertions or the release.
    stop = true;
    automation.join();
    EXPECT_TRUE (r.finite);
    EXPECT_EQ (r.allocations, 0u);
    instance->releaseResources();
}

TEST (ValidateVST3, OutputStaysBelowTheCeilingAtDefaults)
{
    for (bool hq : { false, true })
    {
        // A fresh instance per setting, so every other parameter is at its default.
        auto instance = loadVST3();
        ASSERT_NE (instance, nullptr);
        setByName (*instance, "High Quality 4x", hq ? 1.0f : 0.0f);
        prepare (*instance, 44100.0, 512);
        const auto r = runBlocks (*instance, std::vector<int> (200, 512), 44100.0, 2, 1.0f);
        EXPECT_TRUE (r.finite);
        EXPECT_LE (r.peak, 1.0f) << (hq ? "HQ on" : "HQ off");
        // Guards against a pass by silence: the output must still carry signal above half scale.
        EXPECT_GT (r.peak, 0.5f);
    }
}

TEST (ValidateVST3, StateRoundTripRestoreWhileRunningAndCorruptStates)
{
    auto a = loadVST3();
    auto b = loadVST3();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    // Only the first 20 parameters are randomised; bypass stays as loaded.
    for (int i = 0; i < 20; ++i)
        a->getParameters()[i]->setValueNotifyingHost (unit (rng));
    // Messages are pumped so the host layer has handled the changes before the state is saved.
    pumpMessages (50);

    juce::MemoryBlock saved;
    a->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    prepare (*b, 48000.0, 256);
    // restore while audio runs on another thread
    std::atomic<bool> stop { false };
    // Silent blocks are processed continuously on this thread while the main thread restores the
    // state 20 times, so restores overlap callbacks.
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            block.clear();
            b->processBlock (block, midi);
        }
    });
    for (int i = 0; i < 20; ++i)
        b->setStateInformation (saved.getData(), (int) saved.getSize());
    stop = true;
    audio.join();
    pumpMessages (50);

    // All 21 parameters are compared by text, which matches whenever they land on the same step.
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ (b->getParameters()[i]->getCurrentValueAsText(), a->getParameters()[i]->getCurrentValueAsText())
            << a->getParameters()[i]->getName (100);

    // The whole document, slots and duration included, comes back: saving takes the active slot (A) from the
    // edited parameters while B keeps the defaults, so the two slots differ.
    juce::MemoryBlock resaved;
    b->getStateInformation (resaved);
    const auto documentA = documentIn (saved), documentB = documentIn (resaved);
    ASSERT_TRUE (documentA.contains ("<SlotA")) << documentA;
    ASSERT_TRUE (documentA.contains ("<SlotB"));
    // The attribute text between a slot's tag and its closing "/>" stands for that slot's saved
    // values.
    const auto slotA = documentA.fromFirstOccurrenceOf ("<SlotA", false, false).upToFirstOccurrenceOf ("/>", false, false);
    const auto slotB = documentA.fromFirstOccurrenceOf ("<SlotB", false, false).upToFirstOccurrenceOf ("/>", false, false);
    EXPECT_NE (slotA, slotB);
    EXPECT_EQ (documentB, documentA);

    // Corrupt states must change nothing.
    juce::MemoryBlock before;
    // Every corrupt state below must leave the saved document equal to this snapshot.
    b->getStateInformation (before);
    std::vector<juce::MemoryBlock> corrupt;
    corrupt.emplace_back (saved.getData(), saved.getSize() / 2);                      // truncated
    {
        juce::MemoryBlock wrongMagic (saved);
        // XOR with 0x5a always changes the byte, so the leading byte of the saved block can never
        // match.
        static_cast<char*> (wrongMagic.getData())[0] ^= 0x5a;
        corrupt.push_back (wrongMagic);
    }
    {
        juce::MemoryBlock random (4096);
        for (size_t i = 0; i < random.getSize(); ++i)
            static_cast<char*> (random.getData())[i] = (char) (rng() & 0xff);
        corrupt.push_back (random);
    }
    {
        // A well-formed binary XML block whose root element is not the plug-in's, so it passes
        // decoding but must still be refused.
        juce::XmlElement wrongRoot ("SomethingElse");
        wrongRoot.setAttribute ("width", 0.9);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (wrongRoot, block);
        corrupt.push_back (block);
    }
    for (auto& c : corrupt)
    {
        b->setStateInformation (c.getData(), (int) c.getSize());
        pumpMessages (20);
        juce::MemoryBlock after;
        b->getStateInformation (after);
        EXPECT_EQ (after, before);
    }
    b->releaseResources();
}

TEST (ValidateLV2, ProcessesAtSeveralRatesWithLatencyPort)
{
    auto instance = loadLV2();
    ASSERT_NE (instance, nullptr);
    int reference = -1;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int block : { 64, 512, 1024 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block));
            prepare (*instance, rate, block);
            const auto r = runBlocks (*instance, std::vector<int> (20, block), rate, 2);
            EXPECT_TRUE (r.finite);
            EXPECT_LE (r.peak, 1.0f);
            // Latency is read only after messages are pumped, then must equal the first
            // configuration's and be above zero.
            pumpMessages (20);
            if (reference < 0)
                reference = instance->getLatencySamples();
            EXPECT_EQ (instance->getLatencySamples(), reference);
            EXPECT_GT (reference, 0);
            instance->releaseResources();
        }
}
