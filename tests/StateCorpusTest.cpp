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
} // namespace

// setStateInformation: every block must leave the processor as it was or give a well-formed state that saves and
// loads back unchanged.
TEST (SavedStateCorpus, EveryKeptInputLoadsWholeOrNotAtAll)
{
    const auto files = corpus ("corpus");
    ASSERT_GE (files.size(), 1);

    const auto baseline = makeBaselineState();
    KarvoSonicAudioProcessor p;
    int accepted = 0;
    for (auto& file : files)
    {
        const auto block = contents (file);
        loadState (p, baseline);
        bool changed = false;
        EXPECT_EQ (checkLoadTakesWholeStateOrNothing (p, block.getData(), block.getSize(), &changed), juce::String())
            << file.getFileName();
        accepted += changed;
    }
    EXPECT_GE (accepted, 1) << "the corpus holds valid states as well as rejected ones";
}

// The renderer's --state reader: refused with one line, or held by the processor exactly as written.
TEST (StateFileCorpus, EveryKeptInputIsRefusedInOneLineOrAppliedAsWritten)
{
    const auto files = corpus ("statefile-corpus");
    ASSERT_GE (files.size(), 1);

    KarvoSonicAudioProcessor p;
    int accepted = 0;
    for (auto& file : files)
    {
        const auto read = vivoravi::statefile::readStateFile (contents (file));
        if (read.ok())
        {
            ++accepted;
            EXPECT_EQ (checkAcceptedStateAppliesAsWritten (p, read.pluginState), "") << file.getFileName();
        }
        else
        {
            EXPECT_FALSE (read.error.containsAnyOf ("\r\n")) << file.getFileName() << ": " << read.error;
        }
    }
    EXPECT_GE (accepted, 1) << "the corpus holds accepted files as well as refused ones";
    EXPECT_LT (accepted, files.size());
}

// The renderer's command line: parsed without exiting or throwing, and accepted only as it can be run.
TEST (RendererOptionsCorpus, EveryKeptArgumentVectorParsesToARunnableCommandOrAnError)
{
    const auto files = corpus ("options-corpus");
    ASSERT_GE (files.size(), 1);

    int accepted = 0;
    for (auto& file : files)
    {
        const auto block = contents (file);
        const auto parsed = parseArgumentBytes (static_cast<const uint8_t*> (block.getData()), block.getSize());
        EXPECT_EQ (faultOfParsedArguments (parsed), "") << file.getFileName();
        accepted += parsed.error.isEmpty() && ! parsed.help;
    }
    EXPECT_GE (accepted, 1) << "the corpus holds accepted command lines as well as refused ones";
    EXPECT_LT (accepted, files.size());
}

// The renderer's audio reader: every kept file is refused in one line or read to its end.
TEST (AudioInputCorpus, EveryKeptFileIsReadToItsEndOrRefusedInOneLine)
{
    const auto files = corpus ("audio-corpus");
    ASSERT_GE (files.size(), 1);

    int accepted = 0;
    for (auto& file : files)
    {
        const auto block = contents (file);
        bool read = false;
        EXPECT_EQ (faultOfAudioInput (static_cast<const uint8_t*> (block.getData()), block.getSize(), &read), "")
            << file.getFileName();
        accepted += read;
    }
    EXPECT_GE (accepted, 1) << "the corpus holds readable files as well as refused ones";
    EXPECT_LT (accepted, files.size());
}
