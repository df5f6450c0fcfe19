// Header-control behaviour: preset selector, icon buttons, analysis button, A/B and ODD/EVEN,
// the three attached toggles, the undo history and the two menus.
//
// Flag protocol: `applyingState` is set while setPreset or restoreEditorState writes parameters, so the
// knobs' value-change handling leaves the preset selector alone; `suppressToggleUndo` is set while the
// editor itself writes parameters (and during the start-up period), so the click handling of the three
// attached toggles, which their attachments run on every change of the parameter, records nothing.

#include "PluginEditor.h"
#include "DrawingHelpers.h"
#include "FactoryPresets.h"

namespace palette = vivoravi::palette;

namespace
{
constexpr int userCustomItem = 5;
constexpr size_t maxUndoEntries = 100;
constexpr int analysisDoneHold = 48;      // ticks the completion text stays (about 2 s)
constexpr int analysisTimeoutTicks = 288; // a capture still running on the tick after this many times out

const char* const resetItemText = "Reset to Mastering  -  Balanced";

juce::String idleAnalysisTooltip (int seconds)
{
    return "Analyze " + juce::String (seconds)
           + " seconds of live input, then apply gentle settings. Change the duration in Settings.";
}
} // namespace

//==============================================================================
// Small helpers

int KarvoSonicAudioProcessorEditor::analysisDurationSeconds() const
{
    return static_cast<int> (audioProcessor.aiAnalysisDurationSeconds);
}

void KarvoSonicAudioProcessorEditor::writeParameter (const juce::String& paramId, float realValue)
{
    if (auto* param = audioProcessor.parameters.getParameter (paramId))
        param->setValueNotifyingHost (param->convertTo0to1 (realValue));
}

void KarvoSonicAudioProcessorEditor::showUserCustom()
{
    presetBox.setSelectedId (userCustomItem, juce::dontSendNotification);
}

//==============================================================================
// Construction steps

void KarvoSonicAudioProcessorEditor::configurePresetBox()
{
    for (int i = 0; i < vivoravi::presets::numFactoryPresets; ++i)
        presetBox.addItem (vivoravi::presets::names[(size_t) i], i + 1);
    presetBox.addItem ("User / Custom", userCustomItem);
    presetBox.setSelectedId (1, juce::dontSendNotification);
    presetBox.setColour (juce::ComboBox::textColourId, palette::cream);
    presetBox.setColour (juce::ComboBox::outlineColourId, palette::bronze);
    presetBox.setTooltip ("Select a starting preset. Editing a control changes this to User / Custom.");
    presetBox.onChange = [this] { setPreset (presetBox.getSelectedId()); };
}

void KarvoSonicAudioProcessorEditor::configureIconButtons()
{
    menuButton.setTooltip ("Open presets and plugin actions.");
    prevPresetButton.setTooltip ("Previous preset.");
    nextPresetButton.setTooltip ("Next preset.");
    undoButton.setTooltip ("Undo the last parameter or preset change.");
    redoButton.setTooltip ("Redo the last undone change.");
    settingsButton.setTooltip ("Open plugin settings.");

    menuButton.onClick = [this] { showMainMenu(); };
    // From "User / Custom" the arrows act as if preset 1 were shown. The synchronous notification
    // reaches setPreset through the selector's change handler.
    prevPresetButton.onClick = [this]
    {
        const int a = presetBox.getSelectedId();
        presetBox.setSelectedId (vivoravi::presets::isFactoryPreset (a) ? (a + 2) % 4 + 1 : 4, juce::sendNotificationSync);
    };
    nextPresetButton.onClick = [this]
    {
        const int a = presetBox.getSelectedId();
        presetBox.setSelectedId (vivoravi::presets::isFactoryPreset (a) ? a % 4 + 1 : 2, juce::sendNotificationSync);
    };
    undoButton.onClick = [this] { undo(); };
    redoButton.onClick = [this] { redo(); };
    settingsButton.onClick = [this] { showSettingsMenu(); };
}

void KarvoSonicAudioProcessorEditor::configureAnalyzeButton()
{
    analyzeButton.setTooltip (idleAnalysisTooltip (analysisDurationSeconds()));
    analyzeButton.onClick = [this] { analyzeButtonClicked(); };
}

void KarvoSonicAudioProcessorEditor::configureSlotAndModeButtons()
{
    for (auto* b : { &slotAButton, &slotBButton, &oddButton, &evenButton })
    {
        b->setClickingTogglesState (false);
        b->setColour (juce::TextButton::textColourOffId, palette::tan);
        b->setColour (juce::TextButton::textColourOnId, palette::cream);
    }
    slotAButton.setRadioGroupId (51);
    slotBButton.setRadioGroupId (51);
    oddButton.setRadioGroupId (53);
    evenButton.setRadioGroupId (53);
    slotAButton.setTooltip ("Store and compare the current settings in slot A.");
    slotBButton.setTooltip ("Store and compare the current settings in slot B.");

    slotAButton.onClick = [this] { switchSlot (0); };
    slotBButton.onClick = [this] { switchSlot (1); };
    oddButton.onClick = [this] { setHarmonicsMode (0.0f); };
    evenButton.onClick = [this] { setHarmonicsMode (1.0f); };
}

void KarvoSonicAudioProcessorEditor::configureToggleButtons()
{
    for (auto* b : { &hqButton, &bypassButton, &monoBassButton, &monoSoloButton })
        b->setColour (juce::ToggleButton::textColourId, palette::cream);
    hqButton.setTooltip ("Enable 4x oversampling around the nonlinear harmonic and ceiling stages.");
    bypassButton.setTooltip ("Bypass processing while retaining reported host latency.");
    monoBassButton.setTooltip ("Plug-in extension: center low-frequency stereo content before width processing.");
    monoSoloButton.setTooltip ("Audition only the processed mono low-frequency band below the Mono Maker cutoff.");

    // The attachments change the parameter before these run (and also run them when the parameter
    // changes elsewhere), so each records the value from before the change explicitly.
    hqButton.onClick = [this]
    {
        if (toggleChanged (hqButton, "oversample"))
            repaint(); // the faceplate's oversampling indicator
    };
    monoBassButton.onClick = [this] { toggleChanged (monoBassButton, "monobasson"); };
    monoSoloButton.onClick = [this] { toggleChanged (monoSoloButton, "monobassolo"); };
}

bool KarvoSonicAudioProcessorEditor::toggleChanged (juce::Button& toggle, const char* paramId)
{
    if (suppressToggleUndo)
        return false;
    pushUndoState (paramId, toggle.getToggleState() ? 0.0f : 1.0f);
    showUserCustom();
    return true;
}

//==============================================================================
// A/B slots and harmonics mode

void KarvoSonicAudioProcessorEditor::switchSlot (int slot)
{
    pushUndoState();
    audioProcessor.setABSlot (slot);
    slotAButton.setToggleState (slot == 0, juce::dontSendNotification);
    slotBButton.setToggleState (slot != 0, juce::dontSendNotification);
    refreshHarmonicsButtons();
    showUserCustom();
}

void KarvoSonicAudioProcessorEditor::setHarmonicsMode (float mode)
{
    pushUndoState();
    writeParameter ("harmonicsmode", mode);
    refreshHarmonicsButtons();
}

//==============================================================================
// Undo history

KarvoSonicAudioProcessorEditor::ControlSnapshot KarvoSonicAudioProcessorEditor::captureEditorState() const
{
    ControlSnapshot snapshot {};
    for (size_t i = 0; i < editorParameterIDs.size(); ++i)
        if (auto* v = audioProcessor.parameters.getRawParameterValue (editorParameterIDs[i]))
            snapshot[i] = v->load();
    return snapshot;
}

void KarvoSonicAudioProcessorEditor::pushUndoState()
{
    recordUndoEntry (captureEditorState());
}

void KarvoSonicAudioProcessorEditor::pushUndoState (const juce::String& paramId, float valueBefore)
{
    auto snapshot = captureEditorState();
    for (size_t i = 0; i < editorParameterIDs.size(); ++i)
        if (paramId == editorParameterIDs[i])
            snapshot[i] = valueBefore;
    recordUndoEntry (snapshot);
}

void KarvoSonicAudioProcessorEditor::recordUndoEntry (const ControlSnapshot& snapshot)
{
    undoStack.push_back (snapshot);
    if (undoStack.size() > maxUndoEntries)
        undoStack.erase (undoStack.begin());
    redoStack.clear();
    updateUndoRedoButtons();
}

void KarvoSonicAudioProcessorEditor::undo() { stepHistory (undoStack, redoStack); }

void KarvoSonicAudioProcessorEditor::redo() { stepHistory (redoStack, undoStack); }

void KarvoSonicAudioProcessorEditor::stepHistory (std::vector<ControlSnapshot>& from, std::vector<ControlSnapshot>& to)
{
    if (from.empty())
        return;
    to.push_back (captureEditorState());
    const auto snapshot = from.back();
    from.pop_back();
    restoreEditorState (snapshot);
}

void KarvoSonicAudioProcessorEditor::restoreEditorState (const ControlSnapshot& snapshot)
{
    {
        // Restored rather than cleared afterwards, so that a restore during the start-up period does
        // not end that period's suppression early.
        const juce::ScopedValueSetter<bool> applying (applyingState, true);
        const juce::ScopedValueSetter<bool> suppress (suppressToggleUndo, true);
        for (size_t i = 0; i < editorParameterIDs.size(); ++i)
            writeParameter (editorParameterIDs[i], snapshot[i]);
        showUserCustom();
    }
    refreshHarmonicsButtons();
    updateUndoRedoButtons();
    repaint();
}

//==============================================================================
// Presets

void KarvoSonicAudioProcessorEditor::setPreset (int presetNumber)
{
    if (! vivoravi::presets::isFactoryPreset (presetNumber))
        return;

    if (! applyingState)
        pushUndoState();

    {
        const juce::ScopedValueSetter<bool> applying (applyingState, true);
        const juce::ScopedValueSetter<bool> suppress (suppressToggleUndo, true);
        for (const auto& write : vivoravi::presets::writesFor (presetNumber))
            writeParameter (write.id, write.value);
        presetBox.setSelectedId (presetNumber, juce::dontSendNotification);
        audioProcessor.setABSlot (audioProcessor.activeSlot);
        refreshHarmonicsButtons();
    }
    updateUndoRedoButtons();
}

void KarvoSonicAudioProcessorEditor::resetToDefaultPreset()
{
    setPreset (1);
    {
        const juce::ScopedValueSetter<bool> suppress (suppressToggleUndo, true);
        writeParameter ("oversample", 0.0f);
        writeParameter ("bypass", 0.0f);
        writeParameter ("monobasson", 1.0f);
    }
    audioProcessor.setABSlot (audioProcessor.activeSlot);
}

//==============================================================================
// Menus: built from the state of the moment each time they open

juce::PopupMenu KarvoSonicAudioProcessorEditor::buildMainMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, "Undo", ! undoStack.empty());
    menu.addItem (2, "Redo", ! redoStack.empty());
    menu.addSeparator();

    juce::PopupMenu presets;
    for (int i = 0; i < vivoravi::presets::numFactoryPresets; ++i)
        presets.addItem (10 + i, vivoravi::presets::names[(size_t) i]);
    menu.addSubMenu ("Presets", presets);
    menu.addSeparator();

    menu.addItem (20, resetItemText);
    return menu;
}

juce::PopupMenu KarvoSonicAudioProcessorEditor::buildSettingsMenu() const
{
    const int seconds = analysisDurationSeconds();

    juce::PopupMenu menu;
    menu.addItem (1, juce::String::fromUTF8 (vivoravi::panel::oversamplingMenuItem), true, hqButton.getToggleState());
    menu.addItem (2, vivoravi::panel::bypassMenuItem, true, bypassButton.getToggleState());
    menu.addSeparator();

    juce::PopupMenu durations;
    for (int k = 1; k <= 8; ++k)
        durations.addItem (10 + k, juce::String (k) + " seconds", true, k == seconds);
    const bool running = audioProcessor.getAnalysisState() == AnalysisState::running;
    menu.addSubMenu ("AI analysis duration: " + juce::String (seconds) + " sec", durations, ! running);
    menu.addSeparator();

    menu.addItem (3, resetItemText);
    return menu;
}

void KarvoSonicAudioProcessorEditor::handleMainMenuResult (int itemId)
{
    if (itemId == 1)
        undo();
    else if (itemId == 2)
        redo();
    else if (itemId >= 10 && itemId <= 13)
        setPreset (itemId - 9);
    else if (itemId == 20)
        resetToDefaultPreset();
}

void KarvoSonicAudioProcessorEditor::handleSettingsMenuResult (int itemId)
{
    if (itemId == 1)
    {
        hqButton.triggerClick(); // posted: runs the toggle's own click handling afterwards
    }
    else if (itemId == 2)
    {
        pushUndoState();
        writeParameter ("bypass", bypassButton.getToggleState() ? 0.0f : 1.0f);
    }
    else if (itemId == 3)
    {
        showMainMenu();
    }
    else if (itemId >= 11 && itemId <= 18)
    {
        const int seconds = juce::jlimit (1, 8, itemId - 10);
        audioProcessor.aiAnalysisDurationSeconds = seconds;
        analyzeButton.setTooltip (idleAnalysisTooltip (seconds));
    }
}

void KarvoSonicAudioProcessorEditor::showMainMenu()
{
    buildMainMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                                   [safe = juce::Component::SafePointer<KarvoSonicAudioProcessorEditor> (this)] (int result)
                                   {
                                       if (safe != nullptr && result != 0)
                                           safe->handleMainMenuResult (result);
                                   });
}

void KarvoSonicAudioProcessorEditor::showSettingsMenu()
{
    buildSettingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton),
                                       [safe = juce::Component::SafePointer<KarvoSonicAudioProcessorEditor> (this)] (int result)
                                       {
                                           if (safe != nullptr && result != 0)
                                               safe->handleSettingsMenuResult (result);
                                       });
}

//==============================================================================
// Live-input analysis: the button, and the refresh-timer step (result, then display)

void KarvoSonicAudioProcessorEditor::analyzeButtonClicked()
{
    const int seconds = analysisDurationSeconds();
    analysisTickCount = 0;

    if (audioProcessor.getAnalysisState() == AnalysisState::running)
    {
        audioProcessor.cancelAnalysis();
        analyzeButton.setToggleState (false, juce::dontSendNotification);
        analyzeButton.setButtonText ("IA");
        analyzeButton.setTooltip ("Analysis cancelled. Listen to " + juce::String (seconds)
                                  + " seconds of live input and try again.");
        analysisDoneHoldTicks = analysisDoneHold; // keep the cancel tooltip up for a while
        return;
    }

    audioProcessor.requestAnalysis(); // progress 0, state running, then the request flag
    analyzeButton.setToggleState (true, juce::dontSendNotification);
    analyzeButton.setButtonText ("IA 0%");
    analyzeButton.setTooltip ("Listening to live input. Click again to cancel.");
}

void KarvoSonicAudioProcessorEditor::applyAnalysisResult (const GentleSettings& result)
{
    pushUndoState();
    {
        const juce::ScopedValueSetter<bool> suppress (suppressToggleUndo, true);
        for (const auto& field : GentleSettings::fields)
            writeParameter (field.id(), result.*field.value);
    }
    showUserCustom();
    refreshHarmonicsButtons();

    analysisTickCount = 0;
    analysisDoneHoldTicks = analysisDoneHold;
    analyzeButton.setToggleState (false, juce::dontSendNotification);
    analyzeButton.setButtonText ("IA OK");
    analyzeButton.setTooltip ("Gentle settings applied. Use Undo to restore the previous controls.");
}

void KarvoSonicAudioProcessorEditor::runAnalysisStep()
{
    GentleSettings result;
    if (audioProcessor.takeAnalysisResult (result)) // done -> idle, progress 0
        applyAnalysisResult (result);

    const int seconds = analysisDurationSeconds();
    switch (audioProcessor.getAnalysisState())
    {
        case AnalysisState::idle:
            // A held message (completion, cancel or time-out) stays until its hold runs out.
            if (analysisDoneHoldTicks > 0)
            {
                --analysisDoneHoldTicks;
            }
            else
            {
                analyzeButton.setButtonText ("IA");
                analyzeButton.setTooltip (idleAnalysisTooltip (seconds));
            }
            break;

        case AnalysisState::running:
            if (analysisTickCount++ >= analysisTimeoutTicks)
            {
                audioProcessor.cancelAnalysis();
                analysisTickCount = 0;
                analysisDoneHoldTicks = analysisDoneHold;
                analyzeButton.setToggleState (false, juce::dontSendNotification);
                analyzeButton.setButtonText ("IA !");
                analyzeButton.setTooltip ("No audio arrived. Start playback and try again.");
            }
            else
            {
                const int percent = juce::jlimit (0, 99, juce::roundToInt (100.0f * audioProcessor.getAnalysisProgress()));
                analyzeButton.setToggleState (true, juce::dontSendNotification);
                analyzeButton.setButtonText ("IA " + juce::String (percent) + "%");
                analyzeButton.setTooltip ("Analyzing " + juce::String (seconds)
                                          + " seconds of live input. Click again to cancel.");
                analysisDoneHoldTicks = 0;
            }
            break;

        case AnalysisState::failed:
            analyzeButton.setToggleState (false, juce::dontSendNotification);
            analyzeButton.setButtonText ("IA !");
            analyzeButton.setTooltip ("No usable audio signal found. Play a representative section and try again.");
            analysisDoneHoldTicks = 0;
            break;

        case AnalysisState::done: // arrived after the result step: applied on the next tick
            break;
    }
}
