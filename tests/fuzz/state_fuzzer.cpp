// libFuzzer target for setStateInformation: every input must leave the processor either exactly as it
// was or holding a well-formed state that saves and loads back unchanged (see StateTestSupport.h).
//
// VIVORAVI_FUZZ_WRITE_SEEDS=<dir> writes the seed blocks (valid saved states) into <dir> and exits.

#include "StateTestSupport.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void writeSeeds (const juce::File& dir)
{
    using namespace vivoravi::test;
    dir.createDirectory();
    auto write = [&dir] (const char* name, const juce::MemoryBlock& block) { dir.getChildFile (name).replaceWithData (block.getData(), block.getSize()); };

    KarvoSonicAudioProcessor fresh;
    write ("seed-default", saveState (fresh));
    write ("seed-baseline", makeBaselineState());

    auto edited = [] (const std::function<void (juce::XmlElement&)>& edit) {
        KarvoSonicAudioProcessor p;
        auto xml = juce::parseXML (textOfBlock (saveState (p)));
        edit (*xml);
        return blockFromText (xml->toString (juce::XmlElement::TextFormat().singleLine()));
    };
    write ("seed-no-ab", edited ([] (juce::XmlElement& r) { r.deleteAllChildElementsWithTagName ("KARVO_AB"); }));
    write ("seed-markup", blockFromText (textOfBlock (saveState (fresh))
                                             .replace ("<ParametersMk3 ", "<!-- c --><ParametersMk3 n=\"&#x41;&amp;&lt;\" ")
                                             .replace ("</ParametersMk3>", "<X><![CDATA[ x ]]><!-- d -->y</X></ParametersMk3>")));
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
    using namespace vivoravi::test;
    static auto* processor = new KarvoSonicAudioProcessor();   // both kept for the whole run
    static auto* second = new KarvoSonicAudioProcessor();
    static const auto baseline = makeBaselineState();

    static bool changed = true;

    if (changed)   // back to the same starting point for every input
        loadState (*processor, baseline);
    const auto fault = checkLoadTakesWholeStateOrNothing (*processor, data, size, &changed, second);
    if (fault.isNotEmpty())
    {
        std::fprintf (stderr, "state fault: %s\n", fault.toRawUTF8());
        std::abort();
    }
    return 0;
}
