// Cost of saving and loading state, including the largest blocks: a 50 MB block of each kind a damaged
// or hostile project could hold, and the largest document that is still accepted.
#include <benchmark/benchmark.h>

#include "../tests/StateTestSupport.h"

#include <vector>

namespace
{
using namespace vivoravi::test;

std::vector<char> fiftyMegabytes (const std::string& text, char fill)
{
    // 50u << 20 is 52,428,800 bytes; the header's second word is that size less 9 (the 8 header
    // bytes and the final zero), 52,428,791, written little-endian by swapIfBigEndian.
    std::vector<char> data (50u << 20, fill);
    const juce::uint32 header[2] = { juce::ByteOrder::swapIfBigEndian (0x21324356u),
                                     juce::ByteOrder::swapIfBigEndian ((juce::uint32) data.size() - 9) };
    std::memcpy (data.data(), header, 8);
    // The text follows the header at byte 8 and the rest stays fill; callers keep the text short
    // enough not to reach the last byte, which is always zero.
    std::memcpy (data.data() + 8, text.data(), text.size());
    data.back() = 0;
    return data;
}

void loadRepeatedly (benchmark::State& state, const void* data, size_t size)
{
    KarvoSonicAudioProcessor p;
    // The same processor loads the block every iteration; counting bytes processed turns the
    // report into a load rate.
    for (auto _ : state)
        p.setStateInformation (data, (int) size);
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) size);
}

void BM_SaveState (benchmark::State& state)
{
    KarvoSonicAudioProcessor p;
    for (auto _ : state)
        benchmark::DoNotOptimize (saveState (p));
}
BENCHMARK (BM_SaveState);

void BM_LoadTypicalState (benchmark::State& state)
{
    const auto block = makeBaselineState();
    loadRepeatedly (state, block.getData(), block.getSize());
}
BENCHMARK (BM_LoadTypicalState);

void BM_Load50MBText (benchmark::State& state)
{
    const auto data = fiftyMegabytes ("", 'a');
    loadRepeatedly (state, data.data(), data.size());
}
BENCHMARK (BM_Load50MBText)->Unit (benchmark::kMillisecond);

void BM_Load50MBNested (benchmark::State& state)
{
    std::string nested;
    // Each "<a>" is 3 bytes, so the loop stops at 52,428,786 bytes; with the 8-byte header the
    // text ends at byte 52,428,794, before the final zero at 52,428,799.
    while (nested.size() < (50u << 20) - 16)
        nested += "<a>";
    const auto data = fiftyMegabytes (nested, ' ');
    loadRepeatedly (state, data.data(), data.size());
}
BENCHMARK (BM_Load50MBNested)->Unit (benchmark::kMillisecond);

void BM_Load50MBValidDocumentPadded (benchmark::State& state)
{
    const auto data = fiftyMegabytes (textOfBlock (makeBaselineState()).toStdString(), ' ');
    loadRepeatedly (state, data.data(), data.size());
}
BENCHMARK (BM_Load50MBValidDocumentPadded)->Unit (benchmark::kMillisecond);

/** Just inside every limit: about 1 MB of text, 4000 distinct names, one long attribute value. */
void BM_LoadLargestAcceptedDocument (benchmark::State& state)
{
    auto xml = juce::parseXML (textOfBlock (makeBaselineState()));
    auto* extra = xml->createNewChildElement ("Extra");
    // Each name joins the index with a number from a Random seeded by that index, so the names are
    // distinct and the same in every run.
    for (int i = 0; i < 3900; ++i)
        extra->setAttribute ("n" + juce::String (i) + "x" + juce::String (juce::Random (i).nextInt64()), i);
    auto text = xml->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    // Pads the text to 1 MiB less 64 bytes; the <Pad v=""/> wrapper adds 11 more characters,
    // giving 1,048,523 in total.
    const auto pad = (1u << 20) - 64 - text.size();
    text.insert (text.find ("</ParametersMk3>"), "<Pad v=\"" + std::string (pad, 'x') + "\"/>");
    const auto block = blockFromText (text);
    KarvoSonicAudioProcessor check;
    loadState (check, block);
    // A load time is reported only if the padded document was accepted, which is checked by
    // finding Pad in the loaded state.
    if (! check.parameters.copyState().getChildWithName ("Pad").isValid())
        state.SkipWithError ("the document was not accepted");
    loadRepeatedly (state, block.getData(), block.getSize());
}
BENCHMARK (BM_LoadLargestAcceptedDocument)->Unit (benchmark::kMillisecond);
} // namespace
