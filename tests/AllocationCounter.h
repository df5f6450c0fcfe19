#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace vivoravi::test
{
/** Counts heap allocations made by the calling thread while a guard is alive. The whole test binary
    routes operator new and the malloc family through the counter. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    std::size_t count() const;

    /** From now on only allocations made with code of the loaded library whose file name contains the fragment
        somewhere on the call stack are counted (used when a host layer around the plug-in allocates by itself).
        Returns false when no such library is loaded. */
    static bool restrictToLibrary (const char* fileNameFragment);

    /** Narrower: only allocations with a frame inside functions of that library whose demangled names contain
        one of the fragments (read from the library's symbol table with nm) are counted. Returns the number of
        functions found. */
    static int restrictToFunctions (const char* fileNameFragment, std::initializer_list<const char*> nameFragments);
};

/** While alive, the calling thread's throwing operator new fails once: its call number `failingCall` from now on
    (0: the next one) throws std::bad_alloc instead of allocating, as when memory runs out. */
class ScopedAllocationFailure
{
public:
    explicit ScopedAllocationFailure (std::size_t failingCall);
    ~ScopedAllocationFailure();
    /** Whether the failing call came. */
    bool failed() const;
};

/** Runs `call` once for each allocation it makes, the first run failing its first allocation, the next its
    second and so on, until a run makes no more allocations than the ones before it failed (or `limit` runs).
    `setUp` runs before each run and `check` after it, with nothing failing. The runs start with allocation `first`
    (for code whose first allocations nothing can make survivable). Returns the number of runs that met a failure. */
template <typename SetUp, typename Call, typename Check>
std::size_t failEachAllocation (SetUp&& setUp, Call&& call, Check&& check, std::size_t first = 0, std::size_t limit = 100000)
{
    for (std::size_t n = first; n < limit; ++n)
    {
        setUp();
        bool failed = false;
        {
            ScopedAllocationFailure failure (n);
            call();
            failed = failure.failed();
        }
        check();
        if (! failed)
            return n - first;
    }
    return limit - first;
}

template <typename Call>
std::size_t failEachAllocation (Call&& call, std::size_t limit = 100000)
{
    return failEachAllocation ([] {}, std::forward<Call> (call), [] {}, 0, limit);
}
} // namespace vivoravi::test
