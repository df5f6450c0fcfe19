// Build-time generator of the factory presets as host preset files, from the one preset table:
//   vivoravi-make-presets OUTDIR
// writes OUTDIR/vst3/<name>.vstpreset (one per preset, named exactly as the editor names it) and the LV2 preset
// bundle OUTDIR/lv2/talvex-vivoravi-presets.lv2/ (manifest.ttl and one document per preset).
// Each VST3 preset's state is what the processor itself saves after the preset has been applied the way the
// editor applies it, with both A/B slots holding the preset. Each LV2 preset holds the same writes as control
// port values (pset:Preset with lv2:port), which every LV2 host applies; like the editor's presets, it leaves
// "bypass" alone. LV2 presets are labelled in the form hosts show unchanged (lv2::presetLabel: "Warm and Wide").

#include "FactoryPresets.h"
#include "Lv2Description.h"
#include "PluginProcessor.h"
#include "StateFile.h"
#include "render/TemporaryFiles.h"

#include <cstdio>

namespace
{
[[noreturn]] void fail (const juce::String& message)
{
    std::fprintf (stderr, "vivoravi-make-presets: %s\n", message.toRawUTF8());
    std::exit (1);
}

/** "Mastering  -  Balanced" -> "mastering-balanced" */
juce::String slugFor (const juce::String& name)
{
    juce::String slug;
    for (auto c : name.toLowerCase())
        slug << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("-"));
    while (slug.contains ("--"))
        slug = slug.replace ("--", "-");
    return slug.trimCharactersAtStart ("-").trimCharactersAtEnd ("-");
}

juce::MemoryBlock stateForPreset (int preset)
{
    KarvoSonicAudioProcessor processor;
    for (const auto& write : vivoravi::presets::writesFor (preset))
    {
        auto* param = processor.parameters.getParameter (write.id);
        if (param == nullptr)
            fail (juce::String ("the preset table names an unknown parameter: ") + write.id);
        param->setValueNotifyingHost (param->convertTo0to1 (write.value));
    }
    processor.captureABSnapshot (0);
    processor.captureABSnapshot (1);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** An LV2 preset document: the preset's writes as values of the control ports named by the parameter IDs. */
juce::String lv2PresetTurtle (const juce::String& pluginUri, const juce::String& presetUri, const juce::String& label,
                              int preset)
{
    const auto quoted = label.replace ("\\", "\\\\").replace ("\"", "\\\"");
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "\n"
        << "<" << presetUri << ">\n"
        << "\ta pset:Preset ;\n"
        << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
        << "\trdfs:label \"" << quoted << "\" ;\n"
        << "\tlv2:port";
    const auto writes = vivoravi::presets::writesFor (preset);
    for (size_t i = 0; i < writes.size(); ++i)
        ttl << (i == 0 ? " [\n" : " , [\n") << "\t\tlv2:symbol \"" << writes[i].id << "\" ;\n"
            << "\t\tpset:value " << vivoravi::lv2::turtleNumber (writes[i].value) << "\n\t]";
    return ttl << " .\n";
}

juce::Array<juce::File> written;

void writeFile (const juce::File& file, const void* data, size_t size)
{
    if (! file.getParentDirectory().createDirectory())
        fail ("cannot create " + file.getParentDirectory().getFullPathName());
    if (const auto error = vivoravi::files::writeFile (file.getFullPathName().toStdString(), data, size); ! error.empty())
        fail (error);
    written.add (file);
}

void writeText (const juce::File& file, const juce::String& text)
{
    writeFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    if (argc != 2)
        fail ("usage: vivoravi-make-presets OUTDIR");

    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto vst3Dir = outDir.getChildFile ("vst3");
    const auto lv2Bundle = outDir.getChildFile ("lv2").getChildFile ("talvex-vivoravi-presets.lv2");

    const juce::String pluginUri (VIVORAVI_LV2_URI);
    juce::String manifest;
    manifest << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n";

    for (int preset = 1; preset <= vivoravi::presets::numFactoryPresets; ++preset)
    {
        const juce::String name (vivoravi::presets::names[(size_t) preset - 1]);
        const auto state = stateForPreset (preset);

        const auto vstPreset = vivoravi::statefile::toVstPreset (state);
        if (vstPreset.isEmpty())
            fail ("the VST3 preset writer failed for " + name);
        writeFile (vst3Dir.getChildFile (name + ".vstpreset"), vstPreset.getData(), vstPreset.getSize());

        const auto slug = slugFor (name);
        const auto presetUri = pluginUri + "/presets/" + slug;
        const auto label = juce::String::fromUTF8 (vivoravi::lv2::presetLabel (name.toStdString()).c_str());
        writeText (lv2Bundle.getChildFile (slug + ".ttl"), lv2PresetTurtle (pluginUri, presetUri, label, preset));
        manifest << "\n<" << presetUri << ">\n"
                 << "\ta pset:Preset ;\n"
                 << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                 << "\trdfs:label \"" << label << "\" ;\n"
                 << "\trdfs:seeAlso <" << slug << ".ttl> .\n";
    }
    writeText (lv2Bundle.getChildFile ("manifest.ttl"), manifest);

    // Only once every file is in place: files of presets that are no longer in the table go.
    for (const auto& folder : { vst3Dir, lv2Bundle })
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
            if (! written.contains (file) && ! file.deleteFile())
                fail ("cannot remove the old preset file " + file.getFullPathName());
    return 0;
}
