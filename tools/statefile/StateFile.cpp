#include "StateFile.h"
#include "PluginProcessor.h"
#include "StateFormat.h"
#include "render/TemporaryFiles.h"

namespace vivoravi::statefile
{
namespace
{
// The name of the framework's VST3 wrapper's private-data section, which closes every component state.
constexpr const char* privateDataMagic = "JUCEPrivateData";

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
    return vivoravi::state::problemWithSavedState (block.getData(), block.getSize()).isEmpty();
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
        else
        {
            const auto state = pluginStateFromComponentState (toBlock (contents->componentState));
            if (const auto problem = vivoravi::state::problemWithSavedState (state.getData(), state.getSize()); problem.isEmpty())
                result.pluginState = state;
            else
                result.error = "is a VST3 preset whose state " + problem;
        }
        return result;
    }

    if (data.getSize() >= 4 && juce::ByteOrder::littleEndianInt (data.getData()) == vivoravi::state::format::magicNumber)
    {
        const auto state = pluginStateFromComponentState (data);
        if (const auto problem = vivoravi::state::problemWithSavedState (state.getData(), state.getSize()); problem.isEmpty())
            result.pluginState = state;
        else
            result.error = "is a saved state that " + problem;
        return result;
    }

    result.error = "is neither a saved state of this plug-in nor a VST3 preset";
    return result;
}

ReadResult loadStateFile (const juce::File& file)
{
    ReadResult result;
    std::vector<unsigned char> content;
    if (const auto error = files::readFile (file.getFullPathName().toStdString(), maxStateFileBytes, content); ! error.empty())
        result.error = error;
    else
        result = readStateFile (juce::MemoryBlock (content.data(), content.size()));
    if (! result.ok())
        result.error = "state file " + file.getFullPathName() + " " + result.error;
    return result;
}

juce::String applyStateFile (juce::AudioProcessor& processor, const juce::File& file)
{
    const auto read = loadStateFile (file);
    if (! read.ok())
        return read.error;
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
    return files::writeFile (file.getFullPathName().toStdString(), preset.getData(), preset.getSize());
}
} // namespace vivoravi::statefile
