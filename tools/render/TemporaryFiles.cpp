#include "TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace vivoravi::render
{
namespace
{
// Fixed storage, so that the signal handler reads paths without allocating or locking.
constexpr int maxSlots = 64;
constexpr size_t maxPath = 4096;
char slotPaths[maxSlots][maxPath];
std::atomic<bool> slotUsed[maxSlots];
std::atomic<bool> slotClaimed[maxSlots];

int claimSlot (const juce::String& path)
{
    const auto utf8 = path.toStdString();
    if (utf8.size() >= maxPath)
        return -1;
    for (int i = 0; i < maxSlots; ++i)
    {
        bool expected = false;
        if (slotClaimed[i].compare_exchange_strong (expected, true))
        {
            std::memcpy (slotPaths[i], utf8.c_str(), utf8.size() + 1);
            slotUsed[i].store (true, std::memory_order_release);
            return i;
        }
    }
    return -1; // more temporaries than slots: still removed on failure, just not on a signal
}

void releaseSlot (int i)
{
    if (i < 0)
        return;
    slotUsed[i].store (false, std::memory_order_release);
    slotClaimed[i].store (false);
}

extern "C" void removeTemporariesAndExit (int sig)
{
    for (int i = 0; i < maxSlots; ++i)
        if (slotUsed[i].load (std::memory_order_acquire))
            ::unlink (slotPaths[i]);
    std::signal (sig, SIG_DFL);
    std::raise (sig);
}
} // namespace

TemporaryFileGuard::TemporaryFileGuard (const juce::File& f) : file (f), slot (claimSlot (f.getFullPathName())) {}

TemporaryFileGuard::~TemporaryFileGuard()
{
    file.deleteFile(); // nothing left once it has been moved into place
    releaseSlot (slot);
}

void installInterruptCleanup()
{
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
        std::signal (sig, removeTemporariesAndExit);
}

juce::String moveIntoPlace (const juce::File& temporary, const juce::File& destination)
{
    // Not juce::File::moveFileTo: it deletes the destination before renaming, which removes an empty folder
    // in the way and, if interrupted between the two steps, loses the file that was there.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        return "cannot move the result to " + destination.getFullPathName() + " (" + juce::String (std::strerror (errno)) + ")";
    return {};
}
} // namespace vivoravi::render
