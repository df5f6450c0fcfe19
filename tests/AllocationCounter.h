#pragma once

#include <cstddef>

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
};
} // namespace vivoravi::test
