#include <gtest/gtest.h>

#include "TestHelpers.h"

#include <atomic>
#include <chrono>
#include <thread>

// The analysis hand-over between the audio thread and the message thread, raced: the message thread cancels
// and re-arms a capture just as the audio thread completes it. Built with -fsanitize=thread by
// scripts/run-tsan.sh, this also shows any data race in the hand-over.

using namespace vivoravi::test;

namespace
{
/** Noise on both channels: unrelated (width 5) or in opposite polarity (correlation -1, width 0). */
juce::AudioBuffer<float> noisePair (bool opposite, int length, juce::int64 seed)
{
    juce::Random rng (seed);
    juce::AudioBuffer<float> b (2, length);
    for (int i = 0; i < length; ++i)
    {
        const float l = 0.4f * (rng.nextFloat() - 0.5f);
        b.setSample (0, i, l);
        b.setSample (1, i, opposite ? -l : 0.4f * (rng.nextFloat() - 0.5f));
    }
    return b;
}

bool waitFor (const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace

TEST (AnalysisThreads, ACaptureCancelledAsItCompletesNeverHandsOverItsResult)
{
    // 8 s at 8 kHz in blocks of 4000: a capture completes with the last sample of its 16th block, so the audio
    // thread spends a whole block's analysis between taking (or not) a new request and completing the capture.
    constexpr double rate = 8000.0;
    constexpr int block = 4000, target = 64000;
    auto p = makeProcessor (2, rate, block);
    setParam (*p, "bypass", 1.0f); // the tap sees the raw input either way; bypassed blocks are cheap
    p->aiAnalysisDurationSeconds = 8;

    // Each re-arm starts a new era, and the audio thread feeds the era's input: unrelated noise in even eras,
    // opposite-polarity noise in odd ones. A capture armed in an era sees at most its first block (1/16) from the
    // era before, which does not change its width; a result from the era before gives the other width.
    const int length = 2 * target;
    const juce::AudioBuffer<float> inputs[2] = { noisePair (false, length, 1), noisePair (true, length, 2) };
    const float widthOfEra[2] = { 5.0f, 0.0f };
    std::atomic<int> era { 0 };
    std::atomic<bool> stop { false };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int pos = 0; ! stop.load (std::memory_order_relaxed); pos = (pos + block) % length)
        {
            const auto& source = inputs[era.load (std::memory_order_acquire) % 2];
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source, ch, pos, block);
            p->processBlock (buffer, midi);
        }
    });
    struct JoinOnExit
    {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~JoinOnExit()
        {
            stop = true;
            thread.join();
        }
    } joinOnExit { stop, audio };

    const auto rearm = [&] {
        const int e = era.load() + 1;
        era.store (e, std::memory_order_release);
        p->cancelAnalysis();
        p->requestAnalysis();
        return e;
    };
    // The audio thread has published the progress of the capture's second-to-last block (15/16): it is about to
    // complete the capture, or has just done so.
    const float lastBlock = (float) (target - block) / (float) target - 1.0e-4f;

    juce::Random random (42);
    int rounds = 0, stale = 0;
    for (; rounds < 200; ++rounds)
    {
        rearm();
        // Follow the progress block by block to learn how long a block takes on this machine now.
        using Clock = std::chrono::steady_clock;
        float lastSeen = 0.0f;
        auto changedAt = Clock::now();
        Clock::duration blockTime {};
        ASSERT_TRUE (waitFor ([&] {
            const float progress = p->getAnalysisProgress();
            if (progress != lastSeen)
            {
                const auto now = Clock::now();
                blockTime = now - changedAt;
                changedAt = now;
                lastSeen = progress;
            }
            return progress >= lastBlock || p->getAnalysisState() != AnalysisState::running;
        })) << "round " << rounds << ": the capture made no progress";

        // Somewhere from here to one and a half blocks on, which covers the capture's completion.
        const auto fireAt = Clock::now() + blockTime * random.nextInt (150) / 100;
        while (Clock::now() < fireAt)
        {
        }
        const int e = rearm();
        ASSERT_TRUE (waitFor ([&] { return p->getAnalysisState() != AnalysisState::running; }))
            << "round " << rounds << ": the capture armed after the cancel never completed";
        ASSERT_EQ (p->getAnalysisState(), AnalysisState::done) << "round " << rounds;
        GentleSettings g;
        ASSERT_TRUE (p->takeAnalysisResult (g)) << "round " << rounds;
        stale += g.width != widthOfEra[e % 2] ? 1 : 0;
    }

    EXPECT_EQ (stale, 0) << "results of cancelled captures handed over in " << rounds << " rounds";
}
