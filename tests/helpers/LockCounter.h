#pragma once

#include <cstddef>

namespace testing_helpers
{
// Counts the mutex locks (pthread_mutex_lock and pthread_mutex_trylock, which every
// std::mutex and juce::CriticalSection goes through) taken by the calling thread while an
// instance is alive. The test executable interposes the two functions (see the .cpp); locks
// taken inside the C library itself, such as malloc's, bypass them and are not seen, which
// the allocation counter covers instead.
class LockCounter
{
public:
    LockCounter() noexcept;
    ~LockCounter();

    std::size_t locks() const noexcept;

    // False in builds where a sanitizer owns the mutex functions; counts are then always 0.
    static bool isAvailable() noexcept;

    LockCounter (const LockCounter&) = delete;
    LockCounter& operator= (const LockCounter&) = delete;

private:
    std::size_t locksAtStart;
    bool wasCounting;
};
} // namespace testing_helpers
