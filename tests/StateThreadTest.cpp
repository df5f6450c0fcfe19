#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "TestHelpers.h"

#include <atomic>
#include <thread>

// The audio thread runs processBlock while the message thread switches slots and writes parameters and
// a host worker thread saves and loads state. Built with -fsanitize=thread by scripts/run-tsan.sh, this
// shows any data race between them; in the normal build it checks that the audio stays finite and that
// the processor ends in a well-formed state.

using namespace vivoravi::test;

TEST (StateThreads, AudioKeepsRunningWhileStateIsSavedLoadedAndSwitched)
{
    auto p = makeProcessor (2, 48000.0, 256);
    const auto baseline = makeBaselineState();
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };

    std::thread audio ([&] {
        auto signal = makeTestSignal (2, 256, 48000.0);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.makeCopyOf (signal, true);
            p->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    nonFinite += ! std::isfinite (buffer.getSample (ch, i));
            ++blocks;
        }
    });

    std::thread worker ([&] {
        for (int i = 0; i < 150; ++i)
        {
            auto saved = saveState (*p);
            loadState (*p, (i % 3 == 0) ? baseline : saved);
        }
    });

    // The message thread: slot switches, parameter writes, the analysis duration.
    for (int i = 0; i < 300; ++i)
    {
        p->setABSlot (i % 2);
        setParam (*p, "width", (float) (i % 100));
        setParam (*p, "oversample", (float) ((i / 7) % 2));
        setParam (*p, "bypass", (float) ((i / 11) % 2));
        p->aiAnalysisDurationSeconds = 1 + i % 8;
        (void) p->getABSlotValues (i % 2);
    }

    worker.join();
    while (blocks.load() < 50)
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (describeMalformedState (*p, takeSnapshot (*p)), juce::String());
    KarvoSonicAudioProcessor q;
    loadState (q, saveState (*p));
    EXPECT_TRUE (takeSnapshot (q).sameSettingsAs (takeSnapshot (*p)));
}
