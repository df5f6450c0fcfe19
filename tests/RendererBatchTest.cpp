// vivoravi-render --out-dir: many inputs, one setting, several jobs, and the errors refused before anything runs.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "RendererFixture.h"

namespace
{
using vivoravi::test::ToolRun;

using vivoravi::test::bytesOf;
using vivoravi::test::render;

// Fixture with in/ and out/ folders and three inputs differing in channels, rate and format:
// stereo 30000 samples at 44.1 kHz, mono 24000 at 48 kHz, and a 24-bit stereo FLAC of 20000
// samples at 96 kHz.
class RendererBatch : public vivoravi::test::RendererFolder
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so dir exists before its children are made.
        RendererFolder::SetUp();
        inDir = dir.getChildFile ("in");
        outDir = dir.getChildFile ("out");
        inDir.createDirectory();
        outDir.createDirectory();
        stereo = inDir.getChildFile ("stereo.wav");
        mono = inDir.getChildFile ("mono.wav");
        // ASSERT inside SetUp stops the test if an input cannot be written.
        ASSERT_TRUE (vivoravi::test::writeWav (stereo, vivoravi::test::makeTestSignal (2, 30000, 44100.0, 0.5f), 44100.0));
        ASSERT_TRUE (vivoravi::test::writeWav (mono, vivoravi::test::makeTestSignal (1, 24000, 48000.0, 0.3f, 3), 48000.0));

        // A third input in FLAC, so the batch reads more than one format.
        flac = inDir.getChildFile ("third.flac");
        juce::FlacAudioFormat format;
        const auto signal = vivoravi::test::makeTestSignal (2, 20000, 96000.0, 0.6f, 11);
        // The writer takes ownership of the released stream; when the unique_ptr goes out of scope
        // at the end of SetUp the FLAC is finished before any test reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (flac.createOutputStream().release(), 96000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
    }
    juce::File inDir, outDir, stereo, mono, flac;
};

// One shared setting for the batch and the single-file runs, so their outputs can be compared byte
// for byte.
const juce::StringArray settings { "--preset", "2", "--set", "harmonicsamount=30", "--set", "drive=40" };
} // namespace

TEST_F (RendererBatch, EveryInputIsRenderedAsItsSingleFileRenderWouldBe)
{
    auto args = settings;
    // Two jobs allow two inputs to render at once.
    args.addArray ({ "--match-loudness", "--jobs", "2", "--out-dir", outDir.getFullPathName(), stereo.getFullPathName(),
                     mono.getFullPathName(), flac.getFullPathName() });
    const auto r = render (args);
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const auto lines = juce::StringArray::fromLines (r.output);
    for (const auto* name : { "stereo.wav", "mono.wav", "third.flac" })
    {
        // One progress line per finished file (stderr is not a terminal here) and one summary row.
        int progressLines = 0, summaryRows = 0;
        for (const auto& line : lines)
        {
            // Each match adds 1. A progress line starts with "[" and holds "] name -> " and a LUFS
            // figure.
            progressLines += line.startsWith ("[") && line.contains (juce::String ("] ") + name + " -> ") && line.contains ("LUFS");
            // A summary row starts with the file name and is not marked FAILED.
            summaryRows += line.startsWith (name) && ! line.contains ("FAILED");
        }
        EXPECT_EQ (progressLines, 1) << name << "\n" << r.output;
        EXPECT_EQ (summaryRows, 1) << name << "\n" << r.output;
    }
    EXPECT_TRUE (r.output.contains ("rendered 3 of 3 files")) << r.output;
    EXPECT_TRUE (r.output.contains ("in LUFS") && r.output.contains ("out dBTP") && r.output.contains ("gain dB")) << r.output;

    // Same bytes as the one-file form with the same settings: each job had a processor of its own.
    for (const auto& source : { stereo, mono, flac })
    {
        // Batch outputs keep the input's base name with .wav, so third.flac becomes third.wav.
        const auto batchOut = outDir.getChildFile (source.getFileNameWithoutExtension() + ".wav");
        const auto single = dir.getChildFile ("single-" + source.getFileNameWithoutExtension() + ".wav");
        auto one = settings;
        one.addArray ({ "--match-loudness", source.getFullPathName(), single.getFullPathName() });
        // Same settings and loudness matching, but one input and an explicit output path.
        ASSERT_EQ (render (one).exitCode, 0);
        ASSERT_TRUE (batchOut.existsAsFile()) << batchOut.getFullPathName();
        EXPECT_TRUE (bytesOf (batchOut) == bytesOf (single)) << source.getFileName();
    }
    // Exactly the three outputs, with nothing else left in the folder.
    EXPECT_EQ (outDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3);
}

TEST_F (RendererBatch, UnreadableInputsFailAloneAndLeaveNothingBehind)
{
    // A text file under a .wav name, a 4-channel WAV of 100 samples, and a path that is never
    // created.
    const auto notAudio = inDir.getChildFile ("notaudio.wav");
    notAudio.replaceWithText ("not audio at all");
    const auto quad = inDir.getChildFile ("quad.wav");
    ASSERT_TRUE (vivoravi::test::writeWav (quad, juce::AudioBuffer<float> (4, 100), 48000.0));
    const auto missing = inDir.getChildFile ("missing.wav");

    const auto r = render ({ "--jobs", "3", "--out-dir", outDir.getFullPathName(), notAudio.getFullPathName(),
                             stereo.getFullPathName(), missing.getFullPathName(), quad.getFullPathName(),
                             mono.getFullPathName() });
    // Exit code 1 when some files fail; 2 of 5 means only stereo and mono were rendered.
    EXPECT_EQ (r.exitCode, 1) << r.output;
    EXPECT_TRUE (r.output.contains ("rendered 2 of 5 files")) << r.output;
    for (const auto& [name, reason] : { std::pair { "notaudio.wav", "cannot read" }, std::pair { "missing.wav", "not found" },
                                        std::pair { "quad.wav", "channels" } })
    {
        int rows = 0;
        for (const auto& line : juce::StringArray::fromLines (r.output))
            rows += line.startsWith (name) && line.contains ("FAILED") && line.contains (reason);
        EXPECT_EQ (rows, 1) << name << "\n" << r.output;
    }
    juce::StringArray written;
    for (const auto& f : outDir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        written.add (f.getFileName());
    // Sorting makes the joined list independent of the order the folder is listed in.
    written.sort (false);
    EXPECT_EQ (written.joinIntoString (","), "mono.wav,stereo.wav"); // no partial or empty files
}

TEST_F (RendererBatch, BadBatchAndPlotArgumentsAreRefusedBeforeAnythingRuns)
{
    const auto aFile = dir.getChildFile ("plain.txt");
    aFile.replaceWithText ("x");
    // stereo.flac shares its base name with stereo.wav, so both would map to out/stereo.wav.
    const auto sameBase = inDir.getChildFile ("stereo.flac");
    sameBase.replaceWithText ("would also become stereo.wav");
    const auto plot = dir.getChildFile ("plot.png");
    const auto in = stereo.getFullPathName(), out = outDir.getFullPathName();
    const auto missingDir = dir.getChildFile ("nowhere").getFullPathName();

    struct Case
    {
        juce::StringArray args;
        const char* mentions;
    };
    // Every case holds one flaw and must end with exit code 2 and one line containing the given
    // text.
    const Case cases[] = {
        { { "--jobs", "0", "--out-dir", out, in }, "--jobs" },
        { { "--jobs", "-2", "--out-dir", out, in }, "--jobs" },
        { { "--jobs", "two", "--out-dir", out, in }, "--jobs" },
        { { "--jobs=1.5", "--out-dir", out, in }, "--jobs" },
        { { "--out-dir", out, in, "--jobs" }, "--jobs" },
        { { "--jobs", "2", in, dir.getChildFile ("x.wav").getFullPathName() }, "--jobs needs --out-dir" },
        { { "--out-dir", missingDir, in }, "does not exist" },
        { { "--out-dir", aFile.getFullPathName(), in }, "not a folder" },
        { { "--out-dir", out }, "INPUT" },
        { { "--out-dir", "", in }, "--out-dir" },
        { { "--out-dir", out, "--out-dir", out, in }, "twice" },
        { { "--out-dir", out, in, mono.getFullPathName(), in }, "would both write" },
        { { "--out-dir", out, in, sameBase.getFullPathName() }, "would both write" },
        { { "--out-dir", inDir.getFullPathName(), mono.getFullPathName() }, "would replace the input" },
        { { "--out-dir", out, "--set", "width=300", in }, "outside" },
        { { "--out-dir", out, "--set", "nosuch=1", in }, "unknown parameter" },
        { { "--out-dir", out, "--match-loudness=yes", in }, "takes no value" },
        { { "--out-dir", out, "--analyze", in }, "--analyze cannot be combined" },
        { { "--out-dir", out, "--plot", missingDir + "/p.png", in }, "--plot" },
        { { "--out-dir", out, "--plot", outDir.getFullPathName(), in }, "--plot writes a .png file" },
        { { "--out-dir", out, "--plot-data", missingDir + "/p.csv", in }, "--plot-data" },
        { { "--out-dir", out, "--plot", plot.getFullPathName(), "--plot-data", plot.getFullPathName(), in }, "--plot-data writes a .csv file" },
        { { "--out-dir", out, "--plot", in, in }, "--plot writes a .png file" },
        { { "--out-dir", out, "--plot-data", outDir.getChildFile ("mono.wav").getFullPathName(), in, mono.getFullPathName() },
          "--plot-data writes a .csv file" },
        { { "--plot", dir.getChildFile ("x.png").getFullPathName(), in, dir.getChildFile ("x.png").getFullPathName() },
          "is the output" },
        { { "--plot" }, "--plot needs a file path" },
        { { "--plot", plot.getFullPathName(), "--plot", plot.getFullPathName() }, "twice" },
        { { "--plot-data", missingDir + "/p.csv" }, "folder does not exist" },
        { { "--plot", plot.getFullPathName(), in }, "expected INPUT and OUTPUT" },
    };

    // The input's bytes are kept to show afterwards that no refused run changed it.
    juce::MemoryBlock inputBefore = bytesOf (stereo);
    for (const auto& c : cases)
    {
        const auto r = render (c.args);
        const auto shown = c.args.joinIntoString (" ");
        EXPECT_EQ (r.exitCode, 2) << shown << " -> " << r.output;
        EXPECT_TRUE (r.output.contains (c.mentions)) << shown << " -> " << r.output;
        EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << "one line expected: " << r.output;
        // After every case the output folder stays empty and the plot file is never created.
        EXPECT_EQ (outDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << shown;
        EXPECT_FALSE (plot.exists()) << shown;
    }
    EXPECT_TRUE (bytesOf (stereo) == inputBefore);
    // Four entries: stereo.wav, mono.wav, third.flac and stereo.flac.
    EXPECT_EQ (inDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 4); // no stray temporaries
}

TEST_F (RendererBatch, OnATerminalStderrShowsAProgressBar)
{
    // script(1) gives the renderer a terminal; the bar redraws in place with files done, percent and time left.
    if (! juce::File ("/usr/bin/script").existsAsFile())
        GTEST_SKIP() << "script(1) not installed";
    // One job, so the two files finish one after the other and the bar passes through 1/2.
    const auto command = juce::String (VIVORAVI_RENDER_EXE) + " --jobs 1 --out-dir " + outDir.getFullPathName() + " "
                         + stereo.getFullPathName() + " " + mono.getFullPathName();
    // script runs the command under a pseudo-terminal: -q quiet, -e returns the command's exit
    // code, -c gives the command, and /dev/null discards the typescript.
    const auto r = vivoravi::test::runTool ("/usr/bin/script", { "-qec", command, "/dev/null" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // A carriage return before "[" shows the bar being redrawn on the same line.
    EXPECT_TRUE (r.output.contains ("\r[")) << r.output;
    EXPECT_TRUE (r.output.contains ("] 1/2 files")) << r.output;
    EXPECT_TRUE (r.output.contains ("100%")) << r.output;
    EXPECT_TRUE (r.output.contains (" left")) << r.output;
    // The "[1/2] " per-file form is the one used when stderr is not a terminal.
    EXPECT_FALSE (r.output.contains ("[1/2] ")) << "no per-file lines on a terminal: " << r.output;
    EXPECT_TRUE (r.output.contains ("rendered 2 of 2 files")) << r.output;
}
