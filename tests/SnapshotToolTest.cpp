// vivoravi-snapshot: the command-line tool that renders the editor into a PNG.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "TestHelpers.h"

namespace
{
using RunResult = vivoravi::test::ToolRun;

RunResult runSnapshot (const juce::StringArray& args)
{
    return vivoravi::test::runTool (VIVORAVI_SNAPSHOT_EXE, args);
}

struct TempPng
{
    juce::TemporaryFile file { ".png" };
    juce::String path() const { return file.getFile().getFullPathName(); }
    juce::Image load() const { return juce::ImageFileFormat::loadFrom (file.getFile()); }
};
} // namespace

TEST (SnapshotTool, RendersTheEditorAtTheGivenSizeWithReadingsAndParameters)
{
    // At 1600 x 945 one design unit is one pixel with the origin at (80, 47).
    TempPng lit, dark;
    auto r = runSnapshot ({ "--size", "1600x945", "--gr", "3.2", "--in", "0,-200", "--corr", "-1",
                            "--set", "oversample=1", lit.path() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    r = runSnapshot ({ "--size", "1600x945", "--set", "oversample=0", dark.path() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const auto a = lit.load(), b = dark.load();
    ASSERT_TRUE (a.isValid());
    ASSERT_TRUE (b.isValid());
    EXPECT_EQ (a.getWidth(), 1600);
    EXPECT_EQ (a.getHeight(), 945);

    const auto at = [] (const juce::Image& img, int x, int y) { return img.getPixelAt (x + 80, y + 47); };
    EXPECT_EQ (at (a, 508, 437), juce::Colour (0xffff4352));   // gain-reduction light on
    EXPECT_EQ (at (b, 508, 437), juce::Colour (0xff54242a));   // and off
    EXPECT_EQ (at (a, 129, 386), juce::Colour (0xffe0b34f));   // input left at 0 dBFS: top segment lit
    EXPECT_EQ (at (a, 149, 471), juce::Colour (0xff07080b));   // input right silent
    EXPECT_EQ (at (a, 750, 615), juce::Colour (0xffe0b34f));   // correlation -1: amber bar left of centre
    EXPECT_EQ (at (b, 750, 615), juce::Colour (0xff1d1e25));
    EXPECT_EQ (at (a, 1388, 739), juce::Colour (0xffd5a94f));  // oversampling LED follows --set
    EXPECT_EQ (at (b, 1388, 739), juce::Colour (0xffa28b62));
}

TEST (SnapshotTool, ParameterValuesApplyToTheChosenSlot)
{
    // Even harmonics set with slot B chosen must show slot B active and the EVEN button on: the values are set
    // after the switch, so slot B's own (default, odd) values do not replace them.
    TempPng evenInB, oddInB, evenInA;
    ASSERT_EQ (runSnapshot ({ "--size", "1600x945", "--slot", "B", "--set", "harmonicsmode=1", evenInB.path() }).exitCode, 0);
    ASSERT_EQ (runSnapshot ({ "--size", "1600x945", "--slot", "B", oddInB.path() }).exitCode, 0);
    ASSERT_EQ (runSnapshot ({ "--size", "1600x945", "--set", "harmonicsmode=1", evenInA.path() }).exitCode, 0);
    const auto evenB = evenInB.load(), oddB = oddInB.load(), evenA = evenInA.load();
    ASSERT_TRUE (evenB.isValid() && oddB.isValid() && evenA.isValid());

    // Pixels that differ between two pictures inside a design rectangle (one unit is one pixel at this size).
    const auto differing = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> design)
    {
        int n = 0;
        for (int y = design.getY(); y < design.getBottom(); ++y)
            for (int x = design.getX(); x < design.getRight(); ++x)
                n += a.getPixelAt (x + 80, y + 47) != b.getPixelAt (x + 80, y + 47) ? 1 : 0;
        return n;
    };
    const juce::Rectangle<int> slotButtons { 1086, 98, 56, 22 }, evenButton { 354, 556, 74, 30 };
    EXPECT_EQ (differing (evenB, oddB, slotButtons), 0);    // B active in both
    EXPECT_GT (differing (evenB, evenA, slotButtons), 50);  // and not A
    EXPECT_EQ (differing (evenB, evenA, evenButton), 0);    // EVEN on in B as in A
    EXPECT_GT (differing (evenB, oddB, evenButton), 100);   // and not the slot's own odd setting
}

TEST (SnapshotTool, RefusesBadUse)
{
    TempPng out;
    const juce::StringArray badRuns[] = {
        { "--size", "1080", out.path() },
        { "--size", "0x638", out.path() },
        { "--set", "nosuchparam=1", out.path() },
        { "--set", "input", out.path() },
        { "--in", "-6", out.path() },
        { "--corr", "abc", out.path() },
        { "--slot", "C", out.path() },
        { "--bogus", out.path() },
        {},
    };
    for (const auto& args : badRuns)
    {
        const auto r = runSnapshot (args);
        EXPECT_EQ (r.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (r.output.contains ("error")) << args.joinIntoString (" ");
    }
    EXPECT_FALSE (out.file.getFile().existsAsFile() && out.file.getFile().getSize() > 0);
}
