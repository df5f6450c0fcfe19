#pragma once

#include <JuceHeader.h>
#include "PluginProcessor.h"

class KarvoSonicAudioProcessorEditor : public juce::AudioProcessorEditor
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

    explicit KarvoSonicAudioProcessorEditor (KarvoSonicAudioProcessor&);
    ~KarvoSonicAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    KarvoSonicAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KarvoSonicAudioProcessorEditor)
};
