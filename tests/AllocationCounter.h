#pragma once

#include <cstddef>
#include <initializer_list>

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
} // namespace vivoravi::test
