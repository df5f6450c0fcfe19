/*
 * Gives tests reach into the editor's private controls, flags, meter display values and layered
 * painting. It also supplies a fixture that builds a processor and the editor it creates, paints
 * the editor's own faceplate into an image and runs its timer callback by hand. Tests usually
 * change state on the fixture's processor, advance the editor with tick, then read the result back
 * through the accessors. The display-value accessors return references, so a test can also set
 * those values directly before painting. colourDistance compares rendered pixels within a
 * tolerance.
 */
#pragma once

// Test-only access to the editor's private members (the editor declares this struct a friend).

#include "GraphicsTestSupport.h"   // also provides the shared JUCE GUI test environment
#include "PluginEditor.h"
#include "TestHelpers.h"

struct EditorTestAccess
{
    using Editor = KarvoSonicAudioProcessorEditor;

    static auto& knobs (Editor& e) { return e.knobs; }
    // Searches the knobs in order by paramId and returns the first match, or nullptr when no knob
    // has that id.
    static Editor::Knob* knob (Editor& e, const juce::String& id)
    {
        for (auto& k : e.knobs)
            if (k->paramId == id)
                return k.get();
        return nullptr;
    }
    static juce::ComboBox& presetBox (Editor& e) { return e.presetBox; }
    static juce::Button& menuButton (Editor& e) { return e.menuButton; }
    static juce::Button& undoButton (Editor& e) { return e.undoButton; }
    static juce::Button& redoButton (Editor& e) { return e.redoButton; }
    static juce::Button& hqButton (Editor& e) { return e.hqButton; }
    static juce::Button& bypassButton (Editor& e) { return e.bypassButton; }
    static juce::Button& slotAButton (Editor& e) { return e.slotAButton; }
    static juce::Button& slotBButton (Editor& e) { return e.slotBButton; }
    static juce::Button& oddButton (Editor& e) { return e.oddButton; }
    static juce::Button& evenButton (Editor& e) { return e.evenButton; }
    static const auto& undoStack (Editor& e) { return e.undoStack; }
    static const auto& redoStack (Editor& e) { return e.redoStack; }
    static bool controlsReady (Editor& e) { return e.controlsReady; }
    static bool suppressToggleUndo (Editor& e) { return e.suppressToggleUndo; }
    static int settleTicks (Editor& e) { return e.settleTicks; }
    // Returns a reference so a test can set the shown level directly, skipping the timer's
    // ballistics.
    static float& displayInputLeft (Editor& e) { return e.displayInputLeft; }
    static float& displayInputRight (Editor& e) { return e.displayInputRight; }
    static float& displayOutputLeft (Editor& e) { return e.displayOutputLeft; }
    static float& displayOutputRight (Editor& e) { return e.displayOutputRight; }
    static float& displayCorrelation (Editor& e) { return e.displayCorrelation; }
    static float& displayGainReductionDb (Editor& e) { return e.displayGainReductionDb; }
    static const juce::TooltipWindow* tooltipWindow (Editor& e) { return e.tooltipWindow.get(); }
    static juce::Button& prevPresetButton (Editor& e) { return e.prevPresetButton; }
    static juce::Button& nextPresetButton (Editor& e) { return e.nextPresetButton; }
    static juce::TextButton& analyzeButton (Editor& e) { return e.analyzeButton; }
    static juce::Button& monoBassButton (Editor& e) { return e.monoBassButton; }
    static juce::Button& monoSoloButton (Editor& e) { return e.monoSoloButton; }
    static int analysisTickCount (Editor& e) { return e.analysisTickCount; }
    static int analysisDoneHoldTicks (Editor& e) { return e.analysisDoneHoldTicks; }

    /** Every faceplate layer drawn directly in order, without the editor's cached static image. */
    static void paintUncached (Editor& e, juce::Graphics& g)
    {
        {
            // The saved state is restored when this scope ends, so the live layers draw with the
            // caller's transform and clip rather than whatever the static layers left set.
            juce::Graphics::ScopedSaveState save (g);
            e.paintStaticLayers (g);
        }
        e.paintLiveLayers (g);
    }
};

namespace vivoravi::test
{
/** A processor with its editor, created the way a host opens the window. */
struct EditorFixture
{
    std::unique_ptr<KarvoSonicAudioProcessor> processor = makeProcessor();
    std::unique_ptr<KarvoSonicAudioProcessorEditor> editor;

    // The dynamic_cast leaves editor null if createEditor returns another editor type; the fixture
    // takes ownership of the result.
    EditorFixture() { editor.reset (dynamic_cast<KarvoSonicAudioProcessorEditor*> (processor->createEditor())); }
    // Deleting the editor in the destructor body ensures it goes while the processor it came from
    // still exists.
    ~EditorFixture() { editor.reset(); }

    /** The editor's own paint (without children) at its current size. */
    juce::Image paintFaceplate() const
    {
        // The final argument clears the image, so pixels the paint does not touch read as fully
        // transparent.
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    }

    // Calls the callback synchronously without the message loop; a count of zero or less does
    // nothing.
    void tick (int times = 1) { for (int i = 0; i < times; ++i) editor->timerCallback(); }
};

/** Colour distance: the largest difference of the four channels. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    // The channel differences range from 0 to 255; for example, (255, 0, 0, 255) against (250, 10,
    // 0, 255) gives 10.
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

} // namespace vivoravi::test
