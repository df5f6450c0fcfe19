/*
 * Replaces the C allocation functions and the global operator new and delete so tests can count
 * allocations. A ScopedAllocationCounter counts those made on its own thread, either all of them
 * or only those whose call stack passes through address ranges chosen by restrictToLibrary or
 * restrictToFunctions. A ScopedAllocationFailure makes a chosen throwing operator new call throw
 * std::bad_alloc. Every replacement forwards to glibc's __libc_ functions. The counting flags are
 * thread-local, but the range table is shared and must be set before counting starts.
 */
#include "AllocationCounter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <execinfo.h>
#include <link.h>
#include <new>

extern "C"
{
// These glibc entry points let the replacements allocate without calling back into themselves.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
// This counts down on each throwing operator new. With failingCall 2 it goes 2→1 and 1→0, then
// fails the third call and ends at -1, which disarms it.
thread_local long long callsBeforeFailure = -1; // -1: no failure armed
thread_local bool failureCame = false;

/** Throws std::bad_alloc when an armed failure is due (the exception object itself does not come from new). */
inline void failWhenDue()
{
    if (callsBeforeFailure >= 0 && callsBeforeFailure-- == 0)
    {
        failureCame = true;
        throw std::bad_alloc();
    }
}

bool trapOnAllocation() noexcept
{
    // Debugging aid: VIVORAVI_TRAP_ON_ALLOCATION=1 stops at the first counted allocation (run under gdb).
    static const bool trap = std::getenv ("VIVORAVI_TRAP_ON_ALLOCATION") != nullptr;
    return trap;
}

struct AddressRange
{
    std::uintptr_t start = 0, end = 0;
};
// The table is filled by restrictToLibrary or restrictToFunctions. When it is empty, every
// allocation counts.
AddressRange libraryRanges[4096];
int numLibraryRanges = 0;
thread_local bool inBacktrace = false;

bool stackTouchesLibrary() noexcept
{
    if (numLibraryRanges == 0)
        return true;
    // backtrace can allocate by itself. Those nested allocations must neither count nor start
    // another backtrace.
    if (inBacktrace)
        return false;
    inBacktrace = true;
    // Only the 96 innermost frames are searched, so a matching frame deeper than that goes unseen.
    void* frames[96];
    const int n = backtrace (frames, 96);
    inBacktrace = false;
    for (int i = 0; i < n; ++i)
    {
        const auto a = reinterpret_cast<std::uintptr_t> (frames[i]);
        for (int r = 0; r < numLibraryRanges; ++r)
            if (a >= libraryRanges[r].start && a < libraryRanges[r].end)
                return true;
    }
    return false;
}

inline void note() noexcept
{
    // counting is checked first, so the costly stack walk only runs inside a counter's scope.
    if (counting && ! inBacktrace && stackTouchesLibrary())
    {
        ++allocations;
        if (trapOnAllocation())
            __builtin_trap();
    }
}
} // namespace

extern "C"
{
void* malloc (std::size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    note();
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    note();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    __libc_free (p);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    note();
    void* p = __libc_memalign (alignment, size);
    // posix_memalign reports failure through its return value, here ENOMEM, and leaves *out unset.
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}
}

void* operator new (std::size_t size)
{
    failWhenDue();
    note();
    // A zero-byte request becomes one byte, so operator new always returns a non-null pointer or
    // throws.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    // The array forms forward to the single-object forms, so they count and fail the same way.
    return operator new (size);
}

// The nothrow forms are counted but never take an armed failure.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept
{
    return operator new (size, t);
}

void* operator new (std::size_t size, std::align_val_t al)
{
    failWhenDue();
    note();
    if (void* p = __libc_memalign ((std::size_t) al, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t al)
{
    return operator new (size, al);
}

// Every delete goes to __libc_free, matching the __libc_ allocators used by every new above.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }

namespace vivoravi::test
{
ScopedAllocationCounter::ScopedAllocationCounter()
{
    allocations = 0;
    // The count is reset on entry. Nested counters on one thread share it, and any destructor ends
    // counting for all of them.
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = false;
}

std::size_t ScopedAllocationCounter::count() const
{
    return allocations;
}

ScopedAllocationFailure::ScopedAllocationFailure (std::size_t failingCall)
{
    failureCame = false;
    // 0 fails the very next throwing operator new.
    callsBeforeFailure = (long long) failingCall;
}

ScopedAllocationFailure::~ScopedAllocationFailure()
{
    callsBeforeFailure = -1;
}

bool ScopedAllocationFailure::failed() const
{
    return failureCame;
}

bool ScopedAllocationCounter::restrictToLibrary (const char* fileNameFragment)
{
    numLibraryRanges = 0;
    // Every loaded object whose path contains the fragment adds each loadable segment. A segment's
    // run-time range is the load base plus p_vaddr, spanning p_memsz bytes.
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) -> int {
        const auto* fragment = static_cast<const char*> (data);
        if (info->dlpi_name == nullptr || std::strstr (info->dlpi_name, fragment) == nullptr)
            return 0;
        for (int i = 0; i < info->dlpi_phnum && numLibraryRanges < 4096; ++i)
            if (info->dlpi_phdr[i].p_type == PT_LOAD)
            {
                const auto start = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                libraryRanges[numLibraryRanges++] = { start, start + info->dlpi_phdr[i].p_memsz };
            }
        return 0;
    }, const_cast<char*> (fileNameFragment));

    void* warmUp[4];
    // The first backtrace call may load the unwinder and allocate, so it is made here rather than
    // inside a counted scope.
    backtrace (warmUp, 4); // loads the unwinder before any counting starts
    return numLibraryRanges > 0;
}

int ScopedAllocationCounter::restrictToFunctions (const char* fileNameFragment, std::initializer_list<const char*> nameFragments)
{
    struct Found
    {
        const char* fragment;
        std::uintptr_t base = 0;
        char path[4096] = {};
    } found { fileNameFragment };

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) -> int {
        auto* f = static_cast<Found*> (data);
        if (info->dlpi_name != nullptr && std::strstr (info->dlpi_name, f->fragment) != nullptr)
        {
            f->base = info->dlpi_addr;
            std::strncpy (f->path, info->dlpi_name, sizeof (f->path) - 1);
            // Returning 1 stops the walk at the first matching object.
            return 1;
        }
        return 0;
    }, &found);

    numLibraryRanges = 0;
    // With no matching object the table stays empty, which means every allocation counts again.
    if (found.path[0] == 0)
        return 0;

    // -C demangles names so the name fragments can match C++ signatures, and -S adds each symbol's
    // size.
    std::string command = "nm -C -S --defined-only '";
    command += found.path;
    command += "' 2>/dev/null";
    FILE* pipe = popen (command.c_str(), "r");
    if (pipe == nullptr)
        return 0;

    char line[8192];
    while (std::fgets (line, sizeof (line), pipe) != nullptr && numLibraryRanges < 4096)
    {
        unsigned long long address = 0, size = 0;
        char type = 0;
        int consumed = 0;
        // Symbols without a size print as "address type name". The second %llx then fails on the
        // type letter, so the line is skipped. Only code symbols (t or T) are kept.
        if (std::sscanf (line, "%llx %llx %c %n", &address, &size, &type, &consumed) < 3 || (type != 't' && type != 'T'))
            continue;
        const char* name = line + consumed;
        for (auto* fragment : nameFragments)
            if (std::strstr (name, fragment) != nullptr)
            {
                // The symbol's address is offset by the object's load base to get a run-time
                // range.
                libraryRanges[numLibraryRanges++] = { found.base + address, found.base + address + size };
                break;
            }
    }
    pclose (pipe);

    void* warmUp[4];
    backtrace (warmUp, 4);
    // The result is the number of function ranges found, and 0 when none matched.
    return numLibraryRanges;
}
} // namespace vivoravi::test
