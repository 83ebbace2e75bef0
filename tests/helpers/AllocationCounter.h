#pragma once

#include <cstddef>

namespace testing_helpers
{
// Counts the heap allocations and releases made by the calling thread while an instance
// is alive. The test executable replaces the global operator new and delete (see the .cpp);
// nothing in the product knows about it.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    std::size_t allocations() const noexcept;
    std::size_t deallocations() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t allocationsAtStart, deallocationsAtStart;
    bool wasCounting;
};
} // namespace testing_helpers
