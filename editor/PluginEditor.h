#pragma once

#include <JuceHeader.h>
#include <array>
#include <memory>
#include <vector>

#include "PanelLabels.h"
#include "PluginProcessor.h"

namespace vivoravi
{
/** The text a knob's value read-out shows for a real parameter value. */
juce::String formatKnobValue (const juce::String& paramId, double value);

/** Maps a linear meter level to the fraction of the -48..0 dB meter scale it fills (0 to 1). */
float meterNormalise (float level) noexcept;

/** The ten framed module boxes of the faceplate (title, design rectangle), upper row first. */
std::vector<std::pair<juce::String, juce::Rectangle<int>>> faceplateModuleBoxes();

/** How the 1440 x 850 design canvas sits in an editor of a given size. */
struct FaceplateMapping
{
    static constexpr int designWidth = 1440;
    static constexpr int designHeight = 850;

    float scale = 1.0f;
    int originX = 0, originY = 0;

    static FaceplateMapping forSize (int width, int height) noexcept;

    /** Design rectangle to editor pixels; position and size are rounded separately. */
    juce::Rectangle<int> toEditor (juce::Rectangle<int> design) const noexcept;

    /** Editor pixels back to design units (used for live elements that follow components). */
    juce::Rectangle<int> toDesign (juce::Rectangle<int> pixels) const noexcept;
};
} // namespace vivoravi

class KarvoSonicAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::Timer
{
public:
    //==============================================================================
    // ---- look-and-feel and icon buttons (nested; implemented in SonicLook.cpp / IconButton.cpp) ----
    /** The editor's look-and-feel: bronze bodies, cream and tan text and three accent colours chosen by
        component name. Knob caps and button skins come from bitmaps when they are valid and fall back
        to vector drawing otherwise. Sizes of text and a few distances follow uiScale. */
    class SonicLook : public juce::LookAndFeel_V4
    {
    public:
        SonicLook();
        ~SonicLook() override;

        /** Stores the three (already trimmed) images; any of them may be invalid. */
        void setImages (const juce::Image& knobCap, const juce::Image& buttonSkin, const juce::Image& iconButtonSkin);

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

        /** Accent of a knob slider, by its parameter identifier: copper, green or gold. */
        static juce::Colour knobAccent (const juce::String& componentName);
        /** Accent of a button, by its component name: copper, green or gold. */
        static juce::Colour buttonAccent (const juce::String& componentName);

        float uiScale = 1.0f;                                     // faceplate scale, written by resized()
        juce::Image knobCapImage, buttonSkinImage, iconButtonSkinImage; // trimmed artwork, may be invalid

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonicLook)
    };

    /** A small square header button that paints a faint skin, a hover/press wash and a vector icon. */
    class IconButton : public juce::Button
    {
    public:
        enum IconKind { menu = 0, previousPreset, nextPreset, undo, redo, settings };

        IconButton (const juce::String& buttonName, int kind);
        ~IconButton() override;

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        const int iconKind;
        juce::Image skinImage; // the untrimmed icon button skin, shared by all icon buttons; may be invalid

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
    };
    // ---- end of look-and-feel and icon buttons ----

    //==============================================================================
    /** One rotary control with its caption and value read-out. Field order matters: the attachment
        is released before the labels and the slider. */
    struct Knob
    {
        juce::Slider slider;
        juce::Label captionLabel;
        juce::Label valueLabel;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        juce::String paramId;
        juce::String minText;
        juce::String maxText;
        bool captionBelow = false;
        bool showValue = true;
    };

    static constexpr int numSnapshotParameters = vivoravi::params::count;
    using ControlSnapshot = std::array<float, numSnapshotParameters>;

    /** The parameters an undo snapshot holds, in snapshot order: every parameter, in the table's order. */
    static constexpr std::array<const char*, numSnapshotParameters> editorParameterIDs = vivoravi::params::identifiers();

    /** The four faceplate regions the refresh timer repaints, in design units. */
    static const std::array<juce::Rectangle<int>, 4> liveRegions;

    //==============================================================================
    explicit KarvoSonicAudioProcessorEditor (KarvoSonicAudioProcessor&);
    ~KarvoSonicAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** The current design-space mapping for the editor's size. */
    vivoravi::FaceplateMapping getMapping() const noexcept { return vivoravi::FaceplateMapping::forSize (getWidth(), getHeight()); }
    juce::Rectangle<int> mapToEditor (juce::Rectangle<int> design) const noexcept { return getMapping().toEditor (design); }

    /** The live regions mapped to pixels and clipped to the editor; empty ones are left out. */
    juce::Array<juce::Rectangle<int>> getLiveRepaintAreas() const;

    //==============================================================================
    // Knobs (PluginEditor.cpp).
    void addKnob (const juce::String& paramId, const juce::String& caption, const juce::String& helpText,
                  const juce::String& minText, const juce::String& maxText, bool captionBelow, bool showValue);
    void layoutKnob (const juce::String& paramId, juce::Rectangle<int> area);

    //==============================================================================
    // Undo history, presets, menus and header behaviour (EditorBehaviour.cpp).
    ControlSnapshot captureEditorState() const;
    void pushUndoState();
    void pushUndoState (const juce::String& paramId, float valueBefore);
    void undo();
    void redo();
    void restoreEditorState (const ControlSnapshot& snapshot);
    /** Undo or redo: the current state goes onto `to`, the last state of `from` is restored. */
    void stepHistory (std::vector<ControlSnapshot>& from, std::vector<ControlSnapshot>& to);
    void setPreset (int presetNumber);
    void showMainMenu();
    void showSettingsMenu();

    /** The two pop-up menus as they would open now, and what choosing an item does (0 does nothing). */
    juce::PopupMenu buildMainMenu() const;
    juce::PopupMenu buildSettingsMenu() const;
    void handleMainMenuResult (int itemId);
    void handleSettingsMenuResult (int itemId);

private:
    friend struct EditorTestAccess;

    //==============================================================================
    // Construction steps that configure the header controls (EditorBehaviour.cpp).
    void configurePresetBox();
    void configureIconButtons();
    void configureAnalyzeButton();
    void configureSlotAndModeButtons();
    void configureToggleButtons();

    void refreshHarmonicsButtons();
    void updateUndoRedoButtons();
    void runAnalysisStep();

    // Header behaviour helpers (EditorBehaviour.cpp).
    int analysisDurationSeconds() const;
    void writeParameter (const juce::String& paramId, float realValue);
    void showUserCustom();
    bool toggleChanged (juce::Button& toggle, const char* paramId);
    void switchSlot (int slot);
    void setHarmonicsMode (float mode);
    void recordUndoEntry (const ControlSnapshot& snapshot);
    void resetToDefaultPreset();
    void analyzeButtonClicked();
    void applyAnalysisResult (const GentleSettings& result);

    //==============================================================================
    // Faceplate (EditorPaint.cpp).
    void paintStaticLayers (juce::Graphics&) const;
    void paintLiveLayers (juce::Graphics&) const;
    juce::String makeFaceplateCacheKey (float pixelScale) const;
    void paintModuleBoxes (juce::Graphics&, bool upperRow) const;
    void paintHeaderCaptionAndDividers (juce::Graphics&) const;
    void paintKnobEndLabels (juce::Graphics&) const;
    void paintGainReduction (juce::Graphics&) const;
    void paintInputMeters (juce::Graphics&) const;
    void paintOutputMeters (juce::Graphics&) const;
    void paintCorrelationMeter (juce::Graphics&) const;
    void paintOversamplingLed (juce::Graphics&) const;

    //==============================================================================
    // Members, in construction order (destruction runs in reverse).
    SonicLook look;                                                   // 1
    KarvoSonicAudioProcessor& audioProcessor;                         // 2
    std::vector<std::unique_ptr<Knob>> knobs;                         // 3
    juce::Image faceplateTexture;                                     // 4
    juce::Image backdropImage;                                        // 5
    juce::ComboBox presetBox { juce::String() };                      // 6

    IconButton menuButton { "Menu", IconButton::menu };               // 7
    IconButton prevPresetButton { "Previous preset", IconButton::previousPreset };
    IconButton nextPresetButton { "Next preset", IconButton::nextPreset };
    IconButton undoButton { "Undo", IconButton::undo };
    IconButton redoButton { "Redo", IconButton::redo };
    IconButton settingsButton { "Settings", IconButton::settings };

    juce::TextButton analyzeButton { "IA" };                          // 8
    juce::TextButton slotAButton { "A" };
    juce::TextButton slotBButton { "B" };
    juce::TextButton oddButton { vivoravi::panel::oddText };
    juce::TextButton evenButton { vivoravi::panel::evenText };

    juce::ToggleButton hqButton { vivoravi::panel::hqText };          // 9
    juce::ToggleButton bypassButton { vivoravi::panel::bypassText };
    juce::ToggleButton monoBassButton { vivoravi::panel::monoOnText };
    juce::ToggleButton monoSoloButton { vivoravi::panel::soloText };

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::unique_ptr<ButtonAttachment> hqAttachment;                   // 10
    std::unique_ptr<ButtonAttachment> bypassAttachment;
    std::unique_ptr<ButtonAttachment> monoBassAttachment;
    std::unique_ptr<ButtonAttachment> monoSoloAttachment;

    bool applyingState = false;                                       // 11
    bool suppressToggleUndo = false;                                  // 12
    bool controlsReady = false;                                       // 13
    int settleTicks = 0;                                              // 14

    int analysisTickCount = 0;                                        // 15: refresh state
    int analysisDoneHoldTicks = 0;
    float displayInputLeft = 0.0f;
    float displayInputRight = 0.0f;
    float displayOutputLeft = 0.0f;
    float displayOutputRight = 0.0f;
    float displayCorrelation = 0.0f;
    float displayGainReductionDb = 0.0f;

    std::vector<ControlSnapshot> undoStack;                           // 16
    std::vector<ControlSnapshot> redoStack;

    // Shows the help texts; a hidden child of the editor, created last and destroyed first.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    // The static faceplate layers at the current size, and what they were drawn from (EditorPaint.cpp).
    juce::Image faceplateCache;
    juce::String faceplateCacheKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KarvoSonicAudioProcessorEditor)
};
