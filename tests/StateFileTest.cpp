// The plug-in's settings as host files: VST3 preset files and saved blocks read back exactly; damaged,
// truncated and foreign files are refused with a one-line reason.

#include "StateFile.h"
#include "StateTestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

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


// What the reader hands on, the processor holds exactly as the document says; anything it would refuse, read as
// another value or apply only in part is refused with a reason naming it (and the framework's parser never sees
// text outside the subset the processor reads, so deep nesting cannot overflow the stack).
TEST (StateFile, AcceptsOnlyStatesTheProcessorAppliesExactlyAsWritten)
{
    using Edit = std::function<void (juce::XmlElement&)>;
    const Edit none = [] (juce::XmlElement&) {};
    struct Case { const char* name; juce::MemoryBlock block; const char* refusal; };
    const std::vector<Case> cases {
        { "40,000 levels of nesting", editedState (none, nestedElements (40000)), "nests elements deeper than 32 levels" },
        { "33 levels of nesting", editedState (none, nestedElements (32)), "nests elements deeper than 32 levels" },
        { "over 4,096 names", editedState ([] (juce::XmlElement& r) { for (int i = 0; i < 4100; ++i) r.setAttribute ("a" + juce::String (i), 1); }),
          "more than 4096 element and attribute names" },
        { "an unknown entity", editedState ([] (juce::XmlElement& r) { r.setAttribute ("note", "x"); }, replacingText ("note=\"x\"", "note=\"&foo;\"")),
          "uses an entity" },
        { "mix=\"abc\"", editedState ([] (juce::XmlElement& r) { paramElement (r, "mix").setAttribute ("value", "abc"); }),
          "sets 'mix' to 'abc', which is not a number" },
        { "an empty value", editedState ([] (juce::XmlElement& r) { paramElement (r, "width").setAttribute ("value", ""); }), "which is not a number" },
        { "a value past the doubles", editedState ([] (juce::XmlElement& r) { paramElement (r, "width").setAttribute ("value", "1e400"); }),
          "which is not a number" },
        { "an exponent that overflows the framework's reading", editedState ([] (juce::XmlElement& r) { paramElement (r, "width").setAttribute ("value", "1e99999999999"); }),
          "which is not a number" },
        { "a value with a line break", editedState ([] (juce::XmlElement& r) { paramElement (r, "width").setAttribute ("value", "1\n2"); }),
          "sets 'width' to '1?2'" },
        { "a value out of range", editedState ([] (juce::XmlElement& r) { paramElement (r, "mix").setAttribute ("value", "150"); }),
          "sets 'mix' to 150, outside 0 to 100" },
        { "half a switch", editedState ([] (juce::XmlElement& r) { paramElement (r, "bypass").setAttribute ("value", "0.5"); }),
          "sets 'bypass' to 0.5; it takes a whole number from 0 to 1" },
        { "half a choice", editedState ([] (juce::XmlElement& r) { paramElement (r, "harmonicsmode").setAttribute ("value", "0.5"); }),
          "sets 'harmonicsmode' to 0.5; it takes a whole number" },
        { "an unknown parameter", editedState ([] (juce::XmlElement& r) { paramElement (r, "volume").setAttribute ("value", "1"); }),
          "sets an unknown parameter 'volume'" },
        { "a parameter twice", editedState ([] (juce::XmlElement& r) { r.addChildElement (new juce::XmlElement (paramElement (r, "mix"))); }),
          "sets 'mix' twice" },
        { "a parameter without a value", editedState ([] (juce::XmlElement& r) { paramElement (r, "mix").removeAttribute ("value"); }),
          "gives no value for 'mix'" },
        { "a repeated attribute", editedState ([] (juce::XmlElement& r) { paramElement (r, "mix").setAttribute ("dup", "1"); }, replacingText ("dup=\"1\"", "value=\"5\"")),
          "repeats the attribute 'value'" },
        { "a slot without a value", editedState ([] (juce::XmlElement& r) { slotElement (r, "SlotB").removeAttribute ("mix"); }),
          "in <SlotB> gives no value for 'mix'" },
        { "a slot value that is not a number", editedState ([] (juce::XmlElement& r) { slotElement (r, "SlotA").setAttribute ("mix", "x"); }),
          "in <SlotA> sets 'mix' to 'x'" },
        { "an unknown slot parameter", editedState ([] (juce::XmlElement& r) { slotElement (r, "SlotA").setAttribute ("bypass", 0); }),
          "in <SlotA> sets an unknown parameter 'bypass'" },
        { "a signed active slot", editedState ([] (juce::XmlElement& r) { r.getChildByName ("KARVO_AB")->setAttribute ("activeSlot", "+1"); }),
          "active comparison slot" },
        { "a fractional duration", editedState ([] (juce::XmlElement& r) { r.setAttribute ("aiAnalysisDurationSeconds", "6.5"); }),
          "analysis duration" },
        { "two slot blocks", editedState ([] (juce::XmlElement& r) { r.addChildElement (new juce::XmlElement (*r.getChildByName ("KARVO_AB"))); }),
          "two blocks of comparison slots" },
        { "another root", editedState ([] (juce::XmlElement& r) { r.setTagName ("parametersmk3"); }), "holds <parametersmk3>" },
        // Found by the state-file fuzz target: names that differ only in case, which the processor skips.
        { "a slot block named in another case", editedState ([] (juce::XmlElement& r) { r.getChildByName ("KARVO_AB")->setTagName ("KARVO_aB"); }),
          "holds <KARVO_aB>, which the plug-in does not read as <KARVO_AB>" },
        { "a slot named in another case", editedState ([] (juce::XmlElement& r) { slotElement (r, "SlotB").setTagName ("slotb"); }),
          "holds <slotb>, which the plug-in does not read as <SlotB>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& [form, data] : { std::pair { "block", c.block }, std::pair { "vstpreset", statefile::toVstPreset (c.block) } })
        {
            const auto read = statefile::readStateFile (data);
            EXPECT_TRUE (read.error.contains (c.refusal)) << form << ": " << read.error;
            EXPECT_FALSE (read.error.containsAnyOf ("\r\n")) << read.error;
            EXPECT_TRUE (read.pluginState.isEmpty());
        }
    }

    // One flipped byte in a preset file: mix="100.0" becomes "q00.0", which the processor would read as 0.
    auto preset = statefile::toVstPreset (saveState (*editedProcessor()));
    ASSERT_TRUE (flipFirstByteOfMixValue (preset));
    EXPECT_TRUE (statefile::readStateFile (preset).error.contains ("sets 'mix' to 'q00.0', which is not a number"))
        << statefile::readStateFile (preset).error;
    // Trailing bytes after the block: not what the processor would read.
    auto longer = saveState (*editedProcessor());
    longer.append ("x", 1);
    EXPECT_TRUE (statefile::readStateFile (longer).error.contains ("does not end where its length field says"));

    // Values written in other ways that read as the same number are accepted, and held exactly.
    KarvoSonicAudioProcessor target;
    for (const auto* value : { "50.5", " 7.25 ", "1e1", "+5", ".5", "100" })
    {
        SCOPED_TRACE (value);
        const auto block = editedState ([value] (juce::XmlElement& r) { paramElement (r, "mix").setAttribute ("value", value); });
        const auto read = statefile::readStateFile (block);
        ASSERT_TRUE (read.ok()) << read.error;
        EXPECT_EQ (checkAcceptedStateAppliesAsWritten (target, read.pluginState), "");
    }
    EXPECT_EQ (checkAcceptedStateAppliesAsWritten (target, saveState (*editedProcessor())), "");
}

TEST (StateFile, LoadsAtMostTheLimitFromAFile)
{
    // /dev/zero reports no size and never ends: refused once the limit is passed, not read for gigabytes.
    const auto start = std::chrono::steady_clock::now();
    const auto read = statefile::loadStateFile (juce::File ("/dev/zero"));
    EXPECT_EQ (read.error, "state file /dev/zero is larger than 1048576 bytes");
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));
}
