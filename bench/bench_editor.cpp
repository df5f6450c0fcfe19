// Editor costs: a full window paint, one refresh tick with its four live regions, and opening the editor.

#include <benchmark/benchmark.h>
#include "PluginEditor.h"

namespace
{
void ensureGui()
{
    // Kept until the process ends: shutting the framework down from a static destructor would run after the
    // framework's own statics are gone.
    [[maybe_unused]] static auto* gui = new juce::ScopedJuceInitialiser_GUI();
}

/** A processor and its editor at a given size, with meters showing a signal. */
struct EditorRig
{
    KarvoSonicAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> base;
    KarvoSonicAudioProcessorEditor* editor = nullptr;

    EditorRig (int w, int h)
    {
        base.reset (processor.createEditor());
        editor = dynamic_cast<KarvoSonicAudioProcessorEditor*> (base.get());
        editor->stopTimer();
        editor->setSize (w, h);
        publish (0.5f, -0.3f, 2.5f);
        editor->timerCallback();
    }

    void publish (float level, float correlation, float grDb)
    {
        processor.inputPeakLeft = level;
        processor.inputPeakRight = level * 0.8f;
        processor.outputPeakLeft = level * 0.9f;
        processor.outputPeakRight = level * 0.7f;
        processor.outputCorrelation = correlation;
        processor.bassGainReductionDb = grDb;
    }
};

// The whole window as the framework paints it: faceplate, then every child component.
void BM_EditorFullPaint (benchmark::State& state)
{
    ensureGui();
    const int w = (int) state.range (0), h = (int) state.range (1);
    EditorRig rig (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        rig.editor->paintEntireComponent (g, false);
    }
    state.SetLabel (std::to_string (w) + "x" + std::to_string (h));
}
BENCHMARK (BM_EditorFullPaint)->Args ({ 1080, 638 })->Args ({ 1800, 1063 })->Unit (benchmark::kMillisecond);

// The first full paint after a size change, when the cached static faceplate is drawn anew.
void BM_EditorPaintAfterResize (benchmark::State& state)
{
    ensureGui();
    const int w = (int) state.range (0), h = (int) state.range (1);
    EditorRig rig (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    bool flip = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        flip = ! flip;
        rig.editor->setSize (w, h - (flip ? 1 : 0));
        state.ResumeTiming();
        juce::Graphics g (image);
        rig.editor->paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_EditorPaintAfterResize)->Args ({ 1080, 638 })->Args ({ 1800, 1063 })->Unit (benchmark::kMillisecond);

// The faceplate alone (the editor's own paint, without children).
void BM_FaceplatePaint (benchmark::State& state)
{
    ensureGui();
    const int w = (int) state.range (0), h = (int) state.range (1);
    EditorRig rig (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        rig.editor->paint (g);
    }
}
BENCHMARK (BM_FaceplatePaint)->Args ({ 1080, 638 })->Args ({ 1800, 1063 })->Unit (benchmark::kMillisecond);

// One refresh tick: the timer callback, then what the framework repaints for it, the four live regions
// (each clipped, painting every component that intersects it).
void BM_RefreshTick (benchmark::State& state)
{
    ensureGui();
    const int w = (int) state.range (0), h = (int) state.range (1);
    EditorRig rig (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    float level = 0.9f;
    for (auto _ : state)
    {
        rig.publish (level, level - 0.5f, level * 4.0f);
        level = level > 0.05f ? level * 0.93f : 0.9f;
        rig.editor->timerCallback();
        for (const auto& area : rig.editor->getLiveRepaintAreas())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (area);
            rig.editor->paintEntireComponent (g, false);
        }
    }
}
BENCHMARK (BM_RefreshTick)->Args ({ 1080, 638 })->Args ({ 1800, 1063 })->Unit (benchmark::kMillisecond);

// Opening the editor: construction with image decoding and trimming. "cold" empties the framework's
// image cache before each open, so the five images are decoded every time.
void BM_EditorOpen (benchmark::State& state)
{
    ensureGui();
    const bool cold = state.range (0) != 0;
    KarvoSonicAudioProcessor processor;
    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            juce::ImageCache::releaseUnusedImages();
            state.ResumeTiming();
        }
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        benchmark::DoNotOptimize (editor.get());
        editor.reset();
    }
    state.SetLabel (cold ? "cold image cache" : "warm image cache");
}
BENCHMARK (BM_EditorOpen)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
} // namespace
