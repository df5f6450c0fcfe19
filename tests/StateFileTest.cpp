// The plug-in's settings as host files: VST3 preset files and saved blocks read back exactly; damaged,
// truncated and foreign files are refused with a one-line reason.

#include "StateFile.h"
#include "StateTestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace vivoravi::test;
namespace statefile = vivoravi::statefile;
namespace vstpreset = vivoravi::vstpreset;

namespace
{
/** A processor whose every kind of saved setting differs from a fresh one: parameters, slot B, active slot,
    analysis duration. */
std::unique_ptr<KarvoSonicAudioProcessor> editedProcessor()
{
    auto p = std::make_unique<KarvoSonicAudioProcessor>();
    setParam (*p, "width", 61.5f);
    setParam (*p, "harmonicsmode", 1.0f);
    p->setABSlot (1);
    setParam (*p, "clarity", 33.25f);
    setParam (*p, "airfreq", 14321.0f);
    setParam (*p, "ceiling", -2.5f);
    setParam (*p, "monobasson", 1.0f);
    setParam (*p, "bypass", 1.0f);
    p->aiAnalysisDurationSeconds = 5;
    return p;
}

juce::MemoryBlock bytesOf (const vstpreset::Bytes& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

vstpreset::Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return vstpreset::Bytes (data, data + block.getSize());
}
} // namespace

// A saved block reaches the processor unchanged whichever way a host stores it, and restores everything.
TEST (StateFile, EveryAcceptedFormReadsBackTheSavedBlock)
{
    auto source = editedProcessor();
    const auto saved = saveState (*source);
    const auto expected = takeSnapshot (*source);

    const auto componentState = statefile::vst3ComponentState (saved);
    EXPECT_EQ (statefile::pluginStateFromComponentState (componentState), saved);
    EXPECT_EQ (statefile::pluginStateFromComponentState (saved), saved);

    struct Form { const char* name; juce::MemoryBlock data; };
    for (const auto& form : { Form { "plain block", saved },
                              Form { "VST3 component state", componentState },
                              Form { "vstpreset", statefile::toVstPreset (saved) } })
    {
        SCOPED_TRACE (form.name);
        const auto read = statefile::readStateFile (form.data);
        ASSERT_TRUE (read.ok()) << read.error;
        EXPECT_EQ (read.pluginState, saved);

        KarvoSonicAudioProcessor target;
        loadState (target, read.pluginState);
        EXPECT_TRUE (takeSnapshot (target).sameSettingsAs (expected));
    }

    // The preset file carries the plug-in's component class ID and the wrapper's component state.
    const auto contents = vstpreset::read (toBytes (statefile::toVstPreset (saved)));
    ASSERT_TRUE (contents.has_value());
    EXPECT_EQ (contents->classId, statefile::vst3ComponentClassId());
    EXPECT_EQ (bytesOf (contents->componentState), componentState);
}

TEST (StateFile, RefusesDamagedTruncatedAndForeignDataWithOneLine)
{
    KarvoSonicAudioProcessor p;
    const auto saved = saveState (p);
    const auto preset = statefile::toVstPreset (saved);

    auto otherId = statefile::vst3ComponentClassId();
    otherId[15] ^= 0x01;
    juce::MemoryBlock otherRoot;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomethingElse"), otherRoot);
    juce::MemoryBlock zeroLength (saved);
    static_cast<char*> (zeroLength.getData())[4] = 0;
    static_cast<char*> (zeroLength.getData())[5] = 0;
    juce::MemoryBlock brokenXml (saved); // the root's closing tag no longer closes it
    const auto closing = textOfBlock (saved).lastIndexOf ("</ParametersMk3");
    ASSERT_GT (closing, 0);
    static_cast<char*> (brokenXml.getData())[8 + closing + 1] = 'x';

    struct Case { juce::String name; juce::MemoryBlock data; };
    std::vector<Case> cases {
        { "empty", {} },
        { "text", juce::MemoryBlock ("hello world\n", 12) },
        { "wav header", juce::MemoryBlock ("RIFF\x24\0\0\0WAVEfmt ", 16) },
        { "block cut in half", juce::MemoryBlock (saved.getData(), saved.getSize() / 2) },
        { "block without its last byte", juce::MemoryBlock (saved.getData(), saved.getSize() - 1) },
        { "block with length 0", zeroLength },
        { "block with broken XML", brokenXml },
        { "block of another document", otherRoot },
        { "vstpreset of another plug-in", bytesOf (vstpreset::write (otherId, toBytes (statefile::vst3ComponentState (saved)))) },
        { "vstpreset with another plug-in's block", statefile::toVstPreset (otherRoot) },
        { "vstpreset with a cut component state",
          bytesOf (vstpreset::write (statefile::vst3ComponentClassId(),
                                     toBytes (juce::MemoryBlock (saved.getData(), saved.getSize() / 2)))) },
        { "vstpreset header only", juce::MemoryBlock (preset.getData(), 48) },
    };
    // A preset file cut anywhere: every length short of the whole file.
    for (size_t length = 1; length < preset.getSize(); length += (length < 64 ? 1 : 7))
        cases.push_back ({ "vstpreset cut to " + juce::String ((int) length), juce::MemoryBlock (preset.getData(), length) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        const auto read = statefile::readStateFile (c.data);
        EXPECT_FALSE (read.ok());
        EXPECT_TRUE (read.pluginState.isEmpty());
        EXPECT_FALSE (read.error.containsAnyOf ("\r\n"));
    }
    // ... while the whole file is accepted.
    EXPECT_TRUE (statefile::readStateFile (preset).ok());
}

TEST (StateFile, SavedFileLoadsBackAndFailuresChangeNothing)
{
    const juce::TemporaryFile dir;
    ASSERT_TRUE (dir.getFile().createDirectory());
    const auto presetFile = dir.getFile().getChildFile ("settings.vstpreset");

    auto source = editedProcessor();
    ASSERT_EQ (statefile::saveStateFile (*source, presetFile), "");
    KarvoSonicAudioProcessor target;
    ASSERT_EQ (statefile::applyStateFile (target, presetFile), "");
    EXPECT_TRUE (takeSnapshot (target).sameSettingsAs (takeSnapshot (*source)));
    EXPECT_EQ (dir.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);

    // A refused or missing file names itself and leaves the processor as it was.
    const auto bad = dir.getFile().getChildFile ("bad.vstpreset");
    ASSERT_TRUE (bad.replaceWithText ("VST3 but nothing else"));
    KarvoSonicAudioProcessor untouched;
    const auto before = takeSnapshot (untouched);
    for (const auto& file : { bad, dir.getFile().getChildFile ("missing.vstpreset") })
    {
        const auto error = statefile::applyStateFile (untouched, file);
        EXPECT_TRUE (error.contains (file.getFullPathName())) << error;
        EXPECT_EQ (takeSnapshot (untouched), before);
    }

    // A file that cannot be written leaves nothing behind.
    const auto unwritable = dir.getFile().getChildFile ("no-such-folder").getChildFile ("x.vstpreset");
    EXPECT_NE (statefile::saveStateFile (*source, unwritable), "");
    EXPECT_FALSE (unwritable.getParentDirectory().exists());
    EXPECT_EQ (dir.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}
