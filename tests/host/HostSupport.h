#pragma once

// Loading the built bundles through the framework's hosting layers, shared by the host tests.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace vivoravi::host
{
/** The framework's LV2 layer loads every bundle in ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2 as it is made, and
    lilv keeps the first bundle it finds for a URI, so a copy in ~/.lv2 (the main job installs one there) would be
    loaded in place of the built bundle. The host tests run with HOME set to an empty folder of their own. */
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char folder[] = "/tmp/vivoravi-host-home-XXXXXX";
        ASSERT_NE (mkdtemp (folder), nullptr);
        home = juce::File (folder);
        setenv ("HOME", folder, 1);
        init = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        init.reset();
        home.deleteRecursively();
    }

private:
    juce::File home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};

inline ::testing::Environment* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());

struct ExpectedParam
{
    const char* name;
    const char* defaultText;
    float defaultValue;
};

// Host order, default texts and default real values.
inline const ExpectedParam expectedParams[] = {
    { "Input", "0.00", 0 }, { "Harmonics Drive", "0.00", 0 }, { "Bass Sound", "0.00", 0 }, { "Bass Comp", "8.00", 8 },
    { "Mid-Hi Tune", "0.54", 0.54f }, { "Process", "20.00", 20 }, { "Focus Mid", "0.00", 0 },
    { "LC-EQ Frequency", "9500", 9500 }, { "Intensity", "10.00", 10 }, { "Harmonics Mode", "Odd", 0 },
    { "Harmonics Amount", "0.00", 0 }, { "Stereo Expander", "12.00", 12 }, { "Mono Bass Frequency", "100", 100 },
    { "Mono Maker", "Off", 0 }, { "Mono Maker Solo", "Off", 0 }, { "Output Gain", "0.00", 0 },
    { "Dry / Wet", "100.00", 100 }, { "Output Drive", "0.00", 0 }, { "Soft Ceiling", "0.0", 0 },
    { "High Quality 4x", "Off", 0 }, { "Bypass", "Off", 0 },
};

inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

inline juce::File vst3Bundle()
{
    // The binary sits in <bundle>/Contents/<arch>/
    return juce::File (VIVORAVI_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

inline std::unique_ptr<juce::AudioPluginInstance> loadFrom (juce::AudioPluginFormat& format, const juce::String& id)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, id);
    if (types.size() != 1)
        return {};
    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

inline std::unique_ptr<juce::AudioPluginInstance> loadVST3()
{
    juce::VST3PluginFormat format;
    return loadFrom (format, vst3Bundle().getFullPathName());
}

/** The plug-in binaries' file name. Allocation counting in host tests is limited to our own functions in that
    library (the processor and the engine units): the framework's VST3 host layer and the packaged framework's
    VST3 wrapper both allocate in their audio callbacks by themselves (a per-bus copy of a channel mapping). */
constexpr const char* pluginLibraryName = "TALVEX VIVORAVI.so";

/** Whether the process has mapped a shared object from inside this folder: a plug-in found by its URI may come
    from any bundle the LV2 layer has read. */
inline bool runsCodeFrom (const juce::File& folder)
{
    std::ifstream maps ("/proc/self/maps");
    const auto prefix = folder.getFullPathName().toStdString() + "/";
    for (std::string line; std::getline (maps, line);)
        if (line.find (prefix) != std::string::npos)
            return true;
    return false;
}

inline std::unique_ptr<juce::AudioPluginInstance> loadLV2()
{
    const juce::File bundle (VIVORAVI_LV2_BUNDLE);
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true, false);
    auto instance = loadFrom (format, VIVORAVI_LV2_URI);
    if (instance != nullptr && ! runsCodeFrom (bundle))
    {
        ADD_FAILURE() << "the LV2 layer loaded a copy of the plug-in from outside " << bundle.getFullPathName();
        return {};
    }
    return instance;
}

inline juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

inline void setByName (juce::AudioPluginInstance& instance, const juce::String& name, float normalised)
{
    auto* p = findByName (instance, name);
    ASSERT_NE (p, nullptr) << name;
    p->setValueNotifyingHost (normalised);
}

/** The processor's own XML document inside a block saved through the host layer (which wraps the plug-in's
    block in its own XML, base64-encoded). */
inline juce::String documentIn (const juce::MemoryBlock& block)
{
    // Binary blocks hold length fields with zero bytes: search the bytes, not a string made of them.
    auto find = [] (const juce::MemoryBlock& bytes) {
        const auto* begin = static_cast<const char*> (bytes.getData());
        const auto* end = begin + bytes.getSize();
        const std::string open = "<ParametersMk3", close = "</ParametersMk3>";
        const auto* start = std::search (begin, end, open.begin(), open.end());
        const auto* stop = std::search (start, end, close.begin(), close.end());
        return start != end && stop != end ? juce::String::fromUTF8 (start, (int) (stop - start) + (int) close.size())
                                            : juce::String();
    };

    const auto direct = find (block);
    if (direct.isNotEmpty())
        return direct;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        for (auto* child : xml->getChildIterator())
        {
            juce::MemoryBlock decoded;
            if (decoded.fromBase64Encoding (child->getAllSubText().trim()))
            {
                const auto found = find (decoded);
                if (found.isNotEmpty())
                    return found;
            }
        }
    return {};
}

/** Prepares a stereo instance; pumps the message loop so that asynchronous latency reports arrive. */
inline void prepare (juce::AudioPluginInstance& instance, double rate, int block)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    instance.setBusesLayout (layout);
    instance.setRateAndBufferSizeDetails (rate, block);
    instance.prepareToPlay (rate, block);
    pumpMessages (10);
}
} // namespace vivoravi::host
