#include <gtest/gtest.h>

#include "AudioInputCheck.h"
#include "RendererOptionsCheck.h"
#include "StateFile.h"
#include "StateTestSupport.h"

// Replays the kept fuzz corpora (tests/fuzz/): every input gets the check its fuzz target makes.

using namespace vivoravi::test;

namespace
{
juce::Array<juce::File> corpus (const char* folder)
{
    const auto dir = juce::File (VIVORAVI_SOURCE_DIR).getChildFile ("tests/fuzz").getChildFile (folder);
    return dir.findChildFiles (juce::File::findFiles, false);
}

juce::MemoryBlock contents (const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    return block;
}
/** Hands every file of a kept corpus to `check` (its contents and name), which says whether the input was
    accepted; returns how many were, after requiring that the corpus is not empty. */
template <typename Check>
int replayCorpus (const char* folder, Check&& check, size_t& numFiles)
{
    const auto files = corpus (folder);
    numFiles = (size_t) files.size();
    EXPECT_GE (files.size(), 1) << folder;
    int accepted = 0;
    for (auto& file : files)
        accepted += check (contents (file), file.getFileName()) ? 1 : 0;
    return accepted;
}
} // namespace

// setStateInformation: every block must leave the processor as it was or give a well-formed state that saves and
// loads back unchanged.
TEST (SavedStateCorpus, EveryKeptInputLoadsWholeOrNotAtAll)
{
    const auto baseline = makeBaselineState();
    KarvoSonicAudioProcessor p;
    size_t numFiles = 0;
    const int accepted = replayCorpus ("corpus", [&] (const juce::MemoryBlock& block, const juce::String& name) {
        loadState (p, baseline);
        bool changed = false;
        EXPECT_EQ (checkLoadTakesWholeStateOrNothing (p, block.getData(), block.getSize(), &changed), juce::String()) << name;
        return changed;
    }, numFiles);
    EXPECT_GE (accepted, 1) << "the corpus holds valid states as well as rejected ones";
}

// The renderer's --state reader: refused with one line, or held by the processor exactly as written.
TEST (StateFileCorpus, EveryKeptInputIsRefusedInOneLineOrAppliedAsWritten)
{
    KarvoSonicAudioProcessor p;
    size_t numFiles = 0;
    const int accepted = replayCorpus ("statefile-corpus", [&] (const juce::MemoryBlock& block, const juce::String& name) {
        const auto read = vivoravi::statefile::readStateFile (block);
        if (! read.ok())
        {
            EXPECT_FALSE (read.error.containsAnyOf ("\r\n")) << name << ": " << read.error;
            return false;
        }
        EXPECT_EQ (checkAcceptedStateAppliesAsWritten (p, read.pluginState), "") << name;
        return true;
    }, numFiles);
    EXPECT_GE (accepted, 1) << "the corpus holds accepted files as well as refused ones";
    EXPECT_LT ((size_t) accepted, numFiles);
}

// The renderer's command line: parsed without exiting or throwing, and accepted only as it can be run.
TEST (RendererOptionsCorpus, EveryKeptArgumentVectorParsesToARunnableCommandOrAnError)
{
    size_t numFiles = 0;
    const int accepted = replayCorpus ("options-corpus", [] (const juce::MemoryBlock& block, const juce::String& name) {
        const auto parsed = parseArgumentBytes (static_cast<const uint8_t*> (block.getData()), block.getSize());
        EXPECT_EQ (faultOfParsedArguments (parsed), "") << name;
        return parsed.error.isEmpty() && ! parsed.help;
    }, numFiles);
    EXPECT_GE (accepted, 1) << "the corpus holds accepted command lines as well as refused ones";
    EXPECT_LT ((size_t) accepted, numFiles);
}

// The renderer's audio reader: every kept file is refused in one line or read to its end.
TEST (AudioInputCorpus, EveryKeptFileIsReadToItsEndOrRefusedInOneLine)
{
    size_t numFiles = 0;
    const int accepted = replayCorpus ("audio-corpus", [] (const juce::MemoryBlock& block, const juce::String& name) {
        bool read = false;
        EXPECT_EQ (faultOfAudioInput (static_cast<const uint8_t*> (block.getData()), block.getSize(), &read), "") << name;
        return read;
    }, numFiles);
    EXPECT_GE (accepted, 1) << "the corpus holds readable files as well as refused ones";
    EXPECT_LT ((size_t) accepted, numFiles);
}
