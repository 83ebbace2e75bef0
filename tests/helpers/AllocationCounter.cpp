/*
 * Every operator new below funnels into allocate or allocateAligned, and every operator delete
 * into release, so counting happens in just those three helpers. An AllocationCounter never resets
 * the tallies: it notes their values at construction, switches counting on and reports the
 * difference since then. Counters can therefore nest on one thread, as long as they are destroyed
 * in the reverse order of their creation.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

// Global replacements of every operator new and delete for the whole test executable. They
// behave like the standard ones (malloc and free underneath) and only add to per-thread
// tallies while the thread has an AllocationCounter alive, so other threads (the message
// thread, gtest itself) never disturb a measurement.

namespace
{
// Constant-initialised thread-locals: safe to touch from inside operator new.
thread_local bool counting = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t deallocationCount = 0;

// Returns null on failure, as the nothrow forms need; the request is counted even then.
void* allocate (std::size_t size)
{
    if (counting)
        ++allocationCount;
    // malloc may answer a zero size with null, which allocateOrThrow would take for a lack of
    // memory, so one byte is requested instead.
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateOrThrow (std::size_t size)
{
    if (auto* pointer = allocate (size))
        return pointer;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocationCount;
    // Raises small alignments to that of a pointer: 4 becomes 8 where pointers have eight bytes.
    const auto align = std::max (sizeof (void*), static_cast<std::size_t> (alignment));
    // Rounds up to a multiple of the alignment, as C11 asked of aligned_alloc: 100 bytes at 64
    // become 163 / 64 * 64 = 128.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    return std::aligned_alloc (align, rounded);
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (auto* pointer = allocateAligned (size, alignment))
        return pointer;
    throw std::bad_alloc();
}

// Serves the aligned forms too, because free accepts memory from aligned_alloc as well as from
// malloc.
void release (void* pointer) noexcept
{
    // Deleting null is legal and releases nothing, so it must not count.
    if (pointer == nullptr)
        return;
    if (counting)
        ++deallocationCount;
    std::free (pointer);
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, a);
}

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

namespace testing_helpers
{
// Keeps the previous flag so that the destructor can hand it back to an enclosing counter.
AllocationCounter::AllocationCounter() noexcept
    : allocationsAtStart (allocationCount), deallocationsAtStart (deallocationCount), wasCounting (counting)
{
    counting = true;
}

AllocationCounter::~AllocationCounter() { counting = wasCounting; }

// Reads the tallies of the calling thread, so ask on the thread that created the counter. The
// result includes what nested counters saw.
std::size_t AllocationCounter::allocations() const noexcept { return allocationCount - allocationsAtStart; }
std::size_t AllocationCounter::deallocations() const noexcept { return deallocationCount - deallocationsAtStart; }
} // namespace testing_helpers
