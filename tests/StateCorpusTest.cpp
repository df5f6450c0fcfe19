#include <gtest/gtest.h>

#include "StateTestSupport.h"

// Replays the kept fuzz corpus (tests/fuzz/corpus): every block must leave the processor as it was or
// give a well-formed state that saves and loads back unchanged.

using namespace vivoravi::test;

TEST (SavedStateCorpus, EveryKeptInputLoadsWholeOrNotAtAll)
{
    const auto dir = juce::File (VIVORAVI_SOURCE_DIR).getChildFile ("tests/fuzz/corpus");
    const auto files = dir.findChildFiles (juce::File::findFiles, false);
    ASSERT_GE (files.size(), 1) << dir.getFullPathName();

    const auto baseline = makeBaselineState();
    KarvoSonicAudioProcessor p;
    int accepted = 0;
    for (auto& file : files)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        loadState (p, baseline);
        bool changed = false;
        EXPECT_EQ (checkLoadTakesWholeStateOrNothing (p, block.getData(), block.getSize(), &changed), juce::String())
            << file.getFileName();
        accepted += changed;
    }
    EXPECT_GE (accepted, 1) << "the corpus holds valid states as well as rejected ones";
}
