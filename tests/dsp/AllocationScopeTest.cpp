#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "support/AllocationCounter.h"

namespace
{
// Called through volatile pointers so the compiler cannot drop an allocation it sees freed.
void* (*volatile cMalloc) (std::size_t) = std::malloc;
void* (*volatile cCalloc) (std::size_t, std::size_t) = std::calloc;
void* (*volatile cRealloc) (void*, std::size_t) = std::realloc;
int (*volatile cPosixMemalign) (void**, std::size_t, std::size_t) = posix_memalign;
void* (*volatile cAlignedAlloc) (std::size_t, std::size_t) = std::aligned_alloc;
int* volatile sink = nullptr;
} // namespace

// The real-time tests only ever expect zero, which a counter that saw nothing would also give.
TEST (AllocationScope, CountsEachAllocationOfItsOwnThreadOnce)
{
    // A scope on another thread, alive while this one allocates, must see none of it.
    std::atomic<int> stage { 0 };
    std::size_t seenByOtherThread = 1;
    std::thread other ([&] {
        testing_support::AllocationScope scope;
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        seenByOtherThread = scope.count();
    });
    while (stage.load() != 1)
        std::this_thread::yield();

    {
        testing_support::AllocationScope scope;
        sink = new int (1);
        delete sink;
        EXPECT_EQ (scope.count(), 1u) << "operator new counted once, not again for the malloc beneath it";

        if (testing_support::AllocationScope::countsCAllocations())
        {
            void* p = cMalloc (16);
            p = cRealloc (p, 4096);
            std::free (p);
            std::free (cCalloc (4, 4));
            ASSERT_EQ (cPosixMemalign (&p, 64, 100), 0);
            std::free (p);
            std::free (cAlignedAlloc (64, 128));
            EXPECT_EQ (scope.count(), 6u);

            // A refused alignment is reported the way the C library reports it.
            p = &stage;
            errno = 0;
            EXPECT_EQ (cPosixMemalign (&p, 24, 100), EINVAL);
            EXPECT_EQ (p, &stage);
            EXPECT_EQ (cAlignedAlloc (3, 12), nullptr);
            EXPECT_EQ (errno, EINVAL);
        }
    }

    stage = 2;
    other.join();
    EXPECT_EQ (seenByOtherThread, 0u);
}
