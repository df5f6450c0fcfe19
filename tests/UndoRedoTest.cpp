// The editor's undo and redo history: what records an entry, the 100-entry limit, redo clearing, and
// what undo and redo restore.

#include "BehaviourTestSupport.h"

using namespace vivoravi::test;

TEST (UndoRedo, HundredAndOneDragsKeepTheLatestHundred)
{
    ManualEditor f;
    f.settle();

    Snapshot afterFirstDrag {};
    for (int i = 0; i <= 100; ++i)
    {
        f.drag ("width", 20.0 + 0.5 * i);
        if (i == 0)
            afterFirstDrag = f.snapshot();
    }
    EXPECT_EQ (f.undoCount(), 100u);
    EXPECT_TRUE (Access::undoButton (f.e()).isEnabled());
    EXPECT_FALSE (Access::redoButton (f.e()).isEnabled());

    for (int i = 0; i < 100; ++i)
        f.e().undo();
    EXPECT_TRUE (snapshotsEqual (f.snapshot(), afterFirstDrag)) << "the first drag's own entry is gone";
    EXPECT_EQ (f.value ("width"), 20.0f);
    EXPECT_EQ (f.undoCount(), 0u);
    EXPECT_EQ (f.redoCount(), 100u);
    EXPECT_FALSE (Access::undoButton (f.e()).isEnabled());
    EXPECT_TRUE (Access::redoButton (f.e()).isEnabled());

    // Redo walks all the way forward again.
    for (int i = 0; i < 100; ++i)
        f.e().redo();
    EXPECT_EQ (f.value ("width"), 70.0f);
    EXPECT_EQ (f.undoCount(), 100u);
    EXPECT_FALSE (Access::redoButton (f.e()).isEnabled());
}

TEST (UndoRedo, UndoAndRedoWithEmptyStacksDoNothing)
{
    ManualEditor f;
    f.settle();
    setParam (*f.processor, "width", 40.0f);
    Access::presetBox (f.e()).setSelectedId (2, juce::dontSendNotification);
    const auto before = f.snapshot();

    Access::undoButton (f.e()).onClick();
    f.e().redo();

    EXPECT_TRUE (snapshotsEqual (f.snapshot(), before));
    EXPECT_EQ (f.undoCount(), 0u);
    EXPECT_EQ (f.redoCount(), 0u);
    EXPECT_FALSE (Access::undoButton (f.e()).isEnabled());
    EXPECT_FALSE (Access::redoButton (f.e()).isEnabled());
    EXPECT_EQ (f.shownItem(), 2) << "an empty undo is not a restore";
}

TEST (UndoRedo, NewDragAfterUndoDropsTheUndoneEntries)
{
    ManualEditor f;
    f.settle();
    f.drag ("air", 30.0);
    f.drag ("air", 40.0);
    f.drag ("air", 50.0);
    f.e().undo();
    f.e().undo();
    EXPECT_EQ (f.value ("air"), 30.0f);
    EXPECT_TRUE (Access::redoButton (f.e()).isEnabled());

    f.drag ("clarity", 55.0);
    EXPECT_FALSE (Access::redoButton (f.e()).isEnabled());
    EXPECT_EQ (f.redoCount(), 0u);
    EXPECT_EQ (f.undoCount(), 2u);

    f.e().redo(); // nothing left to redo
    EXPECT_EQ (f.value ("air"), 30.0f);
    EXPECT_EQ (f.value ("clarity"), 55.0f);

    f.e().undo();
    EXPECT_EQ (f.value ("clarity"), 20.0f);
    EXPECT_EQ (f.value ("air"), 30.0f);
}

TEST (UndoRedo, UndoAndRedoRestoreAllTwentyOneControlsIncludingBypass)
{
    ManualEditor f;
    f.tick (3); // the toggles' changes below record nothing of their own during the start-up period
    const auto defaults = f.snapshot();

    f.e().pushUndoState();
    setAllAwayFromDefaults (*f.processor);
    f.tick();
    const auto changed = f.snapshot();
    for (size_t i = 0; i < changed.size(); ++i)
        ASSERT_NE (changed[i], defaults[i]) << KarvoSonicAudioProcessorEditor::editorParameterIDs[i];
    Access::presetBox (f.e()).setSelectedId (3, juce::dontSendNotification);

    f.e().undo();
    EXPECT_TRUE (snapshotsEqual (f.snapshot(), defaults));
    EXPECT_EQ (f.value ("bypass"), 0.0f);
    EXPECT_EQ (f.shownItem(), 5);
    // The attached toggles and ODD/EVEN follow, and the toggles' writes recorded nothing.
    EXPECT_FALSE (Access::hqButton (f.e()).getToggleState());
    EXPECT_FALSE (Access::bypassButton (f.e()).getToggleState());
    EXPECT_FALSE (Access::monoBassButton (f.e()).getToggleState());
    EXPECT_TRUE (Access::oddButton (f.e()).getToggleState());
    EXPECT_FALSE (Access::evenButton (f.e()).getToggleState());
    EXPECT_EQ (f.undoCount(), 0u);
    EXPECT_EQ (f.redoCount(), 1u);

    f.e().redo();
    EXPECT_TRUE (snapshotsEqual (f.snapshot(), changed));
    EXPECT_TRUE (Access::evenButton (f.e()).getToggleState());
    EXPECT_TRUE (Access::monoSoloButton (f.e()).getToggleState());
    EXPECT_EQ (f.undoCount(), 1u);
    EXPECT_EQ (f.redoCount(), 0u);
}

TEST (UndoRedo, UndoLeavesTheSlotsAndTheActiveSlotAlone)
{
    ManualEditor f;
    f.settle();
    f.drag ("width", 60.0);
    Access::slotBButton (f.e()).onClick(); // B holds the defaults
    const auto slotA = f.processor->getABSlotValues (0);
    const auto slotB = f.processor->getABSlotValues (1);

    f.e().undo(); // back to A's values (width 60) while B stays active
    EXPECT_EQ (f.value ("width"), 60.0f);
    EXPECT_EQ (f.processor->activeSlot.load(), 1);
    EXPECT_EQ (f.processor->getABSlotValues (0), slotA);
    EXPECT_EQ (f.processor->getABSlotValues (1), slotB);

    // Clicking A stores the restored values in B, the slot being left.
    Access::slotAButton (f.e()).onClick();
    EXPECT_EQ (f.processor->getABSlotValues (1)[9], 60.0f);
}

TEST (UndoRedo, SecondFormReplacesOnlyAMatchingIdentifier)
{
    ManualEditor f;
    f.settle();
    setParam (*f.processor, "width", 40.0f);
    const auto now = f.snapshot();

    f.e().pushUndoState ("width", 12.0f);
    f.e().pushUndoState ("Width", 99.0f);   // identifiers match exactly or not at all
    f.e().pushUndoState ("nothing", 99.0f);

    const auto& stack = Access::undoStack (f.e());
    ASSERT_EQ (stack.size(), 3u);
    auto expected = now;
    expected[(size_t) indexOf ("width")] = 12.0f;
    EXPECT_EQ (stack[0], expected);
    EXPECT_EQ (stack[1], now);
    EXPECT_EQ (stack[2], now);
}

// The three attached toggles: a click records one entry holding the value from before the click, and
// switches the selector to "User / Custom"; one undo switches the toggle back without a new entry.
TEST (UndoRedo, ToggleClicksRecordTheValueBeforeTheClick)
{
    struct Case
    {
        const char* label;
        juce::Button& (*button) (KarvoSonicAudioProcessorEditor&);
        const char* id;
    };
    const Case cases[] = { { "ON", &Access::monoBassButton, "monobasson" },
                           { "SOLO", &Access::monoSoloButton, "monobassolo" },
                           { "HQ", &Access::hqButton, "oversample" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ManualEditor f;
        f.settle();
        const auto before = f.snapshot();
        auto& toggle = c.button (f.e());

        ManualEditor::click (toggle);
        EXPECT_EQ (f.value (c.id), 1.0f);
        ASSERT_EQ (f.undoCount(), 1u);
        EXPECT_EQ (Access::undoStack (f.e())[0], before) << "entry holds 0 for the toggle that is now on";
        EXPECT_EQ (f.shownItem(), 5);

        f.e().undo();
        EXPECT_EQ (f.value (c.id), 0.0f);
        EXPECT_FALSE (toggle.getToggleState());
        EXPECT_EQ (f.shownItem(), 5);
        EXPECT_EQ (f.undoCount(), 0u);
        EXPECT_EQ (f.redoCount(), 1u);

        // Clicking it on and off again: the second entry holds 1, the value before turning it off.
        ManualEditor::click (toggle);
        ManualEditor::click (toggle);
        ASSERT_EQ (f.undoCount(), 2u);
        EXPECT_EQ (Access::undoStack (f.e())[1][(size_t) indexOf (c.id)], 1.0f);
        EXPECT_EQ (f.value (c.id), 0.0f);
    }
}

TEST (UndoRedo, HostAutomationOfAToggleRecordsOnlyAfterTheStartUpPeriod)
{
    ManualEditor f;
    for (int tick = 1; tick <= 3; ++tick)
    {
        f.tick();
        f.hostSet ("oversample", tick % 2 == 1 ? 1.0f : 0.0f);
        EXPECT_EQ (Access::hqButton (f.e()).getToggleState(), tick % 2 == 1) << tick;
        EXPECT_EQ (f.undoCount(), 0u) << tick;
        EXPECT_EQ (f.shownItem(), 1) << tick;
    }
    f.tick(); // the fourth tick ends the start-up period
    ASSERT_EQ (f.value ("oversample"), 1.0f);

    f.hostSet ("oversample", 0.0f);
    EXPECT_FALSE (Access::hqButton (f.e()).getToggleState());
    ASSERT_EQ (f.undoCount(), 1u);
    EXPECT_EQ (Access::undoStack (f.e())[0][(size_t) indexOf ("oversample")], 1.0f);
    EXPECT_EQ (f.shownItem(), 5);
}

TEST (UndoRedo, HostAutomationOfAKnobRecordsNothing)
{
    ManualEditor f;
    f.tick (2);
    f.hostSet ("width", 33.0f);
    EXPECT_EQ (f.shownItem(), 1) << "no switch before the start-up period ends";
    EXPECT_EQ (Access::knob (f.e(), "width")->valueLabel.getText(), "33 %");

    f.tick (2);
    f.hostSet ("width", 44.0f);
    EXPECT_EQ (f.undoCount(), 0u);
    EXPECT_EQ (f.shownItem(), 5);
}

TEST (UndoRedo, APressWithoutMovementRecordsTheCurrentStateAndKeepsThePreset)
{
    ManualEditor f;
    f.settle();
    Access::knob (f.e(), "basscomp")->slider.onDragStart();
    ASSERT_EQ (f.undoCount(), 1u);
    EXPECT_EQ (Access::undoStack (f.e())[0], f.snapshot());
    EXPECT_EQ (f.shownItem(), 1);
    EXPECT_TRUE (Access::undoButton (f.e()).isEnabled());
}
