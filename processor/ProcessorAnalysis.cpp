#include "PluginProcessor.h"

// Live-input analysis: capture on the audio thread, result on the message thread.

void KarvoSonicAudioProcessor::prepareAnalysisBands() {}

void KarvoSonicAudioProcessor::analysisTap (const juce::AudioBuffer<float>&, int, int) noexcept {}
