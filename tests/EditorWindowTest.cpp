// The editor in a real window on a display, opened, resized and closed repeatedly while audio runs.

#include "GraphicsTestSupport.h"
#include "TestHelpers.h"

#include <atomic>
#include <thread>

TEST (EditorWindow, OpensResizesAndClosesWhileAudioRuns)
{
    // Opening a desktop window needs an X display, so the test is skipped rather than failed when
    // DISPLAY is empty.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display; the CTest entry 'editor_window_xvfb' runs it under Xvfb";

    auto processor = vivoravi::test::makeProcessor (2, 48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    // Each block processes a fresh copy of the same signal, so output never feeds back into the
    // next input; a single non-finite sample clears finite for good.
    std::thread audio ([&] {
        auto signal = vivoravi::test::makeTestSignal (2, 256, 48000.0, 0.9f);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            auto block = signal;
            processor->processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (block.getSample (ch, i)))
                        finite = false;
        }
    });

    auto pump = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
        editor->setVisible (true);
        pump (200);
        struct Size { int w, h, expectedW, expectedH; };
        // Requests outside the limits are clamped: 600 x 300 comes back as 1050 x 620 and 2600 x
        // 1500 as 1800 x 1063, while in-range sizes are kept.
        for (auto s : { Size { 1050, 620, 1050, 620 }, Size { 1800, 1063, 1800, 1063 }, Size { 600, 300, 1050, 620 },
                        Size { 2600, 1500, 1800, 1063 }, Size { 1440, 850, 1440, 850 } })
        {
            // Going through the constrainer applies the editor's size limits, as a host resize
            // would.
            if (auto* constrainer = editor->getConstrainer())
                constrainer->setBoundsForComponent (editor.get(), { 0, 0, s.w, s.h }, false, false, false, false);
            else
                editor->setSize (s.w, s.h);
            // Lets the resize messages run before the size is checked.
            pump (60);
            EXPECT_EQ (editor->getWidth(), s.expectedW);
            EXPECT_EQ (editor->getHeight(), s.expectedH);
        }
        // Tells the processor its editor is going before the unique_ptr deletes it, matching a
        // host's close sequence.
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        pump (50);
    }

    // Audio stops only after all three rounds, so processing overlaps every open, resize and
    // close.
    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load());
}
