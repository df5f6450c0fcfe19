// Loads an installed plug-in through the framework's hosting layer and runs audio through it, as a host would;
// used by the package test on the unpacked package.
//   vivoravi_host_probe vst3 BUNDLE [PRESET.vstpreset] [--state]
//   vivoravi_host_probe lv2 URI [--state]  (searched for on LV2_PATH)
// Prints one line and exits with 0 when the plug-in loads, reports its parameters, processes finite,
// non-silent audio, (when given) takes the preset file and (with --state) restores a saved state after every
// parameter was moved; otherwise prints the fault and exits with 1.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
int failWith (const juce::String& message)
{
    std::fprintf (stderr, "vivoravi_host_probe: %s\n", message.toRawUTF8());
    return 1;
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& id, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, id);
    if (types.size() != 1)
    {
        error = "found " + juce::String (types.size()) + " plug-ins for " + id;
        return {};
    }
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

bool processes (juce::AudioPluginInstance& instance, juce::String& error)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    instance.setBusesLayout (layout);
    instance.setRateAndBufferSizeDetails (48000.0, 512);
    instance.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    double energy = 0.0;
    for (int b = 0; b < 40; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, 0.4f * (float) std::sin (0.05 * (b * 512 + i) * (ch + 1)));
        instance.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float v = block.getSample (ch, i);
                if (! std::isfinite (v))
                {
                    error = "non-finite output";
                    return false;
                }
                energy += (double) v * v;
            }
    }
    instance.releaseResources();
    if (energy <= 0.0)
        error = "silent output";
    return energy > 0.0;
}
// Saves the state, moves every parameter, restores the state and requires every parameter back where it was.
bool restoresState (juce::AudioPluginInstance& instance, juce::String& error)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    const auto& parameters = instance.getParameters();
    std::vector<float> before;
    for (auto* p : parameters)
        before.push_back (p->getValue());
    int moved = 0;
    for (size_t i = 0; i < before.size(); ++i)
    {
        parameters[(int) i]->setValueNotifyingHost (before[i] < 0.5f ? 0.9f : 0.1f);
        moved += std::abs (parameters[(int) i]->getValue() - before[i]) > 1.0e-3f;
    }
    if (saved.isEmpty() || moved == 0)
    {
        error = saved.isEmpty() ? "the plug-in saved an empty state" : "no parameter could be moved";
        return false;
    }
    instance.setStateInformation (saved.getData(), (int) saved.getSize());
    for (size_t i = 0; i < before.size(); ++i)
        if (std::abs (parameters[(int) i]->getValue() - before[i]) > 1.0e-4f)
        {
            error = "the state did not restore " + parameters[(int) i]->getName (64) + ": "
                    + juce::String (parameters[(int) i]->getValue()) + " instead of " + juce::String (before[i]);
            return false;
        }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const bool checkState = argc > 3 && juce::String (argv[argc - 1]) == "--state";
    if (checkState)
        --argc;
    const juce::String kind (argc > 1 ? argv[1] : ""), target (argc > 2 ? argv[2] : "");
    if (! ((kind == "vst3" && (argc == 3 || argc == 4)) || (kind == "lv2" && argc == 3)))
        return failWith ("usage: vivoravi_host_probe vst3 BUNDLE [PRESET.vstpreset] [--state] | lv2 URI [--state]");

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioPluginFormat> format;
    if (kind == "vst3")
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        instance = load (*format, target, error);
    }
#if JUCE_PLUGINHOST_LV2
    else
    {
        auto lv2 = std::make_unique<juce::LV2PluginFormat>();
        const auto* path = std::getenv ("LV2_PATH");
        if (path == nullptr)
            return failWith ("LV2_PATH is not set");
        lv2->searchPathsForPlugins (juce::FileSearchPath (juce::String (path).replaceCharacter (':', ';')), true, false);
        format = std::move (lv2);
        instance = load (*format, target, error);
    }
#else
    else
        return failWith ("this build hosts VST3 only");
#endif
    if (instance == nullptr)
        return failWith ("cannot load " + target + ": " + error);
    if (instance->getName() != "TALVEX VIVORAVI" || instance->getParameters().size() < 21)
        return failWith ("unexpected plug-in " + instance->getName() + " with " + juce::String (instance->getParameters().size())
                         + " parameters");

    juce::String presetNote;
    if (argc == 4)
    {
        juce::MemoryBlock preset;
        if (! juce::File (argv[3]).loadFileAsData (preset))
            return failWith ("cannot read " + juce::String (argv[3]));
        struct Visitor : juce::ExtensionsVisitor
        {
            const juce::MemoryBlock* data = nullptr;
            bool loaded = false;
            void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (*data); }
        } visitor;
        visitor.data = &preset;
        instance->getExtensions (visitor);
        if (! visitor.loaded)
            return failWith ("the plug-in refused the preset " + juce::String (argv[3]));
        presetNote = ", took the preset " + juce::File (argv[3]).getFileName();
    }

    if (! processes (*instance, error))
        return failWith (error);
    if (checkState && ! restoresState (*instance, error))
        return failWith (error);
    std::printf ("%s: loaded %s (%d parameters), processed audio%s%s\n", kind.toRawUTF8(), target.toRawUTF8(),
                 instance->getParameters().size(), presetNote.toRawUTF8(),
                 checkState ? ", restored its saved state" : "");
    return 0;
}
