// The one file writer (tools/render/TemporaryFiles.h): a file is replaced in one step or not at all, whatever the
// destination is, and outside files are read only up to a limit.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "render/TemporaryFiles.h"
#include "TestHelpers.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace files = vivoravi::files;

namespace
{
class FileWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::createTempFile ("vivoravi-writer-test");
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    std::string path (const juce::String& name) const { return dir.getChildFile (name).getFullPathName().toStdString(); }

    static std::string contents (const std::string& p)
    {
        return juce::File (p).loadFileAsString().toStdString();
    }

    /** The names of all hidden files below the folder: the writer's temporaries are hidden. */
    juce::String hiddenFiles() const
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, true, ".*"))
            names.add (f.getRelativePathFrom (dir));
        return names.joinIntoString (", ");
    }

    /** Reads everything from a FIFO on another thread while `write` writes it; returns what arrived. */
    static std::string throughFifo (const std::string& fifo, const std::function<std::string()>& write, std::string& error)
    {
        auto reader = vivoravi::test::readFifo (juce::File (fifo));
        error = write();
        const auto got = reader.get();
        return { static_cast<const char*> (got.getData()), got.getSize() };
    }

    juce::File dir;
};
} // namespace

TEST_F (FileWriter, CreatesAndReplacesInOneStepKeepingPermissionsAndLongNames)
{
    const auto fresh = path ("new.txt");
    ASSERT_EQ (files::writeFile (fresh, "first"), "");
    EXPECT_EQ (contents (fresh), "first");

    ::chmod (fresh.c_str(), 0640);
    ASSERT_EQ (files::writeFile (fresh, "second"), "");
    EXPECT_EQ (contents (fresh), "second");
    struct stat st {};
    ASSERT_EQ (::stat (fresh.c_str(), &st), 0);
    EXPECT_EQ (st.st_mode & 07777, 0640u);

    // Names at the file system's limit still get a temporary beside them.
    for (int length : { 248, 255 })
    {
        const auto name = path (juce::String::repeatedString ("n", length - 4) + ".wav");
        EXPECT_EQ (files::writeFile (name, "long"), "") << length;
        EXPECT_EQ (contents (name), "long") << length;
    }
    EXPECT_EQ (hiddenFiles(), "");
}

TEST_F (FileWriter, FailuresLeaveTheOldFileAndNoTemporary)
{
    const auto existing = path ("existing.txt");
    ASSERT_EQ (files::writeFile (existing, "keep me"), "");
    ASSERT_TRUE (dir.getChildFile ("folder").createDirectory());
    const auto socketPath = path ("socket");
    const int sock = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", socketPath.c_str());
    ASSERT_EQ (::bind (sock, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);

    struct Case { const char* name; std::string destination; const char* mentions; };
    const Case cases[] = {
        { "a folder", path ("folder"), "is a directory" },
        { "a name ending in a slash", path ("o") + "/", "is a directory" },
        { "a missing folder", path ("nowhere/x.txt"), "folder does not exist" },
        { "a file as a folder", existing + "/x.txt", "folder does not exist" },
        { "a socket", socketPath, "is a socket" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto error = files::writeFile (c.destination, "new");
        EXPECT_NE (error.find (c.mentions), std::string::npos) << error;
        EXPECT_NE (error.find (c.destination), std::string::npos) << error;
        EXPECT_EQ (files::checkWritable (c.destination), error);
    }
    EXPECT_FALSE (dir.getChildFile ("o").exists());
    ::close (sock);

    // A writer on top that gives up half-way: the old file stays, the temporary goes.
    {
        files::AtomicFile file (existing);
        ASSERT_EQ (file.open(), "");
        EXPECT_TRUE (file.write ("half", 4));
        file.abandon ("the encoder failed");
        EXPECT_FALSE (file.write ("more", 4));
        EXPECT_EQ (file.commit(), "the encoder failed");
    }
    EXPECT_EQ (contents (existing), "keep me");
    EXPECT_EQ (hiddenFiles(), "");
}

TEST_F (FileWriter, SymbolicLinksAreFollowedDevicesAndFifosWrittenInPlace)
{
    // A link into another folder: its target is replaced there, the link stays a link.
    ASSERT_TRUE (dir.getChildFile ("real").createDirectory());
    ASSERT_EQ (files::writeFile (path ("real/target.txt"), "old"), "");
    ASSERT_EQ (::symlink ("real/target.txt", path ("link").c_str()), 0);
    ASSERT_EQ (::symlink ("real/later.txt", path ("dangling").c_str()), 0);
    EXPECT_EQ (files::writeFile (path ("link"), "through the link"), "");
    EXPECT_EQ (files::writeFile (path ("dangling"), "made"), "");
    EXPECT_EQ (contents (path ("real/target.txt")), "through the link");
    EXPECT_EQ (contents (path ("real/later.txt")), "made");
    struct stat st {};
    ASSERT_EQ (::lstat (path ("link").c_str(), &st), 0);
    EXPECT_TRUE (S_ISLNK (st.st_mode));

    // A FIFO takes the bytes in place, as they are at the end: the writer seeks back to fill in a header.
    const auto fifo = path ("fifo");
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    std::string error;
    const auto got = throughFifo (fifo, [&fifo] {
        files::AtomicFile file (fifo);
        if (auto e = file.open(); ! e.empty())
            return e;
        file.write ("....body", 8);
        file.seek (0);
        file.write ("head", 4);
        return file.commit();
    }, error);
    EXPECT_EQ (error, "");
    EXPECT_EQ (got, "headbody");
    ASSERT_EQ (::lstat (fifo.c_str(), &st), 0);
    EXPECT_TRUE (S_ISFIFO (st.st_mode));

    // Character devices of our own, made like /dev/null and /dev/full, so that the real ones are never at risk.
    if (::mknod (path ("null").c_str(), S_IFCHR | 0600, makedev (1, 3)) != 0
        || ::mknod (path ("full").c_str(), S_IFCHR | 0600, makedev (1, 7)) != 0)
    {
        EXPECT_EQ (hiddenFiles(), "");
        GTEST_SKIP() << "cannot make device nodes here: the device cases did not run";
    }
    EXPECT_EQ (files::writeFile (path ("null"), "gone"), "");
    const auto full = files::writeFile (path ("full"), "no room");
    EXPECT_NE (full.find ("No space left on device"), std::string::npos) << full;
    for (const auto* name : { "null", "full" })
    {
        ASSERT_EQ (::lstat (path (name).c_str(), &st), 0);
        EXPECT_TRUE (S_ISCHR (st.st_mode)) << name;
    }
    EXPECT_EQ (hiddenFiles(), "");
}

TEST_F (FileWriter, ReadsOutsideFilesOnlyUpToTheLimit)
{
    constexpr size_t limit = 1000;
    ASSERT_EQ (files::writeFile (path ("exact"), std::string (limit, 'x')), "");
    ASSERT_EQ (files::writeFile (path ("over"), std::string (limit + 1, 'x')), "");
    // A sparse 3 GB file: refused after limit + 1 bytes, not read whole.
    const int fd = ::open (path ("huge").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::ftruncate (fd, (off_t) 3 << 30), 0);
    ::close (fd);

    struct Case { const char* name; std::string file; const char* error; size_t size; };
    const Case cases[] = {
        { "exactly the limit", path ("exact"), "", limit },
        { "one byte over", path ("over"), "is larger than 1000 bytes", 0 },
        { "a sparse 3 GB file", path ("huge"), "is larger than 1000 bytes", 0 },
        { "an endless device", "/dev/zero", "is larger than 1000 bytes", 0 },
        { "a folder", dir.getFullPathName().toStdString(), "is a directory", 0 },
        { "a missing file", path ("missing"), "not found", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<unsigned char> content { 1, 2, 3 };
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ (files::readFile (c.file, limit, content), c.error);
        EXPECT_EQ (content.size(), c.size);
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));
    }
}
