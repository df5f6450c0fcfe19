// vivoravi-render's command line as read by tryParseArguments: values as a parameter holds them or an error that
// quotes them as given, output names that fit their option, and "--" ending the options.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "render/Options.h"

using vivoravi::render::tryParseArguments;

TEST (RendererOptions, RefusesWhatAParameterOrAnOutputWouldNotTakeAsGiven)
{
    struct Case { juce::StringArray args; const char* error; };
    const Case cases[] = {
        { { "--set", "clarityfreq=1.0000001", "a.wav", "b.wav" }, "value 1.0000001 for 'clarityfreq' is outside 0 to 1" },
        { { "--set", "input=-20.000001", "a.wav", "b.wav" }, "value -20.000001 for 'input' is outside -20 to 6" },
        { { "--set", "bypass=0.5", "a.wav", "b.wav" }, "'bypass' is a switch and takes a whole number from 0 to 1, not 0.5" },
        { { "--set", "harmonicsmode=0.5", "a.wav", "b.wav" }, "'harmonicsmode' is a choice and takes a whole number from 0 to 1, not 0.5" },
        { { "--set", "mix=nan", "a.wav", "b.wav" }, "malformed --set 'mix=nan' (expected ID=VALUE with a number)" },
        { { "--set", "mix=0x10", "a.wav", "b.wav" }, "malformed --set 'mix=0x10' (expected ID=VALUE with a number)" },
        { { "--set", "volume=1", "a.wav", "b.wav" }, "unknown parameter 'volume'" },
        { { "--save-state", "a.wav" }, "--save-state writes a .vstpreset file: 'a.wav' does not end in .vstpreset" },
        { { "--plot", "a.wav" }, "--plot writes a .png file: 'a.wav' does not end in .png" },
        { { "--plot-data", "plot.png" }, "--plot-data writes a .csv file: 'plot.png' does not end in .csv" },
        { { "--plot", "pictures/" }, "--plot is a directory: pictures/" },
        { { "a.wav", "o/" }, "output path is a directory: o/" },
        { { "--", "--help", "out.wav", "extra.wav" }, "expected INPUT and OUTPUT paths (see --help)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto parsed = tryParseArguments (c.args);
        EXPECT_FALSE (parsed.help);
        EXPECT_EQ (parsed.error, c.error);
    }
}

TEST (RendererOptions, AcceptsWholeSwitchesMatchingExtensionsAndPathsAfterTheEndOfOptions)
{
    const auto parsed = tryParseArguments ({ "--set", "bypass=1", "--set=harmonicsmode=1.0", "--set", "clarityfreq=1",
                                             "--save-state", "S.VSTPRESET", "--plot", "p.png", "--", "--in.wav", "-o.wav" });
    ASSERT_EQ (parsed.error, "");
    EXPECT_EQ (parsed.options.positional, juce::StringArray ({ "--in.wav", "-o.wav" }));
    ASSERT_EQ (parsed.options.settings.sets.size(), 3u);
    EXPECT_EQ (parsed.options.settings.sets[1].second, 1.0f);
    EXPECT_EQ (parsed.options.mode, vivoravi::render::Mode::single);

    const auto help = tryParseArguments ({ "--help" });
    EXPECT_TRUE (help.help);
    for (const auto* limit : { "At most 1 MiB", "beyond 48 dB", "written in place", "end of the options" })
        EXPECT_TRUE (help.usage.contains (limit)) << limit;
}
