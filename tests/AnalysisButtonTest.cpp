// The analysis button and the refresh timer's analysis step: start, progress, result with one undo
// entry, the completion hold, failure, time-out, cancel, and a result waiting for the next editor.

#include "BehaviourTestSupport.h"

#include <random>

using namespace vivoravi::test;

namespace
{
constexpr int block = 512;

/** Wide stereo bass with some noise: the analysis hears side energy in the lowest band. */
juce::AudioBuffer<float> wideBass (int length, double rate)
{
    juce::AudioBuffer<float> b (2, length);
    // A fixed seed gives every run the same noise, so the analysis result is the same each time.
    std::mt19937 rng (11);
    std::normal_distribution<float> noise (0.0f, 0.03f);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        b.setSample (0, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * t)) + noise (rng));
        // The 1.4 radian lead makes the difference of the channels a 70 Hz tone of amplitude 0.6
        // sin (0.7), about 0.39. The side energy therefore lies under the lowest band corner of
        // 150 Hz, and the analysis turns the Mono Maker on.
        b.setSample (1, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * t + 1.4)) + noise (rng));
    }
    return b;
}

/** Feeds `samples` sample pairs of `signal` from `start` as host blocks. */
void feed (KarvoSonicAudioProcessor& p, const juce::AudioBuffer<float>& signal, int start, int samples)
{
    // The window is copied into its own buffer so that processInBlocks sees only those pairs.
    // `signal` must hold at least start + samples pairs in both channels.
    juce::AudioBuffer<float> copy (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        copy.copyFrom (ch, 0, signal, ch, start, samples);
    // Uses blocks of 512 here; 47 blocks are 24064 pairs, just over half of a 48000-pair capture.
    processInBlocks (p, copy, block);
}

struct AnalysisEditor : ManualEditor
{
    AnalysisEditor()
    {
        // The one-second capture keeps the tests short, and every tooltip then names "1 seconds".
        processor->aiAnalysisDurationSeconds = 1; // 48000 sample pairs at 48 kHz
        settle();
    }
    juce::TextButton& button() { return Access::analyzeButton (*editor); }
    AnalysisState state() const { return processor->getAnalysisState(); }
};

const juce::String idleTooltip1 = "Analyze 1 seconds of live input, then apply gentle settings. Change the duration in Settings.";
} // namespace

TEST (AnalysisButton, FromStartToIAOKWithOneUndoEntryRestoringAllControls)
{
    AnalysisEditor f;
    setAllAwayFromDefaults (*f.processor);
    setParam (*f.processor, "monobasson", 0.0f);
    f.tick();
    const auto before = f.snapshot();
    const auto entriesBefore = f.undoCount(); // the host's toggle changes recorded their own entries
    const auto signal = wideBass (48000, 48000.0);
    EXPECT_EQ (f.button().getButtonText(), "IA");
    EXPECT_EQ (f.button().getTooltip(), idleTooltip1);

    // onClick runs the button's click handler directly, with no mouse event, so the state changes
    // at once without waiting for a tick.
    f.button().onClick();
    EXPECT_EQ (f.state(), AnalysisState::running);
    EXPECT_EQ (f.button().getButtonText(), "IA 0%");
    EXPECT_TRUE (f.button().getToggleState());
    EXPECT_EQ (f.button().getTooltip(), "Listening to live input. Click again to cancel.");

    feed (*f.processor, signal, 0, 47 * block); // 24064 of 48000
    f.tick();
    EXPECT_EQ (f.button().getButtonText(), "IA 50%");
    EXPECT_EQ (f.button().getTooltip(), "Analyzing 1 seconds of live input. Click again to cancel.");

    feed (*f.processor, signal, 47 * block, 46 * block + 256); // 47872 of 48000: 99.7 % is shown as 99
    f.tick();
    EXPECT_EQ (f.button().getButtonText(), "IA 99%");
    EXPECT_TRUE (snapshotsEqual (f.snapshot(), before)) << "nothing applied while running";

    // These 128 pairs bring the count to exactly 48000. The capture finishes inside processing,
    // before any tick; the next tick applies the result and returns the state to idle.
    feed (*f.processor, signal, 47872, 128);
    ASSERT_EQ (f.state(), AnalysisState::done);
    f.tick();
    EXPECT_EQ (f.state(), AnalysisState::idle);
    EXPECT_EQ (f.button().getButtonText(), "IA OK");
    EXPECT_FALSE (f.button().getToggleState());
    EXPECT_EQ (f.button().getTooltip(), "Gentle settings applied. Use Undo to restore the previous controls.");
    EXPECT_EQ (f.shownItem(), 5);

    // The fixed part of the gentle settings, and the Mono Maker the wide bass asks for.
    for (auto* id : { "input", "drive", "harmonicsamount", "outputdrive" })
        EXPECT_EQ (f.value (id), 0.0f) << id;
    EXPECT_EQ (f.value ("monobass"), 100.0f);
    EXPECT_EQ (f.value ("monobasson"), 1.0f);
    EXPECT_TRUE (Access::monoBassButton (f.e()).getToggleState());
    // Controls outside the gentle settings stay.
    EXPECT_EQ (f.value ("bypass"), 1.0f);
    EXPECT_EQ (f.value ("ceiling"), -1.5f);
    ASSERT_EQ (f.undoCount(), entriesBefore + 1) << "the Mono Maker's toggle records nothing more";
    // The single new undo entry holds the controls as they were before the click, so one undo
    // restores all of them.
    EXPECT_EQ (Access::undoStack (f.e()).back(), before);

    // "IA OK" stays for 48 ticks including the tick of the result.
    for (int tick = 2; tick <= 48; ++tick)
    {
        f.tick();
        ASSERT_EQ (f.button().getButtonText(), "IA OK") << tick;
    }
    // The 49th tick after the result ends the "IA OK" hold and brings back the idle text and
    // tooltip.
    f.tick();
    EXPECT_EQ (f.button().getButtonText(), "IA");
    EXPECT_EQ (f.button().getTooltip(), idleTooltip1);

    f.e().undo();
    EXPECT_TRUE (snapshotsEqual (f.snapshot(), before));
    EXPECT_FALSE (Access::monoBassButton (f.e()).getToggleState());
}

TEST (AnalysisButton, ResultCompletedWithoutAnEditorIsAppliedByTheNextOnesFirstTick)
{
    AnalysisEditor f;
    f.button().onClick();
    // The editor is destroyed while the capture runs. The processor keeps the done result until
    // some editor takes it.
    f.editor.reset();

    feed (*f.processor, wideBass (48000, 48000.0), 0, 48000);
    ASSERT_EQ (f.state(), AnalysisState::done);

    // The new editor's timer is stopped so that only f.tick() drives it. Its first tick applies
    // the waiting result and records exactly one undo entry.
    f.editor.reset (dynamic_cast<KarvoSonicAudioProcessorEditor*> (f.processor->createEditor()));
    f.editor->stopTimer();
    EXPECT_EQ (f.button().getButtonText(), "IA");
    EXPECT_EQ (f.value ("monobasson"), 0.0f);
    f.tick();
    EXPECT_EQ (f.button().getButtonText(), "IA OK");
    EXPECT_EQ (f.value ("monobasson"), 1.0f);
    EXPECT_EQ (f.undoCount(), 1u);
}

TEST (AnalysisButton, SilenceFailsUntilTheNextClick)
{
    AnalysisEditor f;
    const auto before = f.snapshot();
    f.button().onClick();
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    // A full capture of silence ends in failed, not in settings, so nothing is applied.
    processInBlocks (*f.processor, silence, block);
    ASSERT_EQ (f.state(), AnalysisState::failed);

    // The failure mark has no hold limit. After 60 ticks, more than the 48-tick hold of the other
    // messages, it still shows.
    for (int tick = 0; tick < 60; ++tick)
    {
        f.tick();
        ASSERT_EQ (f.button().getButtonText(), "IA !");
    }
    EXPECT_FALSE (f.button().getToggleState());
    EXPECT_EQ (f.button().getTooltip(), "No usable audio signal found. Play a representative section and try again.");
    EXPECT_TRUE (snapshotsEqual (f.snapshot(), before));
    EXPECT_EQ (f.undoCount(), 0u);

    f.button().onClick(); // a click while failed starts a new capture
    EXPECT_EQ (f.state(), AnalysisState::running);
    EXPECT_EQ (f.button().getButtonText(), "IA 0%");
}

TEST (AnalysisButton, CaptureWithoutAudioTimesOutOnThe289thTick)
{
    AnalysisEditor f;
    f.button().onClick();
    // Without audio, the editor counts its ticks while the capture is running. After 288 ticks it
    // is still waiting.
    for (int tick = 1; tick <= 288; ++tick)
    {
        f.tick();
        ASSERT_EQ (f.state(), AnalysisState::running) << tick;
    }
    EXPECT_EQ (f.button().getButtonText(), "IA 0%");
    EXPECT_EQ (Access::analysisTickCount (f.e()), 288);

    // The 289th tick gives up: it clears the start request, resets the tick count and shows the
    // time-out message.
    f.tick();
    EXPECT_EQ (f.state(), AnalysisState::idle);
    EXPECT_FALSE (f.processor->analysisStartRequested.load());
    EXPECT_EQ (f.button().getButtonText(), "IA !");
    EXPECT_EQ (f.button().getTooltip(), "No audio arrived. Start playback and try again.");
    EXPECT_FALSE (f.button().getToggleState());
    EXPECT_EQ (Access::analysisTickCount (f.e()), 0);

    // The time-out message is held for 48 more ticks, then the idle texts return.
    f.tick (48);
    EXPECT_EQ (f.button().getButtonText(), "IA !");
    f.tick();
    EXPECT_EQ (f.button().getButtonText(), "IA");
    EXPECT_EQ (f.button().getTooltip(), idleTooltip1);
}

TEST (AnalysisButton, SecondClickCancelsAndNoResultArrives)
{
    AnalysisEditor f;
    const auto signal = wideBass (48000, 48000.0);
    f.button().onClick();
    // 20 blocks are 10240 pairs, about a fifth of the capture, so the capture is cancelled
    // mid-way.
    feed (*f.processor, signal, 0, 20 * block);
    f.tick (3);

    // A click while running cancels. It drops the progress and the start request at once, without
    // waiting for the audio thread.
    f.button().onClick();
    EXPECT_EQ (f.state(), AnalysisState::idle);
    EXPECT_EQ (f.processor->getAnalysisProgress(), 0.0f);
    EXPECT_FALSE (f.processor->analysisStartRequested.load());
    EXPECT_EQ (Access::analysisTickCount (f.e()), 0);
    EXPECT_FALSE (f.button().getToggleState());
    EXPECT_EQ (f.button().getButtonText(), "IA");
    EXPECT_EQ (f.button().getTooltip(), "Analysis cancelled. Listen to 1 seconds of live input and try again.");

    const auto before = f.snapshot();
    // These pairs would have completed the old capture. After the cancel they are not counted, so
    // no result can arrive.
    feed (*f.processor, signal, 20 * block, 48000 - 20 * block);
    // Sixty ticks outlast the hold on the cancel tooltip, which then returns to the idle text.
    f.tick (60);
    EXPECT_EQ (f.state(), AnalysisState::idle);
    EXPECT_TRUE (snapshotsEqual (f.snapshot(), before));
    EXPECT_EQ (f.undoCount(), 0u);
    EXPECT_EQ (f.button().getTooltip(), idleTooltip1);
}
