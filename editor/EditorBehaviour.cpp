// Header-control behaviour: preset selector, icon buttons, analysis button, A/B and ODD/EVEN,
// the three attached toggles, the undo history and the two menus.
//
// STATUS: the static configuration of the controls (items, texts, colours, tooltips, radio groups) is
// complete. Everything marked "STUB (issue 8)" is a placeholder that keeps the editor usable until the
// behaviour is written; the click handlers are already wired to the member functions below.

#include "PluginEditor.h"

//==============================================================================
// Construction steps

void KarvoSonicAudioProcessorEditor::configurePresetBox()
{
    presetBox.addItem ("Mastering  -  Balanced", 1);
    presetBox.addItem ("Warm  &  Wide", 2);
    presetBox.addItem ("Vocal Presence", 3);
    presetBox.addItem ("Tight Low End", 4);
    presetBox.addItem ("User / Custom", 5);
    presetBox.setSelectedId (1, juce::dontSendNotification);
    presetBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xffeee7d9));
    presetBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff62513b));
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
    prevPresetButton.onClick = [this]
    {
        const int a = presetBox.getSelectedId();
        presetBox.setSelectedId (a >= 1 && a <= 4 ? (a + 2) % 4 + 1 : 4, juce::sendNotificationSync);
    };
    nextPresetButton.onClick = [this]
    {
        const int a = presetBox.getSelectedId();
        presetBox.setSelectedId (a >= 1 && a <= 4 ? a % 4 + 1 : 2, juce::sendNotificationSync);
    };
    undoButton.onClick = [this] { undo(); };
    redoButton.onClick = [this] { redo(); };
    settingsButton.onClick = [this] { showSettingsMenu(); };
}

void KarvoSonicAudioProcessorEditor::configureAnalyzeButton()
{
    analyzeButton.setTooltip ("Analyze " + juce::String (audioProcessor.aiAnalysisDurationSeconds)
                              + " seconds of live input, then apply gentle settings. Change the duration in Settings.");
    analyzeButton.onClick = [] {
        // STUB (issue 8): start / cancel the live-input analysis.
    };
}

void KarvoSonicAudioProcessorEditor::configureSlotAndModeButtons()
{
    for (auto* b : { &slotAButton, &slotBButton, &oddButton, &evenButton })
    {
        b->setClickingTogglesState (false);
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffb3a58d));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffeee7d9));
    }
    slotAButton.setRadioGroupId (51);
    slotBButton.setRadioGroupId (51);
    oddButton.setRadioGroupId (53);
    evenButton.setRadioGroupId (53);
    slotAButton.setTooltip ("Store and compare the current settings in slot A.");
    slotBButton.setTooltip ("Store and compare the current settings in slot B.");

    slotAButton.onClick = [] {
        // STUB (issue 8): pushUndoState, setABSlot (0), toggles, ODD/EVEN, "User / Custom".
    };
    slotBButton.onClick = [] {
        // STUB (issue 8): as slot A with slot 1.
    };
    oddButton.onClick = [] {
        // STUB (issue 8): pushUndoState, harmonicsmode = 0, refreshHarmonicsButtons.
    };
    evenButton.onClick = [] {
        // STUB (issue 8): pushUndoState, harmonicsmode = 1, refreshHarmonicsButtons.
    };
}

void KarvoSonicAudioProcessorEditor::configureToggleButtons()
{
    for (auto* b : { &hqButton, &bypassButton, &monoBassButton, &monoSoloButton })
        b->setColour (juce::ToggleButton::textColourId, juce::Colour (0xffeee7d9));
    hqButton.setTooltip ("Enable 4x oversampling around the nonlinear harmonic and ceiling stages.");
    bypassButton.setTooltip ("Bypass processing while retaining reported host latency.");
    monoBassButton.setTooltip ("Plug-in extension: center low-frequency stereo content before width processing.");
    monoSoloButton.setTooltip ("Audition only the processed mono low-frequency band below the Mono Maker cutoff.");

    hqButton.onClick = [this]
    {
        if (suppressToggleUndo)
            return;
        // STUB (issue 8): pushUndoState ("oversample", before), "User / Custom".
        repaint();
    };
    monoBassButton.onClick = [] {
        // STUB (issue 8): unless suppressToggleUndo: pushUndoState ("monobasson", before), "User / Custom".
    };
    monoSoloButton.onClick = [] {
        // STUB (issue 8): unless suppressToggleUndo: pushUndoState ("monobassolo", before), "User / Custom".
    };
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
    // Minimal version: records a snapshot so that knob gestures leave a trace; the issue-8 work
    // replaces this with the complete history (limit of 100, redo clearing, second overload).
    undoStack.push_back (captureEditorState());
    if (undoStack.size() > 100)
        undoStack.erase (undoStack.begin());
    redoStack.clear();
    updateUndoRedoButtons();
}

void KarvoSonicAudioProcessorEditor::pushUndoState (const juce::String&, float)
{
    // STUB (issue 8): replace the entry of paramId with valueBefore.
    pushUndoState();
}

void KarvoSonicAudioProcessorEditor::undo()
{
    // STUB (issue 8)
}

void KarvoSonicAudioProcessorEditor::redo()
{
    // STUB (issue 8)
}

void KarvoSonicAudioProcessorEditor::restoreEditorState (const ControlSnapshot&)
{
    // STUB (issue 8)
}

//==============================================================================
// Presets and menus

void KarvoSonicAudioProcessorEditor::setPreset (int)
{
    // STUB (issue 8)
}

void KarvoSonicAudioProcessorEditor::showMainMenu()
{
    // STUB (issue 8)
}

void KarvoSonicAudioProcessorEditor::showSettingsMenu()
{
    // STUB (issue 8)
}

//==============================================================================
// Refresh-timer step for the live-input analysis (result, then display)

void KarvoSonicAudioProcessorEditor::runAnalysisStep()
{
    // STUB (issue 8)
}
