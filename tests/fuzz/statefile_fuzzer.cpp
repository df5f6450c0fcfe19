// libFuzzer target for the renderer's state-file reader (--state): a .vstpreset or a saved block as a host
// stores it. Every input must be refused with a one-line reason, or accepted as a block that the processor
// then holds exactly as written (see checkAcceptedStateAppliesAsWritten in StateTestSupport.h).
//
// VIVORAVI_FUZZ_WRITE_SEEDS=<dir> writes the seed files (valid presets and blocks) into <dir> and exits.

#include "StateFile.h"
#include "StateTestSupport.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void writeSeeds (const juce::File& dir)
{
    using namespace vivoravi::test;
    namespace statefile = vivoravi::statefile;
    dir.createDirectory();
    auto write = [&dir] (const char* name, const juce::MemoryBlock& block) {
        if (! dir.getChildFile (name).replaceWithData (block.getData(), block.getSize()))
            std::abort();
    };
    KarvoSonicAudioProcessor fresh;
    const auto baseline = makeBaselineState();
    write ("seed-default.vstpreset", statefile::toVstPreset (saveState (fresh)));
    write ("seed-baseline.vstpreset", statefile::toVstPreset (baseline));
    write ("seed-baseline-block", baseline);
    write ("seed-baseline-component-state", statefile::vst3ComponentState (baseline));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (auto* dir = std::getenv ("VIVORAVI_FUZZ_WRITE_SEEDS"))
    {
        writeSeeds (juce::File (juce::String (dir)));
        std::exit (0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* processor = new KarvoSonicAudioProcessor(); // kept for the whole run: every accepted load replaces all
    const auto read = vivoravi::statefile::readStateFile (juce::MemoryBlock (data, size));
    juce::String fault;
    if (! read.ok())
    {
        if (read.error.containsAnyOf ("\r\n") || ! read.pluginState.isEmpty())
            fault = "a refusal that is not one line, or that hands a block on: " + read.error;
    }
    else
    {
        fault = vivoravi::test::checkAcceptedStateAppliesAsWritten (*processor, read.pluginState);
    }
    if (fault.isNotEmpty())
    {
        std::fprintf (stderr, "state file fault: %s\n", fault.toRawUTF8());
        std::abort();
    }
    return 0;
}
