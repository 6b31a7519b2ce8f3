#pragma once

#include <cstddef>

namespace testing_support
{
// Counts heap allocations made on the calling thread while a scope is alive.
// The global operator new of the test binary reports here.
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    std::size_t count() const noexcept;
};
} // namespace testing_support
