#include "TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
// Windows (MinGW-w64): the C runtime's POSIX-style file calls, binary mode, no symbolic links to follow, no
// descriptors inherited across exec to close, and MoveFileExW for a rename that replaces an existing file.
 #include <io.h>
 #include <windows.h>
 #define O_CLOEXEC O_BINARY
 #define O_NOCTTY 0
 #define O_DIRECTORY 0
#endif

namespace vivoravi::files
{
namespace
{
#ifdef _WIN32
int fsync (int fd) { return ::_commit (fd); }
int fchmod (int, int) { return 0; } // the replacement takes the folder's default permissions
off_t lseek (int fd, off_t position, int whence) { return (off_t) ::_lseeki64 (fd, position, whence); }

int rename (const char* from, const char* to)
{
    auto wide = [] (const char* utf8) {
        std::wstring text ((std::size_t) MultiByteToWideChar (CP_UTF8, 0, utf8, -1, nullptr, 0), L'\0');
        MultiByteToWideChar (CP_UTF8, 0, utf8, -1, text.data(), (int) text.size());
        return text;
    };
    if (MoveFileExW (wide (from).c_str(), wide (to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}
#else
using ::fchmod;
using ::fsync;
using ::lseek;
using ::rename;
#endif

// Fixed storage, so that the signal handler reads paths without allocating or locking.
constexpr int maxSlots = 64;
constexpr std::size_t maxPath = 4096;
char slotPaths[maxSlots][maxPath];
std::atomic<bool> slotUsed[maxSlots];
std::atomic<bool> slotClaimed[maxSlots];

int claimSlot (const std::string& path)
{
    if (path.size() >= maxPath)
        return -1;
    for (int i = 0; i < maxSlots; ++i)
    {
        bool expected = false;
        if (slotClaimed[i].compare_exchange_strong (expected, true))
        {
            std::memcpy (slotPaths[i], path.c_str(), path.size() + 1);
            slotUsed[i].store (true, std::memory_order_release);
            return i;
        }
    }
    return -1; // more temporaries than slots: still removed on failure, just not on a signal
}

void releaseSlot (int& i)
{
    if (i < 0)
        return;
    slotUsed[i].store (false, std::memory_order_release);
    slotClaimed[i].store (false);
    i = -1;
}

extern "C" void removeTemporariesAndExit (int sig)
{
    for (int i = 0; i < maxSlots; ++i)
        if (slotUsed[i].load (std::memory_order_acquire))
            ::unlink (slotPaths[i]);
    std::signal (sig, SIG_DFL);
    std::raise (sig);
}

std::string folderOf (const std::string& path)
{
#ifdef _WIN32
    const auto slash = path.find_last_of ("/\\");
#else
    const auto slash = path.find_last_of ('/');
#endif
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string ("/") : path.substr (0, slash);
}

/** Follows symbolic links from `path` to the name a rename has to replace (which need not exist yet). */
int followLinks (std::string& path)
{
#ifdef _WIN32
    (void) path;
    return 0;
#else
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat st {};
        if (::lstat (path.c_str(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (! S_ISLNK (st.st_mode))
            return 0;
        std::vector<char> text ((std::size_t) PATH_MAX + 1);
        const auto n = ::readlink (path.c_str(), text.data(), text.size());
        if (n < 0)
            return errno;
        if ((std::size_t) n >= text.size() || n == 0)
            return ENAMETOOLONG;
        const std::string link (text.data(), (std::size_t) n);
        path = link.front() == '/' ? link : folderOf (path) + "/" + link;
    }
    return ELOOP;
#endif
}

/** A short random file name, hidden, distinct from any name the programs write. */
std::string temporaryName()
{
    static std::atomic<std::uint64_t> counter { [] {
        std::random_device device;
        return ((std::uint64_t) device() << 32) ^ device() ^ (std::uint64_t) ::getpid()
               ^ (std::uint64_t) std::chrono::steady_clock::now().time_since_epoch().count();
    }() };
    auto x = counter.fetch_add (0x9e3779b97f4a7c15ull) + 0x9e3779b97f4a7c15ull; // splitmix64
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    x ^= x >> 31;
    std::string name = ".vivoravi-";
    for (int i = 0; i < 8; ++i, x >>= 5)
        name += "abcdefghijklmnopqrstuvwxyz234567"[x & 31];
    return name;
}

bool writeAll (int fd, const unsigned char* data, std::size_t size, int& error)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0)
        {
            error = EIO;
            return false;
        }
        data += n;
        size -= (std::size_t) n;
    }
    return true;
}

std::string reasonFor (int error)
{
    switch (error)
    {
        case EISDIR:  return "is a directory";
        case ENOENT:  return "folder does not exist";
        case ENOTDIR: return "folder does not exist (a part of the path is not a folder)";
        default:      return std::strerror (error);
    }
}
} // namespace

AtomicFile::AtomicFile (std::string path) : destination (std::move (path)) {}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::fail (const std::string& what, int error)
{
    if (failure.empty())
        failure = what + (error != 0 ? ": " + reasonFor (error) : std::string());
    return false;
}

void AtomicFile::discard() noexcept
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    if (kind == Kind::temporary && ! committed)
        ::unlink (temporaryPath.c_str());
    releaseSlot (slot);
    buffered = {};
}

std::string AtomicFile::open()
{
    const auto cannot = "cannot write " + destination;
    if (kind != Kind::none)
        return fail (cannot, EBUSY), failure;
    if (destination.empty())
        return fail ("cannot write a file without a name", 0), failure;
    if (destination.back() == '/')
        return fail (cannot, EISDIR), failure;

    struct stat st {};
    const bool exists = ::stat (destination.c_str(), &st) == 0;
    if (! exists && errno != ENOENT)
        return fail (cannot, errno), failure;

    if (exists && (S_ISCHR (st.st_mode) || S_ISFIFO (st.st_mode)))
    {
        // What a user means by naming /dev/null or a pipe: write into it. A FIFO waits here for its reader.
        kind = Kind::inPlace;
        fd = ::open (destination.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return fail (cannot, errno), failure;
        return {};
    }
    if (exists && S_ISDIR (st.st_mode))
        return fail (cannot, EISDIR), failure;
    if (exists && S_ISBLK (st.st_mode))
        return fail (cannot + ": is a block device (not written)", 0), failure;
    if (exists && ! S_ISREG (st.st_mode))
        return fail (cannot + ": is a socket or another special file (not written)", 0), failure;

    target = destination;
    if (const auto error = followLinks (target); error != 0)
        return fail (cannot, error), failure;

    const auto folder = folderOf (target);
    for (int attempt = 0; fd < 0; ++attempt)
    {
        temporaryPath = folder + "/" + temporaryName();
        // The interrupt cleanup knows the name before the file exists: a signal between the two would otherwise
        // leave the temporary behind.
        slot = claimSlot (temporaryPath);
        fd = ::open (temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0)
        {
            const int error = errno;
            releaseSlot (slot); // not ours (EEXIST), or not made
            if (error != EEXIST || attempt >= 100)
                return fail (error == EACCES || error == EROFS ? cannot + ": cannot create a file in " + folder
                                                               : cannot, error), failure;
        }
    }
    kind = Kind::temporary;
    if (exists)
        (void) fchmod (fd, st.st_mode & 07777); // the replacement keeps the permissions of the file it replaces
    return {};
}

bool AtomicFile::write (const void* data, std::size_t n)
{
    if (! failure.empty())
        return false;
    if (kind == Kind::none)
        return fail ("writing " + destination + " failed: not open", 0);
    if (n == 0)
        return true;
    if (kind == Kind::inPlace && ! direct)
    {
        if (pos + n > buffered.size())
            buffered.resize ((std::size_t) (pos + n));
        std::memcpy (buffered.data() + pos, data, n);
    }
    else if (int error = 0; ! writeAll (fd, static_cast<const unsigned char*> (data), n, error))
    {
        return fail ("writing " + destination + " failed", error);
    }
    pos += n;
    size = std::max (size, pos);
    return true;
}

bool AtomicFile::seek (std::uint64_t position)
{
    if (! failure.empty() || kind == Kind::none || position > size || (direct && position != pos))
        return false;
    if (kind == Kind::temporary && lseek (fd, (off_t) position, SEEK_SET) != (off_t) position)
        return fail ("writing " + destination + " failed", errno);
    pos = position;
    return true;
}

std::string AtomicFile::commit()
{
    const auto failed = "writing " + destination + " failed";
    if (failure.empty() && kind == Kind::none)
        fail (failed + ": not open", 0);
    if (failure.empty() && kind == Kind::inPlace)
    {
        int error = 0;
        if (! writeAll (fd, buffered.data(), buffered.size(), error))
            fail (failed, error);
    }
    if (failure.empty() && kind == Kind::temporary && fsync (fd) != 0)
        fail (failed, errno);
    if (failure.empty())
    {
        const int closing = fd;
        fd = -1;
        if (::close (closing) != 0 && errno != EINTR)
            fail (failed, errno);
    }
    if (failure.empty() && kind == Kind::temporary)
    {
        if (rename (temporaryPath.c_str(), target.c_str()) != 0)
        {
            fail ("cannot move the result to " + target, errno);
        }
        else
        {
            committed = true;
            // The new name itself is made durable too; a failure here leaves a complete file either way.
            if (const int dir = ::open (folderOf (target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0)
            {
                (void) fsync (dir);
                ::close (dir);
            }
        }
    }
    if (failure.empty())
        committed = true;
    discard();
    return failure;
}

std::string writeFile (const std::string& path, const void* data, std::size_t size)
{
    AtomicFile file (path);
    if (auto error = file.open(); ! error.empty())
        return error;
    file.write (data, size);
    return file.commit();
}

std::string checkWritable (const std::string& path)
{
    struct stat st {};
    if (! path.empty() && path.back() != '/' && ::stat (path.c_str(), &st) == 0
        && (S_ISCHR (st.st_mode) || S_ISFIFO (st.st_mode)))
        return ::access (path.c_str(), W_OK) == 0 ? std::string() : "cannot write " + path + ": " + reasonFor (errno);
    AtomicFile probe (path);
    return probe.open(); // the temporary goes with the probe
}

std::string readFile (const std::string& path, std::size_t limit, std::vector<unsigned char>& content)
{
    content.clear();
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? "not found" : "cannot be read: " + std::string (std::strerror (errno));
    struct stat st {};
    if (::fstat (fd, &st) == 0 && S_ISDIR (st.st_mode))
    {
        ::close (fd);
        return "is a directory";
    }
    std::string error;
    std::vector<unsigned char> data (std::min<std::size_t> (limit + 1, 1 << 16));
    std::size_t used = 0;
    for (;;)
    {
        if (used == data.size())
        {
            if (used > limit)
            {
                error = "is larger than " + std::to_string (limit) + " bytes";
                break;
            }
            data.resize (std::min (limit + 1, used * 2));
        }
        const auto n = ::read (fd, data.data() + used, data.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            error = "cannot be read: " + std::string (std::strerror (errno));
            break;
        }
        if (n == 0)
            break;
        used += (std::size_t) n;
    }
    ::close (fd);
    if (error.empty())
    {
        data.resize (used);
        content.swap (data);
    }
    return error;
}

void installInterruptCleanup()
{
#ifdef SIGHUP
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
#else // Windows has no SIGHUP
    for (int sig : { SIGINT, SIGTERM })
#endif
        std::signal (sig, removeTemporariesAndExit);
}
} // namespace vivoravi::files
