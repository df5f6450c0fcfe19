// vivoravi-render --preset: the factory table applied before any --set, and its errors.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "FactoryPresets.h"
#include "RendererFixture.h"

namespace
{
using vivoravi::test::render;

// Adds spelledOut to the fixture's input file and folder.
class RendererPreset : public vivoravi::test::RendererFolderWithInput
{
protected:
    /** The --set options that spell out a preset's writes, with `overrides` replacing single values. */
    static juce::StringArray spelledOut (int preset, const juce::StringPairArray& overrides = {})
    {
        juce::StringArray args;
        // Each id/value write of the preset becomes one --set option, in the order writesFor
        // returns them.
        for (const auto& w : vivoravi::presets::writesFor (preset))
        {
            // An override replaces the text for its id. Other values are printed with six
            // decimals, and the byte-equal renders below need that text to reproduce the preset.
            const auto value = overrides.containsKey (w.id) ? overrides[w.id] : juce::String (w.value, 6);
            args.addArray ({ "--set", juce::String (w.id) + "=" + value });
        }
        return args;
    }
};
} // namespace

// Renders are compared byte for byte: preset 4 must equal its spelled-out sets and must differ
// from the defaults.
TEST_F (RendererPreset, PresetEqualsItsValuesSpelledOutAndSetsApplyAfterIt)
{
    // Preset 4 differs from the defaults in tone and level, so a render that ignores it would differ.
    const auto viaPreset = renderToBytes ({ "--preset", "4" }, "preset.wav");
    const auto spelled = renderToBytes (spelledOut (4), "spelled.wav");
    const auto defaults = renderToBytes ({}, "defaults.wav");
    ASSERT_GT (viaPreset.getSize(), 1000u);
    EXPECT_TRUE (viaPreset == spelled);
    EXPECT_FALSE (viaPreset == defaults);

    juce::StringPairArray widthZero;
    widthZero.set ("width", "0");
    // --set comes before --preset here, and it must still win over the preset's width.
    const auto overridden = renderToBytes ({ "--set", "width=0", "--preset", "4" }, "overridden.wav");
    EXPECT_TRUE (overridden == renderToBytes (spelledOut (4, widthZero), "spelled-width.wav"))
        << "--set wins whatever the order on the command line";
}

TEST_F (RendererPreset, NumbersOutsideOneToFourAreErrorsAndLeaveTheOutputAlone)
{
    const auto out = dir.getChildFile ("out.wav");
    // The cases are numbers just outside 1 to 4, a negative number, a word, the --preset=N form,
    // and no value at all.
    for (const juce::StringArray& bad : { juce::StringArray { "--preset", "0" }, juce::StringArray { "--preset", "5" },
                                          juce::StringArray { "--preset", "-1" }, juce::StringArray { "--preset", "two" },
                                          juce::StringArray { "--preset=9" }, juce::StringArray { "--preset" } })
    {
        SCOPED_TRACE (bad.joinIntoString (" "));
        // The marker text is rewritten before every case, so a write from one case cannot go
        // unnoticed in a later one.
        out.replaceWithText ("keep me");
        auto args = bad;
        // The bare --preset case runs with no paths, so nothing follows the option. Every other
        // case gets the input and output paths.
        if (bad.size() != 1 || bad[0] != "--preset")
        {
            args.add (input.getFullPathName());
            args.add (out.getFullPathName());
        }
        const auto r = render (args);
        EXPECT_NE (r.exitCode, 0);
        // Exactly one line of output, and it must name the option.
        EXPECT_EQ (juce::StringArray::fromLines (r.output.trim()).size(), 1) << r.output;
        EXPECT_TRUE (r.output.contains ("--preset")) << r.output;
        EXPECT_EQ (out.loadFileAsString(), "keep me");
    }
}
