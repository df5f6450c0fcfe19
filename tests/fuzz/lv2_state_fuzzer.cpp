// libFuzzer target for the LV2 client's state restore: each input is handed to one real instance of the client
// through its state interface (see Lv2StateRestoreCheck.h for the input layout and what is checked). The client's
// source is linked in and its entry point called directly, as a host calls the loaded module.
//
// VIVORAVI_FUZZ_WRITE_SEEDS=<dir> writes seed inputs (a saved state, and texts around its form) into <dir> and exits.

#include "Lv2StateRestoreCheck.h"

#include "PluginProcessor.h"

#include <cstdio>
#include <cstdlib>

extern "C" const LV2_Descriptor* lv2_descriptor (std::uint32_t index);

namespace
{
vivoravi::test::Lv2StateRestoreCheck& check()
{
    static auto* c = new vivoravi::test::Lv2StateRestoreCheck (*lv2_descriptor (0), "/nonexistent/");
    return *c;
}

void writeSeeds (const juce::File& dir)
{
    dir.createDirectory();
    auto write = [&dir] (const char* name, const std::string& text) {
        juce::MemoryBlock block;
        block.append ("\0", 1); // handed over as a terminated string
        block.append (text.data(), text.size());
        dir.getChildFile (name).replaceWithData (block.getData(), block.getSize());
    };
    KarvoSonicAudioProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto text = state.toBase64Encoding().toStdString();
    write ("seed-saved", text);
    write ("seed-negative", "-1.AAAA");
    write ("seed-huge", "4294967295.AAAA");
    write ("seed-short", text.substr (0, text.size() / 2));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (auto* dir = std::getenv ("VIVORAVI_FUZZ_WRITE_SEEDS"))
    {
        writeSeeds (juce::File (juce::String (dir)));
        std::exit (0);
    }
    if (! check().ready())
    {
        std::fprintf (stderr, "the LV2 client did not instantiate\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto fault = check().run (data, size);
    if (! fault.empty())
    {
        std::fprintf (stderr, "LV2 state fault: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
