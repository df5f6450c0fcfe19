/*
 * Runs the command-line renderer's analysis mode on files written from seeded noise. It checks
 * each printed name=value line against what the processor computes when the same samples are fed
 * to it in blocks. It also checks that silence gives exit code 1 with a fixed message, that bad
 * use gives exit code 2 with a one-line error, and that analysis neither writes nor changes any
 * file. noise makes the signals, direct computes the expected settings in-process, and
 * nonEmptyLines splits the tool's output.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "RendererFixture.h"

#include <random>

// vivoravi-render --analyze: the live-input capture run over the start of a file.

namespace
{
using Run = vivoravi::test::ToolRun;

using vivoravi::test::render;

// Channel 0 is Gaussian noise with deviation 0.1. Other channels are 0.7 times the same sample
// plus a little independent noise, so the channels correlate without being equal. A fixed seed
// gives identical buffers for the file and for direct.
juce::AudioBuffer<float> noise (int channels, int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> normal (0.0f, 0.1f);
    juce::AudioBuffer<float> b (channels, length);
    for (int i = 0; i < length; ++i)
    {
        const float v = normal (rng);
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, ch == 0 ? v : 0.7f * v + 0.05f * normal (rng));
    }
    return b;
}

class RenderAnalyze : public vivoravi::test::RendererFolder
{
protected:
    /** What the processor itself reports for a capture over the start of `b`. */
    static GentleSettings direct (const juce::AudioBuffer<float>& b, double rate, int seconds, int block)
    {
        // The processor is built with the file's channel count, rate and block size, so it matches
        // the tool's run.
        auto p = vivoravi::test::makeProcessor (b.getNumChannels(), rate, block);
        // The duration is set and the analysis requested before any block is processed, so the
        // capture starts at the first sample.
        p->aiAnalysisDurationSeconds = seconds;
        p->requestAnalysis();
        // Processing changes the buffer in place, and the signal is const and still needed, so a
        // copy is processed.
        auto copy = b;
        vivoravi::test::processInBlocks (*p, copy, block);
        GentleSettings g;
        // A missing result fails the check, but the default-built settings are still returned.
        EXPECT_TRUE (p->takeAnalysisResult (g));
        return g;
    }
};

juce::StringArray nonEmptyLines (const juce::String& text)
{
    auto lines = juce::StringArray::fromLines (text);
    // Blank lines, such as the one a trailing newline leaves, are dropped so only value lines are
    // counted.
    lines.removeEmptyStrings();
    return lines;
}
} // namespace

TEST_F (RenderAnalyze, PrintsTheThirteenGentleSettingsTheProcessorComputes)
{
    // seconds and block repeat, for direct, what the arguments tell the tool: 2 s and 512 samples
    // when no value is given.
    struct Case { int channels; double rate; juce::StringArray args; int seconds; int block; };
    const Case cases[] = {
        { 2, 48000.0, { "--analyze" }, 2, 512 },                         // default duration
        { 2, 44100.0, { "--analyze", "3", "--block", "100" }, 3, 100 },  // explicit duration, odd block size
        { 1, 48000.0, { "--analyze=1" }, 1, 512 },                       // mono, the = form
    };
    for (const auto& c : cases)
    {
        // Half a second more than the capture, e.g. 48000 × 2.5 = 120000 samples, so the file is
        // never too short.
        const auto signal = noise (c.channels, (int) (c.rate * (c.seconds + 0.5)), 17);
        const auto file = write ("in.wav", signal, c.rate);
        auto args = c.args;
        // The input path goes last, after all options.
        args.add (file.getFullPathName());
        const auto r = render (args);
        SCOPED_TRACE (args.joinIntoString (" "));
        ASSERT_EQ (r.exitCode, 0) << r.output;

        const auto expected = direct (signal, c.rate, c.seconds, c.block);
        const auto lines = nonEmptyLines (r.output);
        // ASSERT before the loop so lines[i] stays within the array for each field.
        ASSERT_EQ (lines.size(), GentleSettings::numValues) << r.output;
        for (int i = 0; i < GentleSettings::numValues; ++i)
        {
            const auto& field = GentleSettings::fields[(size_t) i];
            // field.value is a pointer to a member of GentleSettings, applied to the expected
            // settings.
            const double value = expected.*field.value;
            EXPECT_EQ (lines[i].upToFirstOccurrenceOf ("=", false, false), field.id());
            // The tolerance scales with the value: 1e-4 × (1 + |v|), e.g. 0.0101 for a value of
            // 100.
            EXPECT_NEAR (lines[i].fromFirstOccurrenceOf ("=", false, false).getDoubleValue(), value, 1e-4 * (1.0 + std::abs (value)))
                << lines[i];
        }
        // With this seeded noise the bass change is -14 and the mono-bass frequency is 100,
        // printed without decimals.
        EXPECT_EQ (lines[0], "bassamount=-14");
        EXPECT_EQ (lines[7], "monobass=100");
        // The printed order, as the manual page and the README give it.
        const juce::StringArray order { "bassamount", "basscomp", "clarityfreq", "clarity", "airfreq", "air", "width",
                                        "monobass", "monobasson", "input", "drive", "harmonicsamount", "outputdrive" };
        // The bound on lines.size() keeps the index valid even if the count check above failed.
        for (int i = 0; i < order.size() && i < lines.size(); ++i)
            EXPECT_EQ (lines[i].upToFirstOccurrenceOf ("=", false, false), order[i]);
    }
    // Only in.wav, rewritten in each case, may be in the folder.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 1) << "analysis writes no file";

    // A clipping input gets no bass change (0 times -14): printed as 0, never "-0".
    const auto clipped = write ("clipped.wav", vivoravi::test::makeSine (2, 72000, 48000.0, 1000.0, 2.0f), 48000.0);
    // 72000 samples at 48 kHz is 1.5 s, a sine at amplitude 2 and so well past full scale,
    // analysed for 1 s.
    const auto r = render ({ "--analyze=1", clipped.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (nonEmptyLines (r.output)[0], "bassamount=0") << r.output;
}

TEST_F (RenderAnalyze, SilenceReportsNoUsableSignal)
{
    // Two seconds of zeros: long enough for the default duration, but with no signal.
    juce::AudioBuffer<float> silence (2, 48000 * 2);
    silence.clear();
    const auto r = render ({ "--analyze", write ("quiet.wav", silence, 48000.0).getFullPathName() });
    // Exit code 1 is for no usable signal, apart from the 2 that bad use gets.
    EXPECT_EQ (r.exitCode, 1);
    EXPECT_EQ (r.output.trim(), "No usable audio signal found.");
}

TEST_F (RenderAnalyze, BadUseIsAOneLineErrorAndNoFileIsTouched)
{
    // in is 3 s long; shortFile is only 1 s long, too short even for the default 2 s capture.
    const auto in = write ("in.wav", noise (2, 48000 * 3, 5), 48000.0);
    const auto shortFile = write ("short.wav", noise (2, 48000, 6), 48000.0);
    const auto existing = dir.getChildFile ("existing.wav");
    // existing is text under an audio name: a possible output that must be left alone, and an
    // input that cannot be read.
    existing.replaceWithText ("keep me");
    const auto absent = dir.getChildFile ("absent.wav");

    struct Case { juce::StringArray args; const char* mention; };
    // Each case must fail with a single line that names the problem.
    const Case cases[] = {
        { { "--analyze", in.getFullPathName(), existing.getFullPathName() }, "no output file" },
        { { "--analyze", in.getFullPathName(), absent.getFullPathName() }, "no output file" },
        { { "--analyze", "9", in.getFullPathName() }, "1 to 8" },
        { { "--analyze", "0", in.getFullPathName() }, "1 to 8" },
        { { "--analyze", "2.5", in.getFullPathName() }, "1 to 8" },
        { { "--analyze=", in.getFullPathName() }, "1 to 8" },
        { { "--analyze", "--keep-latency", in.getFullPathName() }, "keep-latency" },
        { { "--analyze", shortFile.getFullPathName() }, "too short" },
        { { "--analyze", dir.getChildFile ("missing.wav").getFullPathName() }, "not found" },
        { { "--analyze", existing.getFullPathName() }, "cannot read" },
    };
    for (const auto& c : cases)
    {
        const auto r = render (c.args);
        SCOPED_TRACE (c.args.joinIntoString (" "));
        EXPECT_EQ (r.exitCode, 2) << r.output;
        EXPECT_EQ (nonEmptyLines (r.output).size(), 1) << r.output;
        EXPECT_TRUE (r.output.contains (c.mention)) << r.output;
    }
    // Neither the refused output nor the absent path was written.
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    EXPECT_FALSE (absent.exists());
}
