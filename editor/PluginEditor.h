#pragma once

#include <JuceHeader.h>
#include "PluginProcessor.h"

class KarvoSonicAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KarvoSonicAudioProcessorEditor (KarvoSonicAudioProcessor&);
    ~KarvoSonicAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    KarvoSonicAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KarvoSonicAudioProcessorEditor)
};
