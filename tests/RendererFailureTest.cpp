// vivoravi-render where writing goes wrong: destinations that cannot be written, clashing outputs, a full
// filesystem and a batch interrupted by a signal. Whatever happens, no partial output and no hidden temporary
// file is left, and files that were there stay as they were.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "RendererFixture.h"

#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using vivoravi::test::bytesOf;
using vivoravi::test::render;

namespace
{
/** Every file and folder below `root`, by relative path, with the file's bytes (empty for a folder). */
std::map<juce::String, juce::MemoryBlock> contentsBelow (const juce::File& root)
{
    std::map<juce::String, juce::MemoryBlock> all;
    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true, "*"))
        all[f.getRelativePathFrom (root) + (f.isDirectory() ? "/" : "")] = f.isDirectory() ? juce::MemoryBlock() : bytesOf (f);
    return all;
}

/** Hidden files below `root`: the renderer's temporaries are hidden siblings of their destinations. */
juce::StringArray hiddenFilesBelow (const juce::File& root)
{
    juce::StringArray names;
    for (const auto& f : root.findChildFiles (juce::File::findFiles, true, ".*"))
        names.add (f.getRelativePathFrom (root));
    return names;
}

class RendererFailure : public vivoravi::test::RendererFolderWithInput
{
protected:
    void SetUp() override
    {
        RendererFolderWithInput::SetUp();
        existing = file ("existing.wav");
        existing.replaceWithText ("keep me");
        plainFile = file ("plain.txt");
        plainFile.replaceWithText ("a file, not a folder");
        emptyDir = file ("empty-dir");
        fullDir = file ("full-dir");
        outDir = file ("out");
        ASSERT_TRUE (emptyDir.createDirectory() && fullDir.createDirectory() && outDir.createDirectory());
        fullDir.getChildFile ("inside.txt").replaceWithText ("content");
    }

    juce::File existing, plainFile, emptyDir, fullDir, outDir;
};
} // namespace

TEST_F (RendererFailure, DestinationsThatCannotBeWrittenAreRefusedBeforeAnythingIsWritten)
{
    const auto in = input.getFullPathName(), out = outDir.getFullPathName();
    const auto state = file ("settings.vstpreset");
    ASSERT_EQ (render ({ "--save-state", state.getFullPathName() }).exitCode, 0);
    const auto folderPreset = file ("folder.vstpreset");
    ASSERT_TRUE (folderPreset.createDirectory());
    struct Case { const char* name; juce::StringArray args; const char* mentions; };
    const Case cases[] = {
        { "missing output folder", { in, path ("nowhere/out.wav") }, "output folder does not exist" },
        { "output is an empty folder", { in, emptyDir.getFullPathName() }, "output path is a directory" },
        { "output is a folder with files", { in, fullDir.getFullPathName() }, "output path is a directory" },
        { "output folder is a regular file", { in, plainFile.getFullPathName() + "/out.wav" }, "output folder" },
        { "--save-state onto the output", { "--save-state", path ("o.vstpreset"), in, path ("o.vstpreset") },
          "--save-state file is one of the input or output files" },
        { "--save-state onto the input", { "--save-state", state.getFullPathName(), state.getFullPathName(), existing.getFullPathName() },
          "--save-state file is one of the input or output files" },
        { "--save-state onto a batch output", { "--out-dir", out, "--save-state", outDir.getChildFile ("in.wav").getFullPathName(), in },
          "does not end in .vstpreset" },
        { "--save-state onto the plot", { "--plot", path ("p.png"), "--save-state", path ("p.png"), in, path ("o.wav") },
          "does not end in .vstpreset" },
        { "--save-state onto the --state file", { "--state", state.getFullPathName(), "--save-state", state.getFullPathName() },
          "--save-state names the same file as another option" },
        { "--save-state onto a folder", { "--save-state", folderPreset.getFullPathName(), in, path ("o.wav") }, "is a directory" },
        { "--save-state onto an audio file", { "--save-state", existing.getFullPathName() }, "does not end in .vstpreset" },
        { "--plot onto an audio file", { "--plot", existing.getFullPathName() }, "does not end in .png" },
        { "output ending in a slash", { in, path ("o") + "/" }, "output path is a directory" },
        { "--save-state in a missing folder", { "--save-state", path ("nowhere/s.vstpreset") }, "folder does not exist" },
        { "--save-state in a regular file", { "--save-state", plainFile.getFullPathName() + "/s.vstpreset" }, "folder does not exist" },
    };

    const auto before = contentsBelow (dir);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = render (c.args);
        EXPECT_EQ (r.exitCode, 2) << r.output;
        EXPECT_TRUE (r.output.contains (c.mentions)) << r.output;
        EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << "one line expected: " << r.output;
        EXPECT_TRUE (contentsBelow (dir) == before) << "files changed";
        EXPECT_EQ (hiddenFilesBelow (dir).joinIntoString (", "), "");
    }
}

TEST_F (RendererFailure, AFolderInPlaceOfABatchOutputFailsThatFileAloneAndStays)
{
    // The batch has no up-front check for its outputs: an output name taken by a folder (empty or not) fails at
    // the move into place, and the folder is kept as it was.
    for (const auto& name : { "a", "b", "c" })
        ASSERT_TRUE (input.copyFileTo (file (juce::String (name) + ".wav")));
    ASSERT_TRUE (outDir.getChildFile ("a.wav").createDirectory());
    ASSERT_TRUE (outDir.getChildFile ("c.wav").createDirectory());
    outDir.getChildFile ("c.wav").getChildFile ("inside.txt").replaceWithText ("content");

    const auto r = render ({ "--jobs", "1", "--out-dir", outDir.getFullPathName(), path ("a.wav"), path ("b.wav"), path ("c.wav") });
    EXPECT_EQ (r.exitCode, 1) << r.output;
    EXPECT_TRUE (r.output.contains ("rendered 1 of 3 files")) << r.output;
    for (const auto& name : { "a.wav", "c.wav" })
    {
        int rows = 0;
        for (const auto& line : juce::StringArray::fromLines (r.output))
            rows += line.startsWith (name) && line.contains ("FAILED") && line.contains ("is a directory");
        EXPECT_EQ (rows, 1) << name << "\n" << r.output;
    }
    EXPECT_TRUE (outDir.getChildFile ("a.wav").isDirectory());
    EXPECT_EQ (outDir.getChildFile ("a.wav").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (outDir.getChildFile ("c.wav").getChildFile ("inside.txt").loadFileAsString(), "content");
    double rate = 0;
    EXPECT_EQ (vivoravi::test::readAudio (outDir.getChildFile ("b.wav"), rate).getNumSamples(), 12000);
    EXPECT_EQ (hiddenFilesBelow (dir).joinIntoString (", "), "");
}

TEST_F (RendererFailure, AFullFilesystemFailsEveryWriterAndKeepsTheOldFiles)
{
    // A 100 kB tmpfs, mounted in a mount namespace of its own so that nothing outlives the run, holding the old
    // files and then filled up. Every program that writes files (the renderer's outputs, the preset, description
    // and manual-table generators) must fail with a non-zero status and leave the old file as it was, and no
    // temporary may be left.
    const auto mountPoint = file ("small-fs");
    ASSERT_TRUE (mountPoint.createDirectory());
    const auto script = juce::String (R"sh(
        mount -t tmpfs -o size=100k tmpfs "$1" || exit 0; echo mounted
        cd "$1" || exit 1
        mkdir ttl presets presets/vst3
        for f in a.vstpreset p.csv p.png out.wav table.md ttl/manifest.ttl presets/vst3/old.vstpreset; do printf 'keep me' > "$f"; done
        cat /dev/zero > fill 2>/dev/null
        run() { name=$1; shift; err=$("$@" 2>&1 >/dev/null); echo "$name: status $? $(echo "$err" | head -n 1)"; }
        run save-state "$2" --save-state "$1/a.vstpreset"
        run plot-data "$2" --plot-data "$1/p.csv"
        run plot "$2" --plot "$1/p.png"
        run render "$2" "$3" "$1/out.wav"
        run lv2-ttl "$4" "$1/ttl" urn:test:x lib.so
        run manual-table "$5" --output "$1/table.md"
        run make-presets "$6" "$1/presets"
        for f in a.vstpreset p.csv p.png out.wav table.md ttl/manifest.ttl presets/vst3/old.vstpreset; do echo "kept $f: $(cat "$f")"; done
        echo "temporaries: $(find . -name '.*' -type f | tr '\n' ' ')"
    )sh");
    const auto r = vivoravi::test::runTool ("/usr/bin/unshare", { "--mount", "--propagation", "private", "/bin/sh", "-c", script,
                                                                  "sh", mountPoint.getFullPathName(), VIVORAVI_RENDER_EXE,
                                                                  input.getFullPathName(), VIVORAVI_LV2_TTL_EXE,
                                                                  VIVORAVI_MANUAL_TABLE_EXE, VIVORAVI_MAKE_PRESETS_EXE });
    if (! r.output.contains ("mounted"))
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs unshare and mount rights): " << r.output.trim();

    const auto lines = juce::StringArray::fromLines (r.output);
    for (const auto* writer : { "save-state", "plot-data", "plot", "render", "lv2-ttl", "manual-table", "make-presets" })
    {
        SCOPED_TRACE (writer);
        juce::String found;
        for (const auto& l : lines)
            if (l.startsWith (juce::String (writer) + ": status "))
                found = l;
        EXPECT_TRUE (found.isNotEmpty()) << r.output;
        EXPECT_FALSE (found.startsWith (juce::String (writer) + ": status 0")) << found;
        EXPECT_TRUE (found.contains ("No space left on device")) << found;
    }
    EXPECT_TRUE (r.output.contains ("render: status 2 vivoravi-render: error: writing " + mountPoint.getFullPathName() + "/out.wav failed"))
        << r.output;
    for (const auto* kept : { "a.vstpreset", "p.csv", "p.png", "out.wav", "table.md", "ttl/manifest.ttl", "presets/vst3/old.vstpreset" })
        EXPECT_TRUE (r.output.contains (juce::String ("kept ") + kept + ": keep me\n")) << kept << "\n" << r.output;
    EXPECT_TRUE (r.output.contains ("temporaries: \n")) << r.output;
}

namespace
{
/** Starts the renderer with its output discarded; returns its process id. */
pid_t startRenderer (const juce::StringArray& args)
{
    std::vector<std::string> strings { VIVORAVI_RENDER_EXE };
    for (const auto& a : args)
        strings.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int devNull = ::open ("/dev/null", O_WRONLY);
        ::dup2 (devNull, STDOUT_FILENO);
        ::dup2 (devNull, STDERR_FILENO);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }
    return pid;
}
} // namespace

TEST_F (RendererFailure, ASignalDuringABatchLeavesTheFinishedFilesAndNoTemporary)
{
    // Four 20-second inputs rendered one after another. The signal comes while the second file's temporary is
    // being written (or, at the latest, just after): the first file is complete, nothing partial and no
    // temporary remains, and the process ends by the signal.
    const int length = 20 * 48000;
    const juce::StringArray names { "a", "b", "c", "d" };
    juce::StringArray args { "--jobs", "1", "--out-dir", outDir.getFullPathName() };
    for (int i = 0; i < names.size(); ++i)
        args.add (write (names[i] + ".wav", vivoravi::test::makeTestSignal (2, length, 48000.0, 0.5f, (unsigned) i + 1)).getFullPathName());

    for (int sig : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (sig == SIGINT ? "SIGINT" : "SIGTERM");
        for (const auto& f : outDir.findChildFiles (juce::File::findFiles, false, "*"))
            f.deleteFile();

        const pid_t pid = startRenderer (args);
        ASSERT_GT (pid, 0);
        // Wait for the first output, then for the second file's temporary.
        bool sawTemporary = false;
        const auto deadline = juce::Time::getMillisecondCounter() + 120000;
        int status = 0;
        bool exited = false;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                break;
            }
            // One file at a time: once a.wav is in place, the hidden temporary is b.wav's.
            if (outDir.getChildFile ("a.wav").exists() && ! hiddenFilesBelow (outDir).isEmpty())
            {
                sawTemporary = true;
                break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        ASSERT_FALSE (exited) << "the batch ended before the signal";
        ASSERT_TRUE (sawTemporary) << "no temporary seen in two minutes";
        ::kill (pid, sig);
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);

        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == sig) << "status " << status;
        EXPECT_EQ (hiddenFilesBelow (outDir).joinIntoString (", "), "");
        double rate = 0;
        EXPECT_EQ (vivoravi::test::readAudio (outDir.getChildFile ("a.wav"), rate).getNumSamples(), length);
        // Whatever else is there is complete: the second file only if the signal came after its move into place.
        for (const auto& f : outDir.findChildFiles (juce::File::findFiles, false, "*"))
            EXPECT_EQ (vivoravi::test::readAudio (f, rate).getNumSamples(), length) << f.getFileName();
        EXPECT_FALSE (outDir.getChildFile ("d.wav").exists());
    }
}
