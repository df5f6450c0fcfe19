// Factory presets: the shared table, the selector and its arrows, the main menu's preset items and
// reset, the "User / Custom" marker, and the interplay with the undo history and the A/B slots.

#include "BehaviourTestSupport.h"
#include "FactoryPresets.h"

using namespace vivoravi::test;
namespace presets = vivoravi::presets;

namespace
{
/** The value preset 1 to 4 writes to a parameter. */
float presetValue (int preset, const char* id)
{
    // Returns the first value the preset writes to the given id; when the id is absent it records
    // a non-fatal failure and returns 0 so the calling test still runs its own check.
    for (const auto& w : presets::writesFor (preset))
        if (juce::String (w.id) == id)
            return w.value;
    ADD_FAILURE() << "preset " << preset << " does not write " << id;
    return 0.0f;
}
} // namespace

// The presets as the product defines them, written out here on their own: the values and the order of the writes
// (which the LV2 preset files list in that order). Every preset switches the Mono Maker's solo off last.
TEST (FactoryPresetTable, EachPresetWritesTheProductsValuesInOrder)
{
    // The ids in write order: column i of every row below is the value written to ids[i], so
    // reordering either side breaks the pairing. Bypass is not among them.
    const char* const ids[20] = { "input", "drive", "bassamount", "basscomp", "clarityfreq", "clarity", "midfocus",
                                  "airfreq", "air", "width", "harmonicsmode", "harmonicsamount", "monobass",
                                  "monobasson", "output", "mix", "outputdrive", "ceiling", "oversample", "monobassolo" };
    // clang-format off
    const float rows[4][20] = {
        {  0, 0,   0,  8, 0.54f, 20, 0,  9500, 10, 12, 0, 0, 100, 0,  0, 100, 0, 0, 0, 0 },
        {  0, 0, -35, 12, 0.62f, 24, 0,  6800, 24, 22, 0, 0, 100, 0,  0, 100, 0, 0, 0, 0 },
        { -1, 0,  -8,  4, 0.39f, 27, 0, 13000, 28,  8, 0, 0, 100, 0, -1, 100, 0, 0, 0, 0 },
        {  0, 0,  45, 34, 0.54f, 28, 0,  8200, 14,  5, 0, 0, 100, 0, -1, 100, 0, 0, 0, 0 },
    };
    // clang-format on
    const char* const names[4] = { "Mastering  -  Balanced", "Warm  &  Wide", "Vocal Presence", "Tight Low End" };

    for (int preset = 1; preset <= 4; ++preset)
    {
        SCOPED_TRACE (preset);
        EXPECT_STREQ (presets::names[(size_t) preset - 1], names[preset - 1]);
        const auto writes = presets::writesFor (preset);
        // A wrong count ends the test here, which keeps the row lookups below inside the 20
        // columns.
        ASSERT_EQ (writes.size(), 20u);
        for (size_t i = 0; i < writes.size(); ++i)
        {
            EXPECT_STREQ (writes[i].id, ids[i]);
            // Exact float equality: the table must hold the very literals, such as 0.54f, not
            // values close to them.
            EXPECT_EQ (writes[i].value, rows[preset - 1][i]) << ids[i];
        }
    }
}

TEST (FactoryPresetTable, FirstPresetIsTheDefaultsAndEveryValueFitsItsParameter)
{
    auto p = makeProcessor();
    for (int preset = 1; preset <= 4; ++preset)
    {
        const auto writes = presets::writesFor (preset);
        for (size_t i = 0; i < writes.size(); ++i)
        {
            SCOPED_TRACE (juce::String (preset) + " " + writes[i].id);
            // The cast gives nullptr for an unknown id or a parameter without a range, and the
            // assertion then stops the test before the range is read.
            auto* param = dynamic_cast<juce::RangedAudioParameter*> (p->parameters.getParameter (writes[i].id));
            ASSERT_NE (param, nullptr);
            EXPECT_NE (juce::String (writes[i].id), "bypass");
            const auto& range = param->getNormalisableRange();
            EXPECT_GE (writes[i].value, range.start);
            EXPECT_LE (writes[i].value, range.end);
            // Only preset 1 must equal the defaults; the default is stored normalised, so it is
            // converted back to the parameter's own scale before comparing.
            if (preset == 1)
            {
                EXPECT_FLOAT_EQ (writes[i].value, param->convertFrom0to1 (param->getDefaultValue()));
            }
        }
        // Every preset ends by switching the Mono Maker's solo off.
        EXPECT_STREQ (writes.back().id, "monobassolo");
        EXPECT_EQ (writes.back().value, 0.0f);
    }
    // Only 1 to 4 count as factory presets; 0 and 5 lie just outside.
    EXPECT_FALSE (presets::isFactoryPreset (0));
    EXPECT_FALSE (presets::isFactoryPreset (5));
}

// Each preset from a thoroughly edited state: the 19 row values, solo off, bypass untouched, the item
// shown, every read-out current, one undo entry; one undo brings all 21 controls back.
TEST (Presets, ChoosingEachPresetInTheSelector)
{
    for (int preset = 1; preset <= 4; ++preset)
    {
        SCOPED_TRACE (preset);
        ManualEditor f;
        setAllAwayFromDefaults (*f.processor);
        f.settle();
        // Showing item 5 without a notification marks the state as "User / Custom" without
        // applying anything, so the selection below is a real change and its undo has an item to
        // return to.
        Access::presetBox (f.e()).setSelectedId (5, juce::dontSendNotification);
        const auto before = f.snapshot();

        // The synchronous notification runs the selector's handler before this call returns, so
        // its effects can be checked on the next lines.
        Access::presetBox (f.e()).setSelectedId (preset, juce::sendNotificationSync);

        for (const auto& w : presets::writesFor (preset))
            EXPECT_NEAR (f.value (w.id), w.value, 1.0e-4f * juce::jmax (1.0f, std::abs (w.value))) << w.id;
        EXPECT_EQ (f.value ("monobassolo"), 0.0f);
        // Bypass keeps the 1 that setAllAwayFromDefaults gave it, since no preset writes it.
        EXPECT_EQ (f.value ("bypass"), 1.0f);
        EXPECT_EQ (f.shownItem(), preset);
        // Every row writes harmonicsmode 0, which shows as odd on and even off.
        EXPECT_TRUE (Access::oddButton (f.e()).getToggleState());
        EXPECT_FALSE (Access::evenButton (f.e()).getToggleState());
        EXPECT_FALSE (Access::monoSoloButton (f.e()).getToggleState());
        for (auto& k : Access::knobs (f.e()))
            EXPECT_EQ (k->valueLabel.getText(), vivoravi::formatKnobValue (k->paramId, k->slider.getValue())) << k->paramId;
        ASSERT_EQ (f.undoCount(), 1u) << "the toggles' writes record nothing";
        // The single entry holds the state from before the preset.
        EXPECT_EQ (Access::undoStack (f.e())[0], before);

        f.e().undo();
        EXPECT_TRUE (snapshotsEqual (f.snapshot(), before));
        EXPECT_EQ (f.shownItem(), 5);
    }
}

TEST (Presets, ReselectingTheShownItemChangesNothingButTheMenuAppliesAgain)
{
    ManualEditor f;
    f.settle();
    auto& box = Access::presetBox (f.e());
    box.setSelectedId (3, juce::sendNotificationSync);
    ASSERT_EQ (f.undoCount(), 1u);

    // Selecting the item already shown adds no undo entry.
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (f.undoCount(), 1u);

    f.e().handleMainMenuResult (12); // "Vocal Presence" again
    ASSERT_EQ (f.undoCount(), 2u);
    // Applying preset 3 over itself leaves the parameters unchanged, so the state the new entry
    // saved equals the current one.
    EXPECT_EQ (Access::undoStack (f.e())[1], f.snapshot()) << "the entry holds preset 3 itself";
    EXPECT_EQ (f.shownItem(), 3);
}

TEST (Presets, UserCustomAndOtherNumbersDoNothing)
{
    ManualEditor f;
    setAllAwayFromDefaults (*f.processor);
    f.settle();
    const auto before = f.snapshot();

    Access::presetBox (f.e()).setSelectedId (5, juce::sendNotificationSync);
    // Numbers outside 1 to 4 must leave every parameter, the undo history and the shown item as
    // they were.
    for (int n : { 0, 5, -1, 14 })
        f.e().setPreset (n);

    EXPECT_TRUE (snapshotsEqual (f.snapshot(), before));
    EXPECT_EQ (f.undoCount(), 0u);
    EXPECT_EQ (f.shownItem(), 5);
}

TEST (Presets, APresetWhileSlotBIsActiveGoesIntoSlotB)
{
    ManualEditor f;
    f.settle();
    f.drag ("width", 77.0);
    // Slot B becomes active after the width edit, so slot A keeps width 77 and the preset below
    // must land in B only.
    Access::slotBButton (f.e()).onClick();
    const auto slotA = f.processor->getABSlotValues (0);

    f.e().handleMainMenuResult (13); // "Tight Low End"

    EXPECT_EQ (f.processor->activeSlot.load(), 1);
    EXPECT_EQ (f.processor->getABSlotValues (0), slotA);
    const auto slotB = f.processor->getABSlotValues (1);
    const auto& slotIds = KarvoSonicAudioProcessor::parameterIDs;
    for (size_t i = 0; i < slotIds.size(); ++i)
        EXPECT_EQ (slotB[i], f.value (slotIds[i])) << slotIds[i];
    // 45 is the bassamount column of row 4 in the table.
    EXPECT_EQ (slotB[2], 45.0f); // bassamount of preset 4
}

TEST (Presets, MainMenuResetIsPresetOnePlusProcessingOnAndMonoMakerOnInOneStep)
{
    ManualEditor f;
    setAllAwayFromDefaults (*f.processor); // HQ on, bypass on, solo on
    setParam (*f.processor, "monobasson", 0.0f);
    f.settle();
    const auto before = f.snapshot();

    // Menu result 20 is the reset: preset 1's writes, except that the Mono Maker is switched on,
    // with oversampling and bypass off, all in one undo entry.
    f.e().handleMainMenuResult (20);

    for (const auto& w : presets::writesFor (1))
    {
        // Row 1 writes monobasson 0, but the reset turns it on, so that write is checked
        // separately below.
        if (juce::String (w.id) != "monobasson")
        {
            EXPECT_NEAR (f.value (w.id), w.value, 1.0e-4f * juce::jmax (1.0f, std::abs (w.value))) << w.id;
        }
    }
    EXPECT_EQ (f.value ("monobasson"), 1.0f);
    EXPECT_EQ (f.value ("oversample"), 0.0f);
    EXPECT_EQ (f.value ("bypass"), 0.0f);
    EXPECT_EQ (f.value ("monobassolo"), 0.0f);
    EXPECT_TRUE (Access::monoBassButton (f.e()).getToggleState());
    EXPECT_EQ (f.shownItem(), 1);
    EXPECT_EQ (f.processor->getABSlotValues (0)[13], 1.0f) << "the active slot holds the reset values";
    ASSERT_EQ (f.undoCount(), 1u);

    f.e().undo();
    EXPECT_TRUE (snapshotsEqual (f.snapshot(), before));
}

TEST (Presets, ArrowsCycleAndStartFromUserCustomAsIfPresetOneWereShown)
{
    struct Case
    {
        int shown;
        bool next;
        int expected;
    };
    // Item 5 counts as if preset 1 were shown, so previous gives 4 and next gives 2; the ends
    // wrap, 4 next to 1 and 1 previous to 4.
    const Case cases[] = { { 5, false, 4 }, { 5, true, 2 }, { 1, false, 4 }, { 1, true, 2 },
                           { 4, true, 1 },  { 4, false, 3 }, { 2, false, 1 }, { 3, true, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.shown) + (c.next ? " next" : " previous"));
        ManualEditor f;
        f.settle();
        Access::presetBox (f.e()).setSelectedId (c.shown, juce::dontSendNotification);

        (c.next ? Access::nextPresetButton (f.e()) : Access::prevPresetButton (f.e())).onClick();

        EXPECT_EQ (f.shownItem(), c.expected);
        // The shown number alone is not enough: the preset's bassamount must also be in the
        // parameters.
        EXPECT_EQ (f.value ("bassamount"), presetValue (c.expected, "bassamount")) << "the preset is applied";
        EXPECT_EQ (f.undoCount(), 1u);
    }
}

TEST (Presets, KnobChangesAfterAPresetShowUserCustomButNotDuringStartUp)
{
    ManualEditor f;
    // Three ticks leave the editor in its start-up period, during which knob changes keep the
    // shown item.
    f.tick (3);
    f.drag ("width", 50.0);
    EXPECT_EQ (f.shownItem(), 1) << "start-up period";
    // After this tick the start-up period is over, which the drag below relies on to switch the
    // item to 5.
    f.tick();

    f.e().setPreset (2);
    EXPECT_EQ (f.shownItem(), 2);
    f.drag ("air", 50.0);
    EXPECT_EQ (f.shownItem(), 5);
}

TEST (Presets, APresetDuringStartUpDoesNotEndTheStartUpPeriodEarly)
{
    ManualEditor f;
    f.tick (2);
    f.e().setPreset (3);
    // Undoing the preset sets and clears the same flags the preset did, and neither may end the
    // start-up period early.
    f.e().undo(); // a restore sets and releases the same flags
    EXPECT_TRUE (Access::suppressToggleUndo (f.e()));

    f.hostSet ("monobasson", 1.0f);
    EXPECT_EQ (f.undoCount(), 0u) << "still the start-up period: the toggle records nothing";
    // Two more ticks end the start-up period, so the next toggle from the host records one undo
    // entry.
    f.tick (2);
    f.hostSet ("monobasson", 0.0f);
    EXPECT_EQ (f.undoCount(), 1u);
}
