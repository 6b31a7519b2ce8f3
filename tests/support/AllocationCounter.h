#pragma once

#include <cstddef>

namespace testing_support
{
// Counts heap allocations made on the calling thread while a scope is alive.
// The test binary's global operator new reports here, and on glibc outside a sanitizer build
// so do malloc, calloc, realloc and the aligned allocators.
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    std::size_t count() const noexcept;

    // False where only operator new is counted (sanitizer builds, other C libraries).
    static bool countsCAllocations() noexcept;
};
} // namespace testing_support
