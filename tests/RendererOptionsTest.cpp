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
        // Found by the command-line fuzz target: the framework's number reading overflows on a long exponent.
        { { "--set=cla=1.E0099999999999999992", "a.wav", "b.wav" }, "malformed --set 'cla=1.E0099999999999999992' (expected ID=VALUE with a number)" },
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

// The framework's conversion of invalid UTF-8 writes past the end of the text it makes (found by the command-line
// fuzz target): every argument is checked first, and one that is not UTF-8 is an error naming it.
TEST (RendererOptions, ArgumentsThatAreNotUtf8AreRefusedBeforeTheyAreConverted)
{
    struct Case { const char* bytes; const char* error; };
    const Case cases[] = {
        { "~--unkno\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\x81n", "argument 2 is not valid UTF-8 text" },
        { "\xc0\xaf", "argument 2 is not valid UTF-8 text" },     // an overlong '/'
        { "\xed\xa0\x80", "argument 2 is not valid UTF-8 text" }, // a surrogate
        { "abc\xff", "argument 2 is not valid UTF-8 text" },
        { "\xf0\x9f\x8e\xb5.wav", "" },                           // a real four-byte character
        { "caf\xc3\xa9.wav", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        const char* argv[] = { "in.wav", c.bytes };
        juce::StringArray args;
        EXPECT_EQ (vivoravi::render::readArguments (2, argv, args), c.error);
        if (*c.error == 0)
        {
            EXPECT_EQ (args[1], juce::String::fromUTF8 (c.bytes));
        }
    }
}
