#pragma once

// The plug-in's settings as files that hosts exchange: VST3 preset files (.vstpreset) and the plug-in's own saved
// block as a host stores it. Used by the preset generator and the renderer.

#include <JuceHeader.h>

#include "VstPresetFile.h"

namespace vivoravi::statefile
{
/** The class ID of the plug-in's VST3 component (the processor part), as the framework's VST3 wrapper declares
    it from the manufacturer and plug-in codes. Preset files must carry it. */
vstpreset::ClassId vst3ComponentClassId();

/** The component state that the framework's VST3 wrapper writes (IComponent::getState) for a processor whose
    getStateInformation gives `pluginState`: the block, then the wrapper's private-data section. */
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& pluginState);

/** The processor's block inside a VST3 component state: the wrapper's private-data section removed when
    there is one. */
juce::MemoryBlock pluginStateFromComponentState (const juce::MemoryBlock& componentState);

/** A .vstpreset file for the plug-in holding the given processor state. */
juce::MemoryBlock toVstPreset (const juce::MemoryBlock& pluginState);

/** True when the block is a complete processor state that the processor applies whole, exactly as written
    (see vivoravi::state::problemWithSavedState). */
bool isPluginState (const juce::MemoryBlock& block);

struct ReadResult
{
    juce::MemoryBlock pluginState; // the processor's block, ready for setStateInformation
    juce::String error;            // empty on success; otherwise why the data was refused (no file name)

    bool ok() const noexcept { return error.isEmpty(); }
};

/** Accepts a .vstpreset of this plug-in, or the processor's own block as hosts store it (with or without the
    VST3 wrapper's private-data section). Anything else, damaged or truncated data and presets of other
    plug-ins are refused with a reason, and so is a state the processor would not apply whole and exactly as
    written (a value that is not a number, outside its range, an unknown parameter, a document it ignores). */
ReadResult readStateFile (const juce::MemoryBlock& data);

/** The largest state file read. A real one is a few kB; the processor reads documents up to 1 MiB. */
constexpr size_t maxStateFileBytes = 1 << 20;

/** Reads at most maxStateFileBytes + 1 bytes of the file, then readStateFile. The error names the file. */
ReadResult loadStateFile (const juce::File& file);

/** Reads a state file (see readStateFile) and loads it into the processor. Returns an empty string, or a
    one-line reason naming the file; the processor is untouched then. */
juce::String applyStateFile (juce::AudioProcessor& processor, const juce::File& file);

/** Writes the processor's current settings as a .vstpreset file through an AtomicFile (TemporaryFiles.h): a
    failure leaves the file that was there as it was. Returns an empty string, or a one-line reason. */
juce::String saveStateFile (juce::AudioProcessor& processor, const juce::File& file);
} // namespace vivoravi::statefile
