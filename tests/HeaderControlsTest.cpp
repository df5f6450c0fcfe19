// Header and lower-row controls: A/B slot buttons, ODD/EVEN, and the main and settings menus.

#include "BehaviourTestSupport.h"
#include "FactoryPresets.h"

using namespace vivoravi::test;

namespace
{
/** Items of a menu, in display order, with their sub-menus flattened after them. */
struct MenuLine
{
    // Copied from juce::PopupMenu::Item so that tests can compare plain values after the menu is
    // gone.
    int id;
    juce::String text;
    bool enabled, ticked, separator, subMenu;
};

// The iterator is built without its recursive flag, so only the menu's own items are listed and a
// sub-menu appears as a single line with subMenu set; subMenuOf is the way into its items.
std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSeparator, item.subMenu != nullptr });
    }
    return lines;
}

// Matches on the start of the title because the duration title ends with the current value, such
// as "AI analysis duration: 2 sec". The pointer lives inside the menu passed in, so the caller
// must keep that menu alive while using it.
const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& titleStart)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text.startsWith (titleStart))
            return it.getItem().subMenu.get();
    return nullptr;
}

// Separators and sub-menu headers are skipped so they cannot answer for an id; the first remaining
// match is returned, or nullptr when no item has that id.
const MenuLine* lineWithId (const std::vector<MenuLine>& lines, int id)
{
    for (const auto& l : lines)
        if (l.id == id && ! l.separator && ! l.subMenu)
            return &l;
    return nullptr;
}
} // namespace

TEST (SlotButtons, SwitchStoresTheSlotBeingLeftAndRecordsOneEntry)
{
    ManualEditor f;
    // Bypass is set before settling so that it belongs to slot A, letting the test show that the
    // switch leaves it alone.
    setParam (*f.processor, "bypass", 1.0f);
    f.settle();
    f.e().setPreset (2);
    f.drag ("width", 64.0);

    Access::slotBButton (f.e()).onClick();
    EXPECT_EQ (f.processor->activeSlot.load(), 1);
    // Leaving slot A stores its current values, so index 9 of slot A's array holds the 64 just
    // dragged.
    EXPECT_EQ (f.processor->getABSlotValues (0)[9], 64.0f);
    EXPECT_EQ (f.value ("width"), 12.0f) << "slot B still holds the defaults";
    EXPECT_EQ (f.value ("bypass"), 1.0f) << "switching never touches bypass";
    EXPECT_FALSE (Access::slotAButton (f.e()).getToggleState());
    EXPECT_TRUE (Access::slotBButton (f.e()).getToggleState());
    EXPECT_EQ (f.shownItem(), 5);
    EXPECT_EQ (f.undoCount(), 3u); // preset, drag, switch
    // The switch's entry holds the state from before it, when width was still 64.
    EXPECT_EQ (Access::undoStack (f.e()).back()[(size_t) indexOf ("width")], 64.0f);

    Access::slotAButton (f.e()).onClick();
    EXPECT_EQ (f.value ("width"), 64.0f);
    EXPECT_TRUE (Access::slotAButton (f.e()).getToggleState());

    // The active slot's button: no parameter changes, but a capture, an entry and "User / Custom".
    f.e().setPreset (3);
    // Preset 3 has just been applied to slot A; clicking A again must leave every parameter as it
    // is.
    const auto before = f.snapshot();
    const auto entries = f.undoCount();
    Access::slotAButton (f.e()).onClick();
    EXPECT_TRUE (snapshotsEqual (f.snapshot(), before));
    EXPECT_EQ (f.undoCount(), entries + 1);
    EXPECT_EQ (f.shownItem(), 5);
    EXPECT_EQ (f.processor->getABSlotValues (0)[2], -8.0f) << "slot A took preset 3";
}

TEST (SlotButtons, TogglesThatFlipRecordTheirEntriesAfterTheSwitchInOrder)
{
    ManualEditor f;
    for (auto* id : { "monobasson", "monobassolo", "oversample" })
        setParam (*f.processor, id, 1.0f); // slot A gets these at the editor's construction; B holds defaults
    f.settle();
    const auto beforeSwitch = f.snapshot();

    // Slot B holds the defaults, so the switch turns all three toggles off, and each flip adds an
    // entry of its own after the switch's entry.
    Access::slotBButton (f.e()).onClick();

    const auto& stack = Access::undoStack (f.e());
    ASSERT_EQ (stack.size(), 4u);
    EXPECT_EQ (stack[0], beforeSwitch);
    const auto on = (size_t) indexOf ("monobasson"), solo = (size_t) indexOf ("monobassolo"),
               hq = (size_t) indexOf ("oversample");
    // Each toggle's entry holds its own value from before (1) and the switch's progress at that moment.
    EXPECT_EQ (stack[1][on], 1.0f);
    EXPECT_EQ (stack[1][solo], 1.0f);
    EXPECT_EQ (stack[1][hq], 1.0f);
    // stack[2] has mono-bass already off but solo still on, so solo's entry came second.
    EXPECT_EQ (stack[2][on], 0.0f);
    EXPECT_EQ (stack[2][solo], 1.0f);
    // stack[3] has solo off and HQ still on, so HQ's entry came last.
    EXPECT_EQ (stack[3][solo], 0.0f);
    EXPECT_EQ (stack[3][hq], 1.0f);
    EXPECT_FALSE (Access::monoBassButton (f.e()).getToggleState());
    EXPECT_FALSE (Access::hqButton (f.e()).getToggleState());
    EXPECT_EQ (f.shownItem(), 5);
}

TEST (ModeButtons, OddAndEvenAlwaysRecordAndNeverSwitchTheSelector)
{
    struct Case
    {
        float modeBefore;
        bool even;
    };
    // All four pairs of starting mode and button, including a click on the button whose mode is
    // already active.
    const Case cases[] = { { 0.0f, true }, { 1.0f, true }, { 1.0f, false }, { 0.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.modeBefore) + (c.even ? " EVEN" : " ODD"));
        ManualEditor f;
        setParam (*f.processor, "harmonicsmode", c.modeBefore);
        f.settle();
        f.e().setPreset (4);
        setParam (*f.processor, "harmonicsmode", c.modeBefore); // host automation: no entry, no switch for a button
        // Reselects preset 4 without notification so that a later switch of the shown item could
        // only come from the button click.
        Access::presetBox (f.e()).setSelectedId (4, juce::dontSendNotification);

        (c.even ? Access::evenButton (f.e()) : Access::oddButton (f.e())).onClick();

        EXPECT_EQ (f.value ("harmonicsmode"), c.even ? 1.0f : 0.0f);
        EXPECT_EQ (Access::evenButton (f.e()).getToggleState(), c.even);
        EXPECT_EQ (Access::oddButton (f.e()).getToggleState(), ! c.even);
        // Two entries, preset and click, even when the click leaves the mode unchanged.
        ASSERT_EQ (f.undoCount(), 2u);
        // The click's entry holds the mode from before the click.
        EXPECT_EQ (Access::undoStack (f.e())[1][(size_t) indexOf ("harmonicsmode")], c.modeBefore);
        EXPECT_EQ (f.shownItem(), 4);
    }
}

TEST (MainMenu, ItemsAndEnabledStatesOfTheMomentItOpens)
{
    ManualEditor f;
    f.settle();

    auto lines = linesOf (f.e().buildMainMenu());
    // Menu ids: 1 Undo, 2 Redo, 10 to 13 the presets, 20 the reset item. Right after settling
    // there is nothing to undo or redo.
    ASSERT_NE (lineWithId (lines, 1), nullptr);
    EXPECT_EQ (lineWithId (lines, 1)->text, "Undo");
    EXPECT_FALSE (lineWithId (lines, 1)->enabled);
    EXPECT_EQ (lineWithId (lines, 2)->text, "Redo");
    EXPECT_FALSE (lineWithId (lines, 2)->enabled);
    EXPECT_EQ (lineWithId (lines, 20)->text, "Reset to Mastering  -  Balanced");
    EXPECT_TRUE (lineWithId (lines, 20)->enabled);

    // Display order: Undo, Redo, separator, "Presets", separator, reset.
    std::vector<juce::String> topLevel;
    const auto mainMenu = f.e().buildMainMenu();
    for (juce::PopupMenu::MenuItemIterator it (mainMenu); it.next();)
        topLevel.push_back (it.getItem().isSeparator ? "-" : it.getItem().text);
    EXPECT_EQ (topLevel, (std::vector<juce::String> { "Undo", "Redo", "-", "Presets", "-", "Reset to Mastering  -  Balanced" }));

    // Kept as a named local because presetMenu points into it.
    const auto menu = f.e().buildMainMenu();
    const auto* presetMenu = subMenuOf (menu, "Presets");
    ASSERT_NE (presetMenu, nullptr);
    const auto presetLines = linesOf (*presetMenu);
    ASSERT_EQ (presetLines.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        // Preset ids are 10 plus the preset's index in presets::names.
        EXPECT_EQ (presetLines[(size_t) i].id, 10 + i);
        EXPECT_EQ (presetLines[(size_t) i].text, juce::String (vivoravi::presets::names[(size_t) i]));
        EXPECT_TRUE (presetLines[(size_t) i].enabled);
    }

    f.drag ("width", 30.0);
    lines = linesOf (f.e().buildMainMenu());
    EXPECT_TRUE (lineWithId (lines, 1)->enabled);
    EXPECT_FALSE (lineWithId (lines, 2)->enabled);

    f.e().handleMainMenuResult (1); // Undo
    // Undo brings width back to its default of 12, and Redo then becomes the only enabled item of
    // the two.
    EXPECT_EQ (f.value ("width"), 12.0f);
    lines = linesOf (f.e().buildMainMenu());
    EXPECT_FALSE (lineWithId (lines, 1)->enabled);
    EXPECT_TRUE (lineWithId (lines, 2)->enabled);

    f.e().handleMainMenuResult (2); // Redo
    EXPECT_EQ (f.value ("width"), 30.0f);

    const auto before = f.snapshot();
    // Result 0 is what a dismissed menu returns; nothing may change and the drag's entry stays the
    // only one.
    f.e().handleMainMenuResult (0); // dismissed
    EXPECT_TRUE (snapshotsEqual (f.snapshot(), before));
    EXPECT_EQ (f.undoCount(), 1u);
}

TEST (SettingsMenu, ItemsReflectHqBypassAndTheDuration)
{
    ManualEditor f;
    // Bypass on, so the bypass item must come up ticked while HQ stays unticked.
    setParam (*f.processor, "bypass", 1.0f);
    f.settle();

    const auto menu = f.e().buildSettingsMenu();
    const auto lines = linesOf (menu);
    ASSERT_NE (lineWithId (lines, 1), nullptr);
    EXPECT_EQ (lineWithId (lines, 1)->text, juce::String::fromUTF8 ("High Quality 4\xc3\x97 Oversampling"));
    EXPECT_FALSE (lineWithId (lines, 1)->ticked);
    EXPECT_EQ (lineWithId (lines, 2)->text, "Bypass Processing");
    EXPECT_TRUE (lineWithId (lines, 2)->ticked);
    EXPECT_EQ (lineWithId (lines, 3)->text, "Reset to Mastering  -  Balanced");

    const auto* durations = subMenuOf (menu, "AI analysis duration: ");
    ASSERT_NE (durations, nullptr);
    const auto durationLines = linesOf (*durations);
    ASSERT_EQ (durationLines.size(), 8u);
    for (int k = 1; k <= 8; ++k)
    {
        const auto& l = durationLines[(size_t) k - 1];
        // Duration ids are 10 plus the number of seconds, and only the current duration of 2
        // seconds is ticked.
        EXPECT_EQ (l.id, 10 + k);
        EXPECT_EQ (l.text, juce::String (k) + " seconds");
        EXPECT_EQ (l.ticked, k == 2) << k;
    }
    std::vector<juce::String> topLevel;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        topLevel.push_back (it.getItem().isSeparator ? "-" : it.getItem().text);
    EXPECT_EQ (topLevel, (std::vector<juce::String> { juce::String::fromUTF8 ("High Quality 4\xc3\x97 Oversampling"),
                                                      "Bypass Processing", "-", "AI analysis duration: 2 sec", "-",
                                                      "Reset to Mastering  -  Balanced" }));
}

TEST (SettingsMenu, DurationItemsSetTheDurationAndTheTooltip)
{
    ManualEditor f;
    f.settle();
    // Id 13 selects 13 − 10 = 3 seconds, and the analyze button's tooltip names the new duration.
    f.e().handleSettingsMenuResult (13);
    EXPECT_EQ (f.processor->aiAnalysisDurationSeconds.load(), 3);
    EXPECT_EQ (Access::analyzeButton (f.e()).getTooltip(),
               "Analyze 3 seconds of live input, then apply gentle settings. Change the duration in Settings.");

    const auto menu = f.e().buildSettingsMenu();
    const auto* durations = subMenuOf (menu, "AI analysis duration: 3 sec");
    ASSERT_NE (durations, nullptr);
    for (const auto& l : linesOf (*durations))
        EXPECT_EQ (l.ticked, l.id == 13) << l.id;

    f.e().handleSettingsMenuResult (18);
    EXPECT_EQ (f.processor->aiAnalysisDurationSeconds.load(), 8);
    // The duration is a setting, not a parameter: no undo entry and no change to the shown item.
    EXPECT_EQ (f.undoCount(), 0u);
    EXPECT_EQ (f.shownItem(), 1) << "the duration is not a control";
}

TEST (SettingsMenu, DurationSubMenuIsDisabledWhileAnAnalysisRuns)
{
    ManualEditor f;
    f.settle();
    // Returns the enabled state of the first sub-menu item, which is the duration sub-menu, the
    // only one at the top level.
    const auto enabledNow = [&f]
    {
        const auto menu = f.e().buildSettingsMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().subMenu != nullptr)
                return it.getItem().isEnabled;
        ADD_FAILURE() << "no sub-menu";
        return false;
    };
    EXPECT_TRUE (enabledNow());
    Access::analyzeButton (f.e()).onClick();
    EXPECT_FALSE (enabledNow());
    // A second click while the analysis runs cancels it, and the sub-menu is enabled again.
    Access::analyzeButton (f.e()).onClick(); // cancel
    EXPECT_TRUE (enabledNow());
}

TEST (SettingsMenu, HqItemClicksTheToggleAndBypassItemTogglesBypass)
{
    ManualEditor f;
    juce::PopupMenu menu;
    // Assigns into the outer menu so that the reference returned stays valid while linesOf reads
    // it.
    const auto settingsMenu = [&]() -> const juce::PopupMenu& { return menu = f.e().buildSettingsMenu(); };
    f.settle();
    f.e().setPreset (2);

    f.e().handleSettingsMenuResult (1);
    // The HQ item clicks the toggle through the message queue, so nothing changes until
    // pumpMessages runs it.
    EXPECT_EQ (f.value ("oversample"), 0.0f) << "the click is posted";
    pumpMessages();
    EXPECT_EQ (f.value ("oversample"), 1.0f);
    EXPECT_TRUE (Access::hqButton (f.e()).getToggleState());
    ASSERT_EQ (f.undoCount(), 2u);
    // The HQ entry holds oversample at 0 from before the click, and the selector moves to User /
    // Custom.
    EXPECT_EQ (Access::undoStack (f.e())[1][(size_t) indexOf ("oversample")], 0.0f);
    EXPECT_EQ (f.shownItem(), 5);
    EXPECT_TRUE (lineWithId (linesOf (settingsMenu()), 1)->ticked);

    f.e().setPreset (2); // HQ off again, item 2 shown
    const auto entries = f.undoCount();
    f.e().handleSettingsMenuResult (2);
    EXPECT_EQ (f.value ("bypass"), 1.0f);
    EXPECT_TRUE (Access::bypassButton (f.e()).getToggleState());
    EXPECT_EQ (f.undoCount(), entries + 1);
    // Index 20 of the entry holds bypass as it was before, off.
    EXPECT_EQ (Access::undoStack (f.e()).back()[20], 0.0f);
    // Bypass does not change the shown item, so preset 2 stays selected.
    EXPECT_EQ (f.shownItem(), 2);
    EXPECT_TRUE (lineWithId (linesOf (settingsMenu()), 2)->ticked);

    f.e().handleSettingsMenuResult (2);
    EXPECT_EQ (f.value ("bypass"), 0.0f);
    EXPECT_EQ (f.undoCount(), entries + 2);

    // Undoing the last bypass toggle restores it to on, the state recorded before that toggle.
    f.e().undo();
    EXPECT_EQ (f.value ("bypass"), 1.0f);
}
