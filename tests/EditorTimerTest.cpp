// The 41 ms refresh timer: start-up period, meter ballistics, mirrored header toggles, repaint regions.

#include "EditorTestAccess.h"

#include <gtest/gtest.h>

using vivoravi::test::EditorFixture;
using Access = EditorTestAccess;

TEST (EditorTimer, RunsEvery41MsFromConstruction)
{
    EditorFixture f;
    EXPECT_TRUE (f.editor->isTimerRunning());
    EXPECT_EQ (f.editor->getTimerInterval(), 41);

    // Pumping the message loop for well over four periods ends the start-up period by itself.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_TRUE (Access::controlsReady (*f.editor));
}

TEST (EditorTimer, FourthTickEndsStartUpPeriod)
{
    EditorFixture f;
    auto& e = *f.editor;
    EXPECT_FALSE (Access::controlsReady (e));
    EXPECT_TRUE (Access::suppressToggleUndo (e));
    for (int tick = 1; tick <= 3; ++tick)
    {
        f.tick();
        EXPECT_FALSE (Access::controlsReady (e)) << tick;
        EXPECT_TRUE (Access::suppressToggleUndo (e)) << tick;
    }
    f.tick();
    EXPECT_TRUE (Access::controlsReady (e));
    EXPECT_FALSE (Access::suppressToggleUndo (e));
    f.tick (10);
    EXPECT_EQ (Access::settleTicks (e), 4);
}

TEST (EditorTimer, MetersFallBy088PerTickAndReachBottomAfter44Ticks)
{
    EditorFixture f;
    auto& p = *f.processor;
    p.inputPeakLeft = 1.0f;
    p.inputPeakRight = 1.0f;
    p.outputPeakLeft = 1.0f;
    p.outputPeakRight = 1.0f;
    f.tick();
    EXPECT_EQ (Access::displayInputLeft (*f.editor), 1.0f);

    p.inputPeakLeft = 0.0f;
    p.inputPeakRight = 0.0f;
    p.outputPeakLeft = 0.0f;
    p.outputPeakRight = 0.0f;
    for (int k = 1; k <= 44; ++k)
    {
        f.tick();
        // k falls of 0.88 in float: within a few float roundings of 0.88^k.
        const float shown = Access::displayInputLeft (*f.editor);
        ASSERT_NEAR (shown, std::pow (0.88, k), 1e-6 * std::pow (0.88, k) * k) << "tick " << k;
        for (float* v : { &Access::displayInputRight (*f.editor), &Access::displayOutputLeft (*f.editor),
                          &Access::displayOutputRight (*f.editor) })
            ASSERT_EQ (*v, shown) << "tick " << k;
        // The meter shows something for 43 ticks (0.88^43 = 0.0041, -47.7 dB) and nothing from the 44th (-48.8 dB).
        EXPECT_EQ (vivoravi::meterNormalise (shown) > 0.0f, k <= 43) << "tick " << k;
    }
}

TEST (EditorTimer, RiseShowsAtOnceAndSmallerPeaksDoNotInterruptTheFall)
{
    EditorFixture f;
    auto& p = *f.processor;
    auto& left = Access::displayInputLeft (*f.editor);
    auto& right = Access::displayOutputRight (*f.editor);

    left = 0.1f;
    p.inputPeakLeft = 0.5f;
    right = 0.5f;
    p.outputPeakRight = 0.3f;   // below 0.88 x 0.5
    f.tick();
    EXPECT_EQ (left, 0.5f);
    EXPECT_EQ (right, 0.5f * 0.88f);

    p.outputPeakRight = 0.9f;
    f.tick();
    EXPECT_EQ (right, 0.9f);
}

TEST (EditorTimer, CorrelationAndGainReductionAreCopiedUnsmoothed)
{
    EditorFixture f;
    f.processor->outputCorrelation = -0.42f;
    f.processor->bassGainReductionDb = 3.2f;
    f.tick();
    EXPECT_EQ (Access::displayCorrelation (*f.editor), -0.42f);
    EXPECT_EQ (Access::displayGainReductionDb (*f.editor), 3.2f);
    f.processor->outputCorrelation = 0.9f;
    f.processor->bassGainReductionDb = 0.0f;
    f.tick();
    EXPECT_EQ (Access::displayCorrelation (*f.editor), 0.9f);
    EXPECT_EQ (Access::displayGainReductionDb (*f.editor), 0.0f);
}

TEST (EditorTimer, MirrorsActiveSlotAndHarmonicsMode)
{
    EditorFixture f;
    auto& e = *f.editor;
    EXPECT_TRUE (Access::slotAButton (e).getToggleState());
    EXPECT_FALSE (Access::slotBButton (e).getToggleState());
    EXPECT_TRUE (Access::oddButton (e).getToggleState());
    EXPECT_FALSE (Access::evenButton (e).getToggleState());

    f.processor->activeSlot = 1;
    vivoravi::test::setParam (*f.processor, "harmonicsmode", 1.0f);
    EXPECT_TRUE (Access::oddButton (e).getToggleState()) << "only the tick mirrors the mode";
    f.tick();
    EXPECT_FALSE (Access::slotAButton (e).getToggleState());
    EXPECT_TRUE (Access::slotBButton (e).getToggleState());
    EXPECT_FALSE (Access::oddButton (e).getToggleState());
    EXPECT_TRUE (Access::evenButton (e).getToggleState());

    f.processor->activeSlot = 0;
    vivoravi::test::setParam (*f.processor, "harmonicsmode", 0.0f);
    f.tick();
    EXPECT_TRUE (Access::slotAButton (e).getToggleState());
    EXPECT_TRUE (Access::oddButton (e).getToggleState());
    EXPECT_FALSE (Access::evenButton (e).getToggleState());
}

TEST (EditorTimer, RefreshesShownReadOuts)
{
    EditorFixture f;
    auto* width = Access::knob (*f.editor, "width");
    width->valueLabel.setText ("stale", juce::dontSendNotification);
    f.tick();
    EXPECT_EQ (width->valueLabel.getText(), "12 %");
}

TEST (EditorTimer, RepaintAreasAreTheLiveRegionsClippedToTheWindow)
{
    EditorFixture f;
    auto& e = *f.editor;

    const auto areas = e.getLiveRepaintAreas();
    ASSERT_EQ (areas.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (areas[i], e.mapToEditor (KarvoSonicAudioProcessorEditor::liveRegions[(size_t) i]));
    // At 1080 x 638 the four regions together are a small part of the window.
    int area = 0;
    for (const auto& r : areas)
        area += r.getWidth() * r.getHeight();
    EXPECT_LT (area, 1080 * 638 / 10);

    // Shrunk far below the limits: scale 0.1, origin (-22, -12). The output-meter region starts at
    // x = 104 and is skipped; the others are cut at the window edges.
    e.setSize (100, 60);
    const auto clipped = e.getLiveRepaintAreas();
    EXPECT_EQ (clipped.size(), 3);
    for (const auto& r : clipped)
    {
        EXPECT_TRUE (e.getLocalBounds().contains (r)) << r.toString();
        EXPECT_GT (r.getWidth(), 0);
        EXPECT_GT (r.getHeight(), 0);
    }
    EXPECT_EQ (clipped[2], e.mapToEditor (KarvoSonicAudioProcessorEditor::liveRegions[2]).getIntersection (e.getLocalBounds()));

    // A tick at that size invalidates exactly those areas, never the whole window. The framework hands every
    // repaint of a visible component to its cached image, which records them here.
    struct RepaintRecorder : juce::CachedComponentImage
    {
        juce::Array<juce::Rectangle<int>> areas;
        int whole = 0;
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++whole; return false; }
        bool invalidate (const juce::Rectangle<int>& r) override { areas.add (r); return false; }
        void releaseResources() override {}
    };
    auto* recorder = new RepaintRecorder();
    e.setVisible (true);
    e.setCachedComponentImage (recorder); // owned by the editor from here on; installing it repaints everything
    recorder->whole = 0;
    f.tick();
    EXPECT_EQ (recorder->whole, 0);
    EXPECT_EQ (recorder->areas, clipped);
}
