// What vivoravi-render writes: the format the output's extension names (or --format in a batch), the bits asked
// for, TPDF dither when reducing to integers (reproducible, at the level it should have), and nothing for a name
// without one of the formats' extensions.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "RendererFixture.h"

using vivoravi::test::bytesOf;
using vivoravi::test::render;

namespace
{
class RendererOutput : public vivoravi::test::RendererFolderWithInput
{
protected:
    /** The output rendered as the 32-bit float WAV of the default settings: what every format holds, rounded. */
    juce::AudioBuffer<float> reference()
    {
        renderToBytes ({}, "reference.wav");
        double rate = 0;
        return vivoravi::test::readAudio (file ("reference.wav"), rate);
    }
};

/** Root mean square and mean of (a - b) over every sample, in units of `step`. */
std::pair<double, double> errorInSteps (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, double step)
{
    double sum = 0, sumSquares = 0;
    const auto n = (double) a.getNumSamples() * a.getNumChannels();
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const double e = ((double) a.getSample (ch, i) - (double) b.getSample (ch, i)) / step;
            sum += e;
            sumSquares += e * e;
        }
    return { std::sqrt (sumSquares / n), sum / n };
}
} // namespace

TEST_F (RendererOutput, EachFormatAndBitDepthReadsBackAsAsked)
{
    const auto expected = reference();
    ASSERT_GT (expected.getNumSamples(), 0);

    struct Case
    {
        const char* name;
        juce::StringArray args;
        const char* magic; // the file's first four bytes
        int bits;          // as the framework's reader reports them
    };
    const Case cases[] {
        { "default.wav", {}, "RIFF", 32 },
        { "24.wav", { "--bits", "24" }, "RIFF", 24 },
        { "16.wav", { "--bits", "16" }, "RIFF", 16 },
        { "default.flac", {}, "fLaC", 24 },
        { "16.flac", { "--bits", "16" }, "fLaC", 16 },
        { "default.aiff", {}, "FORM", 32 },
        { "24.aif", { "--bits", "24" }, "FORM", 24 },
        { "16-undithered.AIFF", { "--bits", "16", "--dither", "none" }, "FORM", 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = renderToBytes (c.args, c.name);
        ASSERT_GE (bytes.getSize(), 4u);
        EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()), 4), c.magic);
        double rate = 0;
        int bits = 0;
        const auto got = vivoravi::test::readAudio (file (c.name), rate, &bits);
        EXPECT_EQ (bits, c.bits);
        EXPECT_EQ (rate, 44100.0);
        ASSERT_EQ (got.getNumSamples(), expected.getNumSamples());
        ASSERT_EQ (got.getNumChannels(), expected.getNumChannels());
        // Float outputs hold the same samples; integer ones are within a step and a half of them (the dither's
        // +-1 step and the rounding's half).
        const double step = c.bits == 32 ? 0.0 : std::ldexp (1.0, 1 - c.bits);
        for (int ch = 0; ch < got.getNumChannels(); ++ch)
            for (int i = 0; i < got.getNumSamples(); ++i)
                ASSERT_LE (std::abs (got.getSample (ch, i) - expected.getSample (ch, i)), 1.5 * step) << ch << ", " << i;
    }

    // A batch takes its outputs' format and extension from --format.
    const auto outDir = file ("out");
    ASSERT_TRUE (outDir.createDirectory());
    const auto r = render ({ "--out-dir", outDir.getFullPathName(), "--format", "flac", "--bits", "16", input.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (bytesOf (outDir.getChildFile ("in.flac")), bytesOf (file ("16.flac")));
}

TEST_F (RendererOutput, SixteenBitDitherIsReproducibleNoiseAtItsLevel)
{
    // A quiet, slowly varying signal: without dither its rounding error would follow the signal.
    input = write ("quiet.wav", vivoravi::test::makeTestSignal (2, 44100, 44100.0, 0.01f), 44100.0);
    const auto expected = reference();
    const auto dithered = renderToBytes ({ "--bits", "16" }, "dithered.wav");
    EXPECT_EQ (renderToBytes ({ "--bits", "16" }, "again.wav"), dithered) << "the dither differs between runs";
    renderToBytes ({ "--bits", "16", "--dither", "none" }, "plain.wav");

    double rate = 0;
    const double step = std::ldexp (1.0, -15);
    const auto [ditheredRms, ditheredMean] = errorInSteps (vivoravi::test::readAudio (file ("dithered.wav"), rate), expected, step);
    const auto [plainRms, plainMean] = errorInSteps (vivoravi::test::readAudio (file ("plain.wav"), rate), expected, step);
    // Rounding alone: uniform error, rms 1/sqrt(12) step. TPDF dither of +-1 step adds 1/6: rms 1/2 step.
    EXPECT_NEAR (plainRms, 1.0 / std::sqrt (12.0), 0.03);
    EXPECT_NEAR (ditheredRms, 0.5, 0.03);
    EXPECT_NEAR (ditheredMean, 0.0, 0.02);
    EXPECT_NEAR (plainMean, 0.0, 0.02);
}

TEST_F (RendererOutput, ANameWithoutAFormatsExtensionOrBitsTheFormatCannotHoldAreRefused)
{
    struct Case
    {
        juce::StringArray options;
        const char* output;
        const char* message;
    };
    const Case cases[] {
        { {}, "out.mp3", "does not end in .wav, .flac, .aif or .aiff" },
        { {}, "out", "does not end in .wav, .flac, .aif or .aiff" },
        { { "--bits", "32" }, "out.flac", "FLAC holds at most 24 bits" },
        { { "--bits", "20" }, "out.wav", "--bits takes 16, 24 or 32" },
        { { "--format", "flac" }, "out.wav", "--format needs --out-dir" },
    };
    for (const auto& c : cases)
    {
        auto args = c.options;
        args.add (input.getFullPathName());
        args.add (path (c.output));
        const auto r = render (args);
        EXPECT_EQ (r.exitCode, 2) << args.joinIntoString (" ") << "\n" << r.output;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
    }
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "out*").size(), 0);
}

TEST_F (RendererOutput, BroadcastInfoAndCuePointsSurviveIntoAWavOutput)
{
    auto values = juce::WavAudioFormat::createBWAVMetadata ("a take", "a recorder", "ref-17", juce::Time (2026, 0, 2, 3, 4), 123456,
                                                            "A=PCM,F=44100,W=24");
    values.set (juce::WavAudioFormat::riffInfoArtist, "an artist");
    values.set (juce::WavAudioFormat::riffInfoTitle, "a title");
    values.set ("NumCuePoints", "2");
    values.set ("Cue0Identifier", "1");
    values.set ("Cue0Offset", "1000");
    values.set ("Cue1Identifier", "2");
    values.set ("Cue1Offset", "9000");
    input = file ("tagged.wav");
    {
        juce::WavAudioFormat wav;
        const auto signal = vivoravi::test::makeTestSignal (2, 12000, 44100.0);
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (input.createOutputStream().release(), 44100.0, 2, 24, values, 0));
        ASSERT_TRUE (w != nullptr && w->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
    }
    auto metadataOf = [] (const juce::File& f) {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (f.createInputStream().release(), true));
        return r != nullptr ? r->metadataValues : juce::StringPairArray();
    };
    const auto written = metadataOf (input);
    ASSERT_EQ (written["bwav description"], "a take");
    ASSERT_EQ (written["Cue1Offset"], "9000");

    for (const auto& name : { "out.wav", "out-16.wav" })
    {
        renderToBytes (juce::String (name) == "out.wav" ? juce::StringArray() : juce::StringArray { "--bits", "16" }, name);
        const auto carried = metadataOf (file (name));
        int compared = 0;
        for (const auto& key : written.getAllKeys()) // the bext, INFO and cue chunks' figures
            if (key.startsWith ("bwav") || key.startsWith ("Cue") || key == "NumCuePoints" || key == "IART" || key == "INAM")
            {
                EXPECT_EQ (carried[key], written[key]) << name << ": " << key;
                ++compared;
            }
        EXPECT_GE (compared, 12);
        double rate = 0;
        EXPECT_EQ (vivoravi::test::readAudio (file (name), rate).getNumSamples(), 12000) << name;
    }
    const auto r = render ({ input.getFullPathName(), path ("out.flac") });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("carried into WAV outputs only, not this FLAC file")) << r.output;
}
