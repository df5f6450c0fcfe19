#include "StateFile.h"

namespace vivoravi::statefile
{
namespace
{
// The name of the framework's VST3 wrapper's private-data section, which closes every component state.
constexpr const char* privateDataMagic = "JUCEPrivateData";
constexpr const char* documentTag = "ParametersMk3";
constexpr juce::uint32 xmlBlockMagic = 0x21324356;

vstpreset::Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return vstpreset::Bytes (data, data + block.getSize());
}

juce::MemoryBlock toBlock (const vstpreset::Bytes& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}
} // namespace

vstpreset::ClassId vst3ComponentClassId()
{
    // The wrapper's DECLARE_CLASS_IID (JuceVST3Component, 0xABCDEF01, 0x9182FAEB, manufacturer, plug-in code).
    return vstpreset::classIdFromWords (0xABCDEF01, 0x9182FAEB, (std::uint32_t) JucePlugin_ManufacturerCode,
                                        (std::uint32_t) JucePlugin_PluginCode);
}

juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& pluginState)
{
    // The wrapper appends: a zero int64, its private data (nothing, since the processor has its own bypass
    // parameter), the private data's size as an int64, then the magic text without a terminator.
    juce::MemoryOutputStream out;
    out.write (pluginState.getData(), pluginState.getSize());
    out.writeInt64 (0);
    out.writeInt64 (0);
    out << privateDataMagic;
    return out.getMemoryBlock();
}

juce::MemoryBlock pluginStateFromComponentState (const juce::MemoryBlock& componentState)
{
    const auto magicSize = std::strlen (privateDataMagic);
    const auto size = componentState.getSize();
    const auto* bytes = static_cast<const char*> (componentState.getData());
    if (size < magicSize + 2 * sizeof (juce::int64) || std::memcmp (bytes + size - magicSize, privateDataMagic, magicSize) != 0)
        return componentState;

    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, bytes + size - magicSize - sizeof (juce::uint64), sizeof (privateSize));
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
    const auto framing = magicSize + 2 * sizeof (juce::int64);
    if (privateSize > size - framing)
        return componentState;
    return juce::MemoryBlock (bytes, size - framing - (size_t) privateSize);
}

juce::MemoryBlock toVstPreset (const juce::MemoryBlock& pluginState)
{
    return toBlock (vstpreset::write (vst3ComponentClassId(), toBytes (vst3ComponentState (pluginState))));
}

bool isPluginState (const juce::MemoryBlock& block)
{
    // The processor accepts a shorter text than the length field announces; a file is only taken whole:
    // magic, length, the text and its terminating zero byte.
    if (block.getSize() <= 9)
        return false;
    const auto* bytes = static_cast<const char*> (block.getData());
    if (juce::ByteOrder::littleEndianInt (bytes) != xmlBlockMagic)
        return false;
    const auto length = (juce::int64) (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0 || length > (juce::int64) block.getSize() - 9)
        return false;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr && xml->hasTagName (documentTag);
}

ReadResult readStateFile (const juce::MemoryBlock& data)
{
    ReadResult result;
    const auto bytes = toBytes (data);

    if (data.isEmpty())
    {
        result.error = "is empty";
        return result;
    }

    if (vstpreset::hasPresetHeader (bytes))
    {
        const auto contents = vstpreset::read (bytes);
        if (! contents)
            result.error = "is a damaged or truncated VST3 preset";
        else if (contents->classId != vst3ComponentClassId())
            result.error = "is a VST3 preset of another plug-in";
        else if (const auto state = pluginStateFromComponentState (toBlock (contents->componentState)); isPluginState (state))
            result.pluginState = state;
        else
            result.error = "is a VST3 preset whose state is damaged or truncated";
        return result;
    }

    if (data.getSize() >= 4 && juce::ByteOrder::littleEndianInt (data.getData()) == xmlBlockMagic)
    {
        const auto state = pluginStateFromComponentState (data);
        if (isPluginState (state))
            result.pluginState = state;
        else if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
                 xml != nullptr && ! xml->hasTagName (documentTag))
            result.error = "holds the state of another plug-in (<" + xml->getTagName() + ">)";
        else
            result.error = "is a damaged or truncated saved state";
        return result;
    }

    result.error = "is neither a saved state of this plug-in nor a VST3 preset";
    return result;
}
juce::String applyStateFile (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return "cannot read state file " + file.getFullPathName();
    const auto read = readStateFile (data);
    if (! read.ok())
        return "state file " + file.getFullPathName() + " " + read.error;
    processor.setStateInformation (read.pluginState.getData(), (int) read.pluginState.getSize());
    return {};
}

juce::String saveStateFile (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto preset = toVstPreset (state);
    if (preset.isEmpty())
        return "cannot encode the settings as a VST3 preset";

    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    if (! temporary.getFile().replaceWithData (preset.getData(), preset.getSize()) || ! temporary.overwriteTargetFileWithTemporary())
        return "cannot write state file " + file.getFullPathName();
    return {};
}
} // namespace vivoravi::statefile
