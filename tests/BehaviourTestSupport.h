#pragma once

// Helpers for driving the editor's behaviour headless: a settled editor whose refresh timer is run by
// hand, knob gestures through the slider's drag callback, real button clicks and host-style writes.

#include "EditorTestAccess.h"

#include <thread>

namespace vivoravi::test
{
using Access = EditorTestAccess;
using Snapshot = KarvoSonicAudioProcessorEditor::ControlSnapshot;

/** Runs posted messages (clicks, asynchronous attachment updates) for a few milliseconds. */
inline void pumpMessages (int milliseconds = 5)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** An editor whose timer only runs when the test calls tick(). */
struct ManualEditor : EditorFixture
{
    ManualEditor() { editor->stopTimer(); }

    KarvoSonicAudioProcessorEditor& e() { return *editor; }

    /** Ends the start-up period (four ticks). */
    void settle() { tick (4); }

    float value (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    Snapshot snapshot() const { return editor->captureEditorState(); }

    /** One knob gesture: the drag starts (recording the undo point), then the value moves. */
    void drag (const juce::String& id, double newValue)
    {
        auto* knob = Access::knob (*editor, id);
        ASSERT_NE (knob, nullptr) << id;
        knob->slider.onDragStart();
        knob->slider.setValue (newValue, juce::sendNotificationSync);
    }

    /** A real click: posted like a mouse click, so the attachment and the click handler both run. */
    static void click (juce::Button& b)
    {
        b.triggerClick();
        pumpMessages();
    }

    /** A parameter change made by the host on another thread; the editor sees it asynchronously. */
    void hostSet (const char* id, float realValue)
    {
        auto* param = processor->parameters.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        std::thread ([param, realValue] { param->setValueNotifyingHost (param->convertTo0to1 (realValue)); }).join();
        pumpMessages();
    }

    int shownItem() { return Access::presetBox (*editor).getSelectedId(); }
    size_t undoCount() { return Access::undoStack (*editor).size(); }
    size_t redoCount() { return Access::redoStack (*editor).size(); }
};

inline int indexOf (const char* id)
{
    const auto& ids = KarvoSonicAudioProcessorEditor::editorParameterIDs;
    for (size_t i = 0; i < ids.size(); ++i)
        if (juce::String (ids[i]) == id)
            return (int) i;
    return -1;
}

/** A real value as the parameter stores it (after its range's snapping). */
inline float stored (KarvoSonicAudioProcessor& p, const char* id, float realValue)
{
    auto* param = p.parameters.getParameter (id);
    return param->convertFrom0to1 (param->convertTo0to1 (realValue));
}

/** Non-default values for all 21 controls (each inside its range). */
inline void setAllAwayFromDefaults (KarvoSonicAudioProcessor& p)
{
    for (auto [id, v] : std::initializer_list<std::pair<const char*, float>> {
             { "input", -4.5f }, { "drive", 33.0f }, { "bassamount", 21.0f }, { "basscomp", 40.0f },
             { "clarityfreq", 0.8f }, { "clarity", 61.0f }, { "midfocus", 17.0f }, { "airfreq", 4000.0f },
             { "air", 44.0f }, { "width", 71.0f }, { "harmonicsmode", 1.0f }, { "harmonicsamount", 25.0f },
             { "monobass", 180.0f }, { "monobasson", 1.0f }, { "monobassolo", 1.0f }, { "output", 3.0f },
             { "mix", 80.0f }, { "outputdrive", 12.0f }, { "ceiling", -1.5f }, { "oversample", 1.0f },
             { "bypass", 1.0f } })
        setParam (p, id, v);
}

inline ::testing::AssertionResult snapshotsEqual (const Snapshot& actual, const Snapshot& expected)
{
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::abs (actual[i] - expected[i]) > 1.0e-4f * juce::jmax (1.0f, std::abs (expected[i])))
            return ::testing::AssertionFailure() << KarvoSonicAudioProcessorEditor::editorParameterIDs[i] << " is "
                                                 << actual[i] << ", expected " << expected[i];
    return ::testing::AssertionSuccess();
}
} // namespace vivoravi::test
