/*
 * Measures processBlock of the plug-in's processor at 48 kHz stereo, with default or "everything
 * on" settings, each with "High Quality 4x" off and on. runProcessBench sets the channel layout,
 * applies the configure callback and the oversample parameter, and only then calls prepareToPlay,
 * so every parameter change is in place first. Each iteration refills the buffer untimed and times
 * one block. Items are frames, so the rates read as frames per second.
 */
#include <benchmark/benchmark.h>
#include "PluginProcessor.h"

#include <random>

namespace
{
// Cost of processBlock at 48 kHz stereo, reported as time per sample frame (items = frames).
void runProcessBench (benchmark::State& state, bool hq, void (*configure) (KarvoSonicAudioProcessor&))
{
    const int blockSize = (int) state.range (0);
    KarvoSonicAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    if (configure != nullptr)
        configure (processor);
    // A missing "oversample" parameter is skipped silently, which leaves HQ at its default.
    if (auto* p = processor.parameters.getParameter ("oversample"))
        p->setValueNotifyingHost (hq ? 1.0f : 0.0f);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // processBlock works in place, so each block gets fresh noise rather than its own previous
        // output; the refilling is kept out of the timing.
        state.PauseTiming();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, dist (rng));
        state.ResumeTiming();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

void setAll (KarvoSonicAudioProcessor& p, std::initializer_list<std::pair<const char*, float>> values)
{
    // Values are given in real units and turned into the host's 0 to 1 scale by each parameter's
    // own range; unknown identifiers are ignored.
    for (auto& [id, value] : values)
        if (auto* param = p.parameters.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void everythingOn (KarvoSonicAudioProcessor& p)
{
    setAll (p, { { "bassamount", 60.0f }, { "basscomp", 100.0f }, { "clarity", 100.0f }, { "midfocus", 100.0f },
                 { "air", 100.0f }, { "drive", 60.0f }, { "harmonicsamount", 80.0f }, { "width", 100.0f },
                 { "monobasson", 1.0f }, { "outputdrive", 60.0f }, { "ceiling", -3.0f } });
}

void BM_Default_HQOff (benchmark::State& s) { runProcessBench (s, false, nullptr); }
void BM_Default_HQOn (benchmark::State& s) { runProcessBench (s, true, nullptr); }
void BM_EverythingOn_HQOff (benchmark::State& s) { runProcessBench (s, false, everythingOn); }
void BM_EverythingOn_HQOn (benchmark::State& s) { runProcessBench (s, true, everythingOn); }
} // namespace

// Defaults are timed at three block sizes, while the heavier settings below are timed at 512 only.
BENCHMARK (BM_Default_HQOff)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (BM_Default_HQOn)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (BM_EverythingOn_HQOff)->Arg (512);
BENCHMARK (BM_EverythingOn_HQOn)->Arg (512);
