#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// C libraries called on the audio thread allocate with malloc and its kin, not operator new, so on
// glibc the test binary replaces those too and forwards to glibc's own allocator. Under a sanitizer
// they stay as they are: replacing them would take them from the sanitizer's interposition, so there
// only operator new is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KESTRUNE_COUNT_C_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define KESTRUNE_COUNT_C_ALLOCATIONS 0
 #endif
#endif
#if ! defined(KESTRUNE_COUNT_C_ALLOCATIONS)
 #if defined(__GLIBC__)
  #define KESTRUNE_COUNT_C_ALLOCATIONS 1
 #else
  #define KESTRUNE_COUNT_C_ALLOCATIONS 0
 #endif
#endif

namespace
{
// Constant-initialised and local to the executable: reading them needs no allocation and no
// initialisation, so the allocator may touch them before main and on every thread.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

constexpr bool isPowerOfTwo (std::size_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }
} // namespace

namespace testing_support
{
AllocationScope::AllocationScope()
{
    allocations = 0;
    counting = true;
}

AllocationScope::~AllocationScope() { counting = false; }

std::size_t AllocationScope::count() const noexcept { return allocations; }

bool AllocationScope::countsCAllocations() noexcept { return KESTRUNE_COUNT_C_ALLOCATIONS != 0; }
} // namespace testing_support

#if KESTRUNE_COUNT_C_ALLOCATIONS
extern "C"
{
void* __libc_malloc (std::size_t) noexcept;
void* __libc_calloc (std::size_t, std::size_t) noexcept;
void* __libc_realloc (void*, std::size_t) noexcept;
void* __libc_memalign (std::size_t, std::size_t) noexcept;
void* __libc_valloc (std::size_t) noexcept;
void* __libc_pvalloc (std::size_t) noexcept;
void __libc_free (void*) noexcept;

void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

// Growing, shrinking or freeing: any of them on the audio thread is a fault.
void* realloc (void* p, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void free (void* p) noexcept { __libc_free (p); }

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    if (! isPowerOfTwo (alignment))
    {
        errno = EINVAL;
        return nullptr;
    }
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    if (! isPowerOfTwo (alignment) || alignment % sizeof (void*) != 0)
        return EINVAL;
    // The failure is the return value; errno stays as the caller had it.
    const int savedErrno = errno;
    void* p = __libc_memalign (alignment, size);
    errno = savedErrno;
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void* valloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_pvalloc (size);
}
}
#endif

namespace
{
// Counted once: by the replaced malloc where there is one, here otherwise.
void* allocate (std::size_t size)
{
    if constexpr (! KESTRUNE_COUNT_C_ALLOCATIONS)
        noteAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    if constexpr (! KESTRUNE_COUNT_C_ALLOCATIONS)
        noteAllocation();
    const auto a = static_cast<std::size_t> (align);
    const std::size_t rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
