#include "PluginProcessor.h"

// Saved state and A/B comparison slots.

void KarvoSonicAudioProcessor::initialiseABSlots()
{
    captureABSnapshot (0);
    captureABSnapshot (1);
}

void KarvoSonicAudioProcessor::captureABSnapshot (int) {}

void KarvoSonicAudioProcessor::setABSlot (int slot)
{
    activeSlot = slot;
}

void KarvoSonicAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KarvoSonicAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}
