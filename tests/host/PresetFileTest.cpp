// The generated factory-preset files, loaded into the built plug-in through the framework's hosting layers as a
// host's preset browser loads them: each gives exactly the preset's values for all 21 parameters.

#include "HostSupport.h"
#include "../../lv2/Lv2Description.h"
#include "../../processor/FactoryPresets.h"
#include "ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using namespace vivoravi::host;
namespace presets = vivoravi::presets;

namespace
{
const juce::File presetDir (VIVORAVI_PRESET_DIR);

juce::File vstPresetFile (int preset)
{
    return presetDir.getChildFile ("vst3").getChildFile (juce::String (presets::names[(size_t) preset - 1]) + ".vstpreset");
}

/** The real values a preset leaves in all 21 parameters: its writes, and bypass off. */
std::map<juce::String, float> expectedValues (int preset)
{
    std::map<juce::String, float> values { { "bypass", 0.0f } };
    for (const auto& write : presets::writesFor (preset))
        values[write.id] = write.value;
    return values;
}

/** Checks that a saved document holds a preset's values for all 21 parameters. The plug-in snaps a value to
    its parameter's step in float arithmetic (0.54 becomes 54 x 0.01f, one float step below 0.54f), so a value
    may differ from the table by that rounding, never by a step. */
void expectPresetValues (const juce::String& document, int preset)
{
    const auto xml = juce::parseXML (document);
    ASSERT_NE (xml, nullptr) << document;
    const auto expected = expectedValues (preset);
    ASSERT_EQ (expected.size(), 21u);
    int seen = 0;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        const auto it = expected.find (id);
        ASSERT_NE (it, expected.end()) << id;
        const auto value = (float) param->getDoubleAttribute ("value");
        EXPECT_NEAR (value, it->second, 1.0e-6f * std::max (1.0f, std::abs (it->second))) << id;
        ++seen;
    }
    EXPECT_EQ (seen, 21);
}

/** Moves every parameter away from the presets, bypass on, so that a load has to set each one. */
void scramble (juce::AudioPluginInstance& instance)
{
    for (auto* p : instance.getParameters())
        p->setValueNotifyingHost (0.77f);
    if (auto* bypass = instance.getBypassParameter())
        bypass->setValueNotifyingHost (1.0f);
    pumpMessages (20);
}

/** The component state inside the VST3 host layer's saved block (its "IComponent" element). */
juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block, state;
    instance.getStateInformation (block);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            state.fromBase64Encoding (component->getAllSubText().trim());
    return state;
}

/** The document of the LV2 preset bundle whose preset carries the label. */
juce::String presetDocument (const juce::String& label)
{
    for (const auto& file : juce::File (VIVORAVI_LV2_PRESET_BUNDLE).findChildFiles (juce::File::findFiles, false, "*.ttl"))
        if (file.getFileName() != "manifest.ttl" && file.loadFileAsString().contains ("rdfs:label \"" + label + "\""))
            return file.loadFileAsString();
    return {};
}

} // namespace

TEST (PresetFilesVST3, EachPresetLoadsItsExactValuesThroughTheHostsPresetCall)
{
    for (int preset = 1; preset <= presets::numFactoryPresets; ++preset)
    {
        SCOPED_TRACE (presets::names[(size_t) preset - 1]);
        const auto file = vstPresetFile (preset);
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();

        auto instance = loadVST3();
        ASSERT_NE (instance, nullptr);
        scramble (*instance);

        // The host layer's preset call checks the file's class ID against the loaded component's.
        struct Visitor : juce::ExtensionsVisitor
        {
            const juce::MemoryBlock* data = nullptr;
            bool called = false, loaded = false;
            void visitVST3Client (const VST3Client& client) override
            {
                called = true;
                loaded = client.setPreset (*data);
            }
        } visitor;
        visitor.data = &data;
        instance->getExtensions (visitor);
        ASSERT_TRUE (visitor.called);
        ASSERT_TRUE (visitor.loaded);
        pumpMessages (20);

        const auto componentState = componentStateOf (*instance);
        ASSERT_FALSE (componentState.isEmpty());
        expectPresetValues (documentIn (componentState), preset);
        EXPECT_EQ (instance->getBypassParameter()->getValue(), 0.0f);

        // The file holds, byte for byte, the component state the plug-in's wrapper writes for these settings, so
        // every value loaded is exactly the file's.
        const auto* fileBytes = static_cast<const char*> (data.getData());
        const auto* stateBytes = static_cast<const char*> (componentState.getData());
        EXPECT_NE (std::search (fileBytes, fileBytes + data.getSize(), stateBytes, stateBytes + componentState.getSize()),
                   fileBytes + data.getSize());
    }
}

TEST (PresetFilesLV2, EachPresetSetsItsPortValuesThroughTheHostLayer)
{
    for (int preset = 1; preset <= presets::numFactoryPresets; ++preset)
    {
        const juce::String name (vivoravi::lv2::presetLabel (presets::names[(size_t) preset - 1]));
        SCOPED_TRACE (name);
        auto instance = loadLV2();
        ASSERT_NE (instance, nullptr);
        scramble (*instance);

        // The host layer restores a saved state through lilv, which sets the control ports it lists; a preset
        // document is such a state, with the preset's values on the ports named by the parameter IDs. (This host
        // layer first returns every port to its default, Bypass included; that a preset itself leaves Bypass alone
        // is checked through lilv in tests/lv2.)
        const auto turtle = presetDocument (name);
        ASSERT_TRUE (turtle.isNotEmpty()) << "no preset document labelled " << name;
        instance->setStateInformation (turtle.toRawUTF8(), (int) turtle.getNumBytesAsUTF8());
        pumpMessages (20);

        for (const auto& write : presets::writesFor (preset))
        {
            const auto index = vivoravi::params::indexOf (write.id);
            auto* param = findByName (*instance, vivoravi::params::table[(size_t) index].name.data());
            ASSERT_NE (param, nullptr) << write.id;
            EXPECT_FLOAT_EQ (param->getCurrentValueAsText().getFloatValue(), write.value) << write.id;
        }
    }
}

// lilv, as hosts use it, lists the four presets for the plug-in's URI with their LV2 labels.
TEST (PresetFilesLV2, LilvListsThePresetsOfThePlugin)
{
    if (! juce::File ("/usr/bin/lv2info").existsAsFile())
        GTEST_SKIP() << "lv2info (Debian package lilv-utils) is not installed";

    const auto lv2Path = juce::File (VIVORAVI_LV2_BUNDLE).getParentDirectory().getFullPathName() + ":"
                         + juce::File (VIVORAVI_LV2_PRESET_BUNDLE).getParentDirectory().getFullPathName();
    const auto command = "LV2_PATH='" + lv2Path + "' /usr/bin/lv2info '" + juce::String (VIVORAVI_LV2_URI) + "' 2>&1";
    juce::String output;
    if (auto* pipe = popen (command.toRawUTF8(), "r"))
    {
        char buffer[4096];
        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
            output += juce::String::fromUTF8 (buffer, (int) n);
        EXPECT_EQ (pclose (pipe), 0) << output;
    }
    // lv2info prints one indented label per line under "Presets:", up to an empty line.
    const auto section = output.fromFirstOccurrenceOf ("Presets:", false, false).upToFirstOccurrenceOf ("\n\n", false, false);
    juce::StringArray labels;
    for (const auto& line : juce::StringArray::fromLines (section))
        labels.add (line.trimStart());
    for (const auto* name : presets::names)
    {
        const juce::String label (vivoravi::lv2::presetLabel (name));
        EXPECT_TRUE (labels.contains (label)) << label << "\n" << output;
    }
}
