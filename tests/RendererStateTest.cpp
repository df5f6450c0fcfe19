// vivoravi-render --state and --save-state: settings from host files (.vstpreset, the plug-in's saved block)
// applied before any --preset/--set, written back as a .vstpreset; bad files are one-line errors that write nothing.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "StateFile.h"
#include "StateTestSupport.h"
#include "RendererFixture.h"

namespace
{
using vivoravi::test::bytesOf;
using vivoravi::test::render;

class RendererState : public vivoravi::test::RendererFolderWithInput
{
};

juce::MemoryBlock contentsOf (const juce::String& file)
{
    return bytesOf (juce::File (file));
}
} // namespace

TEST_F (RendererState, SavedStateRendersAndSavesIdenticallyAndComesBeforePresetAndSet)
{
    const juce::StringArray settings { "--preset", "3", "--set", "width=40", "--set", "harmonicsamount=30" };
    auto withSave = settings;
    withSave.addArray ({ "--save-state", path ("saved.vstpreset") });
    const auto original = renderToBytes (withSave, "original.wav");
    ASSERT_GT (original.getSize(), 1000u);

    // The saved file reproduces the render, and saving again from it gives the very same file.
    EXPECT_TRUE (renderToBytes ({ "--state", path ("saved.vstpreset"), "--save-state", path ("again.vstpreset") }, "from-state.wav")
                 == original);
    EXPECT_TRUE (contentsOf (path ("again.vstpreset")) == contentsOf (path ("saved.vstpreset")));
    EXPECT_TRUE (vivoravi::statefile::readStateFile (contentsOf (path ("saved.vstpreset"))).ok());

    // The plug-in's own saved block as a host stores it works the same.
    const auto block = vivoravi::statefile::readStateFile (contentsOf (path ("saved.vstpreset"))).pluginState;
    ASSERT_TRUE (juce::File (path ("saved.block")).replaceWithData (block.getData(), block.getSize()));
    EXPECT_TRUE (renderToBytes ({ "--state", path ("saved.block") }, "from-block.wav") == original);

    // --preset and --set apply after the state, whatever the order on the command line.
    EXPECT_TRUE (renderToBytes ({ "--set", "width=0", "--state", path ("saved.vstpreset"), "--preset", "1" }, "after.wav")
                 == renderToBytes ({ "--preset", "1", "--set", "width=0" }, "direct.wav"));

    // A factory preset file as hosts load it equals the renderer's own preset.
    EXPECT_TRUE (renderToBytes ({ "--state", juce::String (VIVORAVI_PRESET_DIR) + "/vst3/Warm  &  Wide.vstpreset" }, "factory.wav")
                 == renderToBytes ({ "--preset", "2" }, "preset2.wav"));
}

TEST_F (RendererState, BadStateFilesAreOneLineErrorsAndNothingIsWritten)
{
    KarvoSonicAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto preset = vivoravi::statefile::toVstPreset (block);
    auto otherId = vivoravi::statefile::vst3ComponentClassId();
    otherId[0] ^= 0x10;
    const auto component = vivoravi::statefile::vst3ComponentState (block);
    const auto foreign = vivoravi::vstpreset::write (
        otherId, vivoravi::vstpreset::Bytes (static_cast<const std::uint8_t*> (component.getData()),
                                             static_cast<const std::uint8_t*> (component.getData()) + component.getSize()));
    juce::MemoryBlock otherDocument;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomethingElse"), otherDocument);
    juce::MemoryBlock audio;
    input.loadFileAsData (audio);

    // Documents the processor would refuse or read otherwise: the renderer used to crash on the first and to
    // render the rest with other settings than the file's (the defaults, or mix 0: a dry output).
    using namespace vivoravi::test;
    const auto noEdit = [] (juce::XmlElement&) {};
    const auto deep = editedState (noEdit, nestedElements (40000));
    const auto mixAbc = editedState ([] (juce::XmlElement& r) { paramElement (r, "mix").setAttribute ("value", "abc"); });
    auto flipped = preset; // mix="100.0" with one byte flipped
    ASSERT_TRUE (flipFirstByteOfMixValue (flipped));

    struct Case { const char* name; juce::MemoryBlock data; const char* reason = ""; };
    const std::vector<Case> files {
        { "empty.vstpreset", {} },
        { "text.vstpreset", juce::MemoryBlock ("not a preset\n", 13) },
        { "audio.vstpreset", audio },
        { "truncated.vstpreset", juce::MemoryBlock (preset.getData(), preset.getSize() / 2) },
        { "truncated.block", juce::MemoryBlock (block.getData(), block.getSize() - 20) },
        { "foreign.vstpreset", juce::MemoryBlock (foreign.data(), foreign.size()) },
        { "other-document.block", otherDocument },
        { "deep.block", deep, "nests elements deeper than 32 levels" },
        { "deep.vstpreset", vivoravi::statefile::toVstPreset (deep), "nests elements deeper than 32 levels" },
        { "nested-33.vstpreset", vivoravi::statefile::toVstPreset (editedState (noEdit, nestedElements (32))), "deeper than 32 levels" },
        { "entity.block", editedState ([] (juce::XmlElement& r) { r.setAttribute ("n", "x"); }, replacingText ("n=\"x\"", "n=\"&e;\"")),
          "uses an entity" },
        { "mix-abc.block", mixAbc, "sets 'mix' to 'abc', which is not a number" },
        { "flipped.vstpreset", flipped, "sets 'mix' to 'q00.0', which is not a number" },
    };

    const auto out = dir.getChildFile ("out.wav");
    const auto saved = dir.getChildFile ("saved.vstpreset");
    auto check = [&] (const juce::StringArray& options, const juce::String& expectedInMessage) {
        out.replaceWithText ("keep me");
        saved.deleteFile();
        auto args = options;
        args.addArray ({ "--save-state", saved.getFullPathName(), input.getFullPathName(), out.getFullPathName() });
        const auto r = render (args);
        EXPECT_NE (r.exitCode, 0);
        EXPECT_EQ (juce::StringArray::fromLines (r.output.trim()).size(), 1) << r.output;
        EXPECT_TRUE (r.output.contains (expectedInMessage)) << r.output;
        EXPECT_EQ (out.loadFileAsString(), "keep me");
        EXPECT_FALSE (saved.exists());
    };

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.name);
        const auto file = dir.getChildFile (f.name);
        ASSERT_TRUE (file.replaceWithData (f.data.getData(), f.data.getSize()));
        check ({ "--state", file.getFullPathName() }, f.name);
        if (*f.reason != 0)
            check ({ "--state", file.getFullPathName() }, f.reason);
    }
    {
        SCOPED_TRACE ("an endless device");
        check ({ "--state", "/dev/zero" }, "state file /dev/zero is larger than 1048576 bytes");
    }
    {
        SCOPED_TRACE ("missing file");
        check ({ "--state", path ("missing.vstpreset") }, "missing.vstpreset");
    }
    {
        SCOPED_TRACE ("state given twice");
        check ({ "--state", path ("a"), "--state", path ("b") }, "--state");
    }
}
