#pragma once

// The one way the project's programs write a file: the bytes go into a temporary file in the destination's
// folder, every write and the close are checked, the data is flushed to disk, and one rename puts it in place.
// On any failure the file that was there is untouched and the temporary is removed. Plain C++ and POSIX, no
// framework types, so that every tool can use it (the LV2 description writer links nothing else).
//
// What a destination may be:
// - a regular file, or a name that does not exist yet: replaced or created as above;
// - a symbolic link: followed to the file it names, which is replaced in its own folder (the link stays);
// - a character device or a FIFO (/dev/null, a pipe): written in place, as a shell redirection would (held until
//   commit, or sent as written after streamThrough());
// - a directory, a name ending in '/', a block device or a socket: refused.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vivoravi::files
{
class AtomicFile
{
public:
    /** Nothing is touched until open(). */
    explicit AtomicFile (std::string destination);
    /** Removes the temporary unless commit() has succeeded. */
    ~AtomicFile();

    AtomicFile (const AtomicFile&) = delete;
    AtomicFile& operator= (const AtomicFile&) = delete;

    /** Checks the destination and creates the temporary (or opens a device or FIFO). Returns "" or a one-line
        reason naming the destination. */
    std::string open();

    /** False for a device or FIFO, which cannot go back over what it has been given. */
    bool seekable() const noexcept { return kind == Kind::temporary; }

    /** For a device or FIFO: from here on every write goes straight out, so memory does not grow with the file,
        and seek() can only stay where it is. (Without it, the bytes are held and sent at commit, so a writer can
        go back, and a failed file sends nothing.) No effect on a regular file. */
    void streamThrough() noexcept { direct = kind == Kind::inPlace && buffered.empty(); }

    /** Appends bytes at the current position. False once anything has failed; the reason is kept for commit(). */
    bool write (const void* data, std::size_t size);
    /** Moves the write position (only within what has been written; after streamThrough(), nowhere). */
    bool seek (std::uint64_t position);
    std::uint64_t position() const noexcept { return pos; }
    /** The bytes written so far (the end of the file). */
    std::uint64_t written() const noexcept { return size; }

    /** Flushes and closes, then moves the temporary into place. Returns "" or a one-line reason; after a
        failure the destination is as it was and the temporary is gone. */
    std::string commit();

    /** Marks the file as failed (a writer on top gave up): commit() then returns the reason and writes nothing. */
    void abandon (const std::string& reason) { fail (reason, 0); }

private:
    enum class Kind { none, temporary, inPlace };

    std::string destination;   // as given, for messages
    std::string target;        // after following symbolic links: what the rename replaces
    std::string temporaryPath;
    Kind kind = Kind::none;
    int fd = -1;
    int slot = -1;             // the temporary's entry for the interrupt cleanup
    std::uint64_t pos = 0, size = 0;
    std::vector<unsigned char> buffered; // in-place writes, sent at commit (a device or FIFO cannot seek back)
    bool direct = false;                 // in-place writes sent as they come (streamThrough())
    std::string failure;
    bool committed = false;

    bool fail (const std::string& what, int error);
    void discard() noexcept;
};

/** Writes `size` bytes as the whole content of `path` through an AtomicFile. Returns "" or a one-line reason. */
std::string writeFile (const std::string& path, const void* data, std::size_t size);
inline std::string writeFile (const std::string& path, const std::string& text)
{
    return writeFile (path, text.data(), text.size());
}

/** Why an AtomicFile for `path` could not be opened (a folder, a missing folder, no permission), or "".
    Leaves nothing behind and never opens a device or FIFO. */
std::string checkWritable (const std::string& path);

/** Reads a file from outside, at most `limit` bytes: a file that holds more (or a device or FIFO that keeps
    giving bytes) is refused without reading past the limit, whatever size the file system reports. Returns ""
    with the bytes in `content`, or a one-line reason without the file's name. */
std::string readFile (const std::string& path, std::size_t limit, std::vector<unsigned char>& content);

/** On SIGINT, SIGTERM or SIGHUP: removes every open temporary file, then ends the process as the signal would
    have. */
void installInterruptCleanup();
} // namespace vivoravi::files
