/*
 * Runs the renderer end to end on WAV files and checks what it writes. Neutral settings must
 * return the input sample-aligned, and --keep-latency must leave the processor's latency in the
 * file. Bad arguments or input must fail with one line and leave every file as it was. Mono must
 * stay mono, and links, names at the length limit and device nodes must be written in place.
 * Before each test, SetUp writes a generated stereo 44.1 kHz signal to in.wav and keeps it in
 * inputSignal for comparison.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "RendererFixture.h"

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
using RunResult = vivoravi::test::ToolRun;
using vivoravi::test::render;

// Turns readAudio's pointer out-parameter for the bit depth into a reference.
juce::AudioBuffer<float> readWav (const juce::File& file, double& rate, int& bits)
{
    return vivoravi::test::readAudio (file, rate, &bits);
}

class RendererTest : public vivoravi::test::RendererFolder
{
protected:
    void SetUp() override
    {
        // The base SetUp runs before in.wav is written into the fixture's folder.
        RendererFolder::SetUp();
        inputSignal = vivoravi::test::makeTestSignal (2, 20000, 44100.0, 0.8f);
        input = write ("in.wav", inputSignal, 44100.0);
    }

    juce::AudioBuffer<float> inputSignal;
};
} // namespace

// Block size 333 does not divide 20000 samples, so the last block is partial. The output must
// still match the input within 1e-6 at full length, with the latency removed.
TEST_F (RendererTest, NeutralSettingsGiveTheInputBackSampleAligned)
{
    const auto output = dir.getChildFile ("out.wav");
    const auto r = render ({ "--set", "clarity=0", "--set", "midfocus=0", "--set", "air=0", "--set", "width=0",
                                  "--block", "333", input.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("latency:")) << r.output;
    EXPECT_TRUE (r.output.contains ("dBFS")) << r.output;

    double rate = 0;
    int bits = 0;
    const auto out = readWav (output, rate, bits);
    EXPECT_EQ (rate, 44100.0);
    // The output is written as 32-bit.
    EXPECT_EQ (bits, 32);
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), inputSignal.getNumSamples());
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            worst = std::max (worst, (double) std::abs (out.getSample (ch, i) - inputSignal.getSample (ch, i)));
    EXPECT_LT (worst, 1.0e-6);
}

TEST_F (RendererTest, KeepLatencyWritesTheRawHostOutput)
{
    const auto output = dir.getChildFile ("raw.wav");
    const auto r = render ({ "--keep-latency", "--set", "clarity=0", "--set", "air=0", "--set", "width=0",
                                  input.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    double rate = 0;
    int bits = 0;
    const auto out = readWav (output, rate, bits);
    ASSERT_EQ (out.getNumSamples(), inputSignal.getNumSamples());

    // A fresh processor prepared at the input's rate gives the latency that the raw output is
    // expected to keep.
    KarvoSonicAudioProcessor reference;
    reference.prepareToPlay (44100.0, 512);
    const int latency = reference.getLatencySamples();
    ASSERT_GT (latency, 0);
    for (int i = 0; i < latency; ++i)
        EXPECT_EQ (out.getSample (0, i), 0.0f);
    // The raw output is shifted by the latency at the same length. If the latency were 64, output
    // sample 164 would have to match input sample 100.
    EXPECT_NEAR (out.getSample (0, latency + 100), inputSignal.getSample (0, 100), 1.0e-6);
}

TEST_F (RendererTest, BadInputFailsCleanlyAndLeavesTheOutputAlone)
{
    const auto output = dir.getChildFile ("existing.wav");
    output.replaceWithText ("keep me");
    const auto absent = dir.getChildFile ("absent.wav");
    const auto notAudio = dir.getChildFile ("notaudio.wav");
    notAudio.replaceWithText ("this is not audio");
    const auto quad = dir.getChildFile ("quad.wav");
    // A four-channel file is used to reach the channel-count error.
    ASSERT_TRUE (vivoravi::test::writeWav (quad, juce::AudioBuffer<float> (4, 100), 48000.0));

    struct Case { juce::StringArray args; const char* mentions; };
    const Case cases[] = {
        { { absent.getFullPathName(), output.getFullPathName() }, "not found" },
        { { notAudio.getFullPathName(), output.getFullPathName() }, "cannot read" },
        { { "--set", "nosuch=1", input.getFullPathName(), output.getFullPathName() }, "unknown parameter" },
        { { "--set", "width=101", input.getFullPathName(), output.getFullPathName() }, "outside" },
        { { "--set", "ceiling=-12.5", input.getFullPathName(), output.getFullPathName() }, "outside" },
        { { "--set", "width", input.getFullPathName(), output.getFullPathName() }, "malformed" },
        { { "--set", "width=abc", input.getFullPathName(), output.getFullPathName() }, "malformed" },
        { { "--set", "=3", input.getFullPathName(), output.getFullPathName() }, "malformed" },
        { { quad.getFullPathName(), output.getFullPathName() }, "channels" },
        { { input.getFullPathName(), input.getFullPathName() }, "same as the input" },
        { { "--block", "0", input.getFullPathName(), output.getFullPathName() }, "--block" },
        { { "--frobnicate", input.getFullPathName(), output.getFullPathName() }, "unknown option" },
        { { input.getFullPathName() }, "expected INPUT and OUTPUT" },
    };

    juce::MemoryBlock inputBefore, inputAfter;
    input.loadFileAsData (inputBefore);
    for (const auto& c : cases)
    {
        const auto r = render (c.args);
        EXPECT_NE (r.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (r.output.contains (c.mentions)) << c.args.joinIntoString (" ") << " -> " << r.output;
        // Each error must fit on one line after trimming.
        EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << "one line expected: " << r.output;
        EXPECT_EQ (output.loadFileAsString(), "keep me");
        // The first case reads absent.wav, and no failing run may create it.
        EXPECT_FALSE (absent.exists());
    }
    input.loadFileAsData (inputAfter);
    EXPECT_EQ (inputAfter, inputBefore);
    // Only in.wav, existing.wav, notaudio.wav and quad.wav may remain, so no partial output was
    // left.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 4); // no stray partial files
}

TEST_F (RendererTest, MonoFilesStayMono)
{
    const auto mono = dir.getChildFile ("mono.wav");
    // Mono at 48 kHz, unlike the stereo 44.1 kHz input from SetUp.
    ASSERT_TRUE (vivoravi::test::writeWav (mono, vivoravi::test::makeTestSignal (1, 5000, 48000.0, 0.5f), 48000.0));
    const auto output = dir.getChildFile ("mono-out.wav");
    const auto r = render ({ mono.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    double rate = 0;
    int bits = 0;
    const auto out = readWav (output, rate, bits);
    EXPECT_EQ (out.getNumChannels(), 1);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (out.getNumSamples(), 5000);
}

// A device takes the file in place (a FIFO too: what it is given is the output table's), a link has its target
// replaced and stays a link, and a name at the file system's limit is written like any other.
TEST_F (RendererTest, OutputsThatAreNotRegularFilesAreWrittenInPlaceOrThroughTheirLink)
{
    // The reference bytes are the render to a plain file name, and every output below must equal
    // them.
    const auto expected = renderToBytes ({}, "reference.wav");
    ASSERT_GT (expected.getSize(), 1000u);
    struct stat st {};

    ASSERT_TRUE (dir.getChildFile ("sub").createDirectory());
    // The link target is relative, so it resolves inside dir to sub/target.wav.
    ASSERT_EQ (::symlink ("sub/target.wav", path ("link.wav").toRawUTF8()), 0);
    EXPECT_TRUE (renderToBytes ({}, "link.wav") == expected);
    EXPECT_TRUE (vivoravi::test::bytesOf (file ("sub/target.wav")) == expected);
    EXPECT_TRUE (file ("link.wav").isSymbolicLink());

    // The name is 251 + 4 = 255 characters long.
    const auto longName = juce::String::repeatedString ("n", 251) + ".wav";
    EXPECT_TRUE (renderToBytes ({}, longName) == expected);

    // The wildcard .* matches only names that begin with a dot, searched recursively, and none may
    // remain after the renders above.
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, true, ".*").size(), 0) << "a temporary was left";

    // A device node of our own like /dev/null (the real one is never at risk): written into, still a device.
    if (::mknod (path ("null").toRawUTF8(), S_IFCHR | 0600, makedev (1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here: the device case did not run";
    const auto toDevice = render ({ input.getFullPathName(), path ("null") });
    EXPECT_EQ (toDevice.exitCode, 0) << toDevice.output;
    // lstat checks the node itself rather than what it might point to, and it must still be a
    // character device.
    ASSERT_EQ (::lstat (path ("null").toRawUTF8(), &st), 0);
    EXPECT_TRUE (S_ISCHR (st.st_mode));
}
