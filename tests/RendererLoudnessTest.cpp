// vivoravi-render's loudness report and --match-loudness.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "RendererFixture.h"
#include "render/Loudness.h"

namespace
{
using vivoravi::test::ToolRun;

using vivoravi::test::render;

using vivoravi::test::readAudio;

// Reads the written file back and measures loudness over all of its samples at the file's own
// rate, so the tests check what reached the disk rather than what the tool printed.
vivoravi::render::Loudness loudnessOf (const juce::File& file)
{
    double rate = 0.0;
    const auto b = readAudio (file, rate);
    return vivoravi::render::measureLoudness (b, b.getNumSamples(), rate);
}

/** The number after `key` on the line starting with `lineStart`, e.g. ("output:", "integrated"). */
double figure (const juce::String& output, const juce::String& lineStart, const juce::String& key)
{
    // The first line that starts with lineStart and holds key wins; the text after key is trimmed
    // and read as a number.
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (lineStart) && line.contains (key))
            return line.fromFirstOccurrenceOf (key, false, false).trim().getDoubleValue();
    // A missing line fails the test and returns NaN, so the EXPECT_NEAR that follows also fails
    // instead of passing by chance on 0.
    ADD_FAILURE() << "no '" << key << "' on a '" << lineStart << "' line in: " << output;
    return NAN;
}

// Adds nothing of its own; the dir and write used by these tests come from RendererFolder.
class RendererLoudness : public vivoravi::test::RendererFolder
{
};
} // namespace

TEST_F (RendererLoudness, EveryRenderReportsInputAndOutputLoudness)
{
    // A -23 dBFS 1 kHz tone on both channels is -23 LUFS; +6 dB of output gain makes the output -17 LUFS.
    const auto in = write ("tone.wav", vivoravi::test::makeSine (2, 4 * 48000, 48000.0, 1000.0, (float) std::pow (10.0, -23.0 / 20.0)));
    const auto out = dir.getChildFile ("out.wav");
    // Clarity, air and width are set to 0 so that the expected -17 LUFS rests on the 6 dB of
    // output gain alone.
    const auto r = render ({ "--set", "clarity=0", "--set", "air=0", "--set", "width=0", "--set", "output=6",
                             in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_NEAR (figure (r.output, "input:", "integrated"), -23.0, 0.1) << r.output;
    EXPECT_NEAR (figure (r.output, "output:", "integrated"), -17.0, 0.1) << r.output;
    // The tone's peak is its amplitude, 10^(-23/20), so its true peak matches its loudness figure
    // of -23.
    EXPECT_NEAR (figure (r.output, "input:", "true peak"), -23.0, 0.1) << r.output;
    EXPECT_NEAR (figure (r.output, "output:", "true peak"), -17.0, 0.1) << r.output;
    // A steady tone's loudness does not vary, so its loudness range is 0 LU.
    EXPECT_NEAR (figure (r.output, "output:", "range"), 0.0, 0.1) << r.output;
    EXPECT_TRUE (r.output.contains ("LUFS") && r.output.contains (" LU,") && r.output.contains ("dBTP")) << r.output;
}

TEST_F (RendererLoudness, MatchingScalesTheOutputToTheInputLoudness)
{
    const auto in = write ("music.wav", vivoravi::test::makeTestSignal (2, 3 * 48000, 48000.0, 0.4f));
    const auto plain = dir.getChildFile ("plain.wav");
    const auto matched = dir.getChildFile ("matched.wav");
    const juce::StringArray settings { "--set", "clarity=70", "--set", "air=60", "--set", "output=5" };

    auto args = settings;
    args.addArray ({ in.getFullPathName(), plain.getFullPathName() });
    ASSERT_EQ (render (args).exitCode, 0);
    args = settings;
    args.addArray ({ "--match-loudness", in.getFullPathName(), matched.getFullPathName() });
    const auto r = render (args);
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const auto inLoudness = loudnessOf (in), plainLoudness = loudnessOf (plain), matchedLoudness = loudnessOf (matched);
    // If the plain render were not clearly louder, matching would have nothing to undo and the
    // checks below would prove nothing.
    ASSERT_GT (plainLoudness.integratedLufs - inLoudness.integratedLufs, 3.0) << "the settings should make it louder";
    EXPECT_NEAR (matchedLoudness.integratedLufs, inLoudness.integratedLufs, 0.02);

    // The printed gain is what was applied: the matched file is the plain render scaled by it, sample by sample.
    const double gainDb = figure (r.output, "loudness match:", "gain");
    // The gain is input minus plain loudness: a plain render 4 dB louder than the input gives -4
    // dB.
    EXPECT_NEAR (gainDb, inLoudness.integratedLufs - plainLoudness.integratedLufs, 0.02) << r.output;
    double rate = 0.0;
    const auto a = readAudio (plain, rate), b = readAudio (matched, rate);
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    // dB to linear: -4 dB gives 10^(-0.2), about 0.631.
    const double g = std::pow (10.0, gainDb / 20.0);
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (b.getSample (ch, i) - g * a.getSample (ch, i)));
    EXPECT_LT (worst, 2.0e-4); // the printed gain has two decimals
    EXPECT_FALSE (r.output.contains ("warning")) << r.output;
}

TEST_F (RendererLoudness, MatchedTruePeakAboveMinusOneIsAWarningNotAClip)
{
    // The output is 8 dB quieter, so matching adds 8 dB and takes the -0.5 dBFS tone back to -0.5 dBTP.
    const float amplitude = (float) std::pow (10.0, -0.5 / 20.0);
    const auto in = write ("hot.wav", vivoravi::test::makeSine (2, 2 * 48000, 48000.0, 997.0, amplitude));
    const auto out = dir.getChildFile ("out.wav");
    // output=-8 lowers the tone by 8 dB, and matching then adds those 8 dB back.
    const auto r = render ({ "--match-loudness", "--set", "clarity=0", "--set", "air=0", "--set", "width=0",
                             "--set", "output=-8", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // The hot peak yields only a warning; the render still exits with 0.
    EXPECT_TRUE (r.output.contains ("warning: true peak after loudness matching is")) << r.output;
    EXPECT_NEAR (figure (r.output, "loudness match:", "gain"), 8.0, 0.02) << r.output;

    double rate = 0.0;
    const auto written = readAudio (out, rate);
    // The written peak is the input's amplitude, so no limiting or clipping was applied after
    // matching.
    EXPECT_NEAR (written.getMagnitude (0, written.getNumSamples()), amplitude, 2.0e-3);
}

TEST_F (RendererLoudness, WhatCannotBeMatchedGetsNoGainAndTheRealReason)
{
    juce::AudioBuffer<float> silence (2, 48000);
    // Cleared so that the buffer holds zeros, which is what the silent case needs.
    silence.clear();
    // A tone with a few damaged samples: ten at 1e30 once asked for +581.75 dB, three NaN gave "silent".
    auto huge = vivoravi::test::makeSine (2, 96000, 48000.0, 1000.0, 0.25f);
    // Copied before any damage, so each of the two buffers carries only its own fault.
    auto notANumber = huge;
    // Ten samples 997 frames apart, alternating between the two channels.
    for (int i = 0; i < 10; ++i)
        huge.setSample (i % 2, 5000 + 997 * i, 1.0e30f);
    for (int i = 0; i < 3; ++i)
        notANumber.setSample (0, 7000 + 1234 * i, std::numeric_limits<float>::quiet_NaN());
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        const char* reason;
    };
    const Case cases[] = {
        { "silence.wav", silence, "the input has no integrated loudness (silent, or shorter than 0.4 s)" },
        { "short.wav", vivoravi::test::makeSine (2, 9000, 48000.0, 1000.0, 0.5f), "(silent, or shorter than 0.4 s)" }, // under one 400 ms block
        { "huge.wav", huge, "dB, more than the 48 dB the renderer applies" },
        { "nan.wav", notANumber, "the input holds 3 samples that are not finite numbers (NaN or infinity)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = write (c.name, c.audio);
        const auto out = dir.getChildFile (juce::String ("out-") + c.name);
        // Every case also gets output=-6, so a match would show as a printed gain line; none may
        // appear.
        const auto r = render ({ "--match-loudness", "--set", "output=-6", in.getFullPathName(), out.getFullPathName() });
        // Unmatchable input is not an error: the tool exits with 0, writes the file and states the
        // reason.
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains (juce::String ("loudness match: no gain applied: ") )) << r.output;
        EXPECT_TRUE (r.output.contains (c.reason)) << r.output;
        // Without a gain line, the output keeps its -6 dB unchanged.
        EXPECT_FALSE (r.output.contains ("loudness match: gain")) << r.output;
        EXPECT_TRUE (out.existsAsFile());
    }
}
