#include "PluginEditor.h"

KarvoSonicAudioProcessorEditor::KarvoSonicAudioProcessorEditor (KarvoSonicAudioProcessor& p)
    : juce::AudioProcessorEditor (&p), audioProcessor (p)
{
    setResizable (true, false);
    setResizeLimits (1050, 620, 1800, 1063);
    setSize (1080, 638);
}

KarvoSonicAudioProcessorEditor::~KarvoSonicAudioProcessorEditor() = default;

void KarvoSonicAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff090806));
}

void KarvoSonicAudioProcessorEditor::resized() {}
