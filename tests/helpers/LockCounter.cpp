#include "LockCounter.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

// The executable's own definitions of the two mutex functions take precedence over the C
// library's, for the framework linked in statically and for shared libraries such as the C++
// runtime alike. They add to a per-thread tally while the thread has a LockCounter alive and
// then call the C library's function. ThreadSanitizer intercepts these functions itself, so
// that build leaves them alone.

#if defined(__SANITIZE_THREAD__)
# define ORLENTA_COUNT_LOCKS 0
#elif defined(__has_feature)
# if __has_feature(thread_sanitizer)
#  define ORLENTA_COUNT_LOCKS 0
# endif
#endif
#ifndef ORLENTA_COUNT_LOCKS
# define ORLENTA_COUNT_LOCKS 1
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t lockCount = 0;
} // namespace

#if ORLENTA_COUNT_LOCKS
namespace
{
using MutexFunction = int (*) (pthread_mutex_t*);

// Looked up on first use: calls arrive before main, from static initialisers.
MutexFunction next (std::atomic<MutexFunction>& cached, const char* name) noexcept
{
    auto function = cached.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        function = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
        cached.store (function, std::memory_order_release);
    }
    return function;
}

std::atomic<MutexFunction> nextLock { nullptr }, nextTryLock { nullptr };
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    if (counting)
        ++lockCount;
    return next (nextLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    if (counting)
        ++lockCount;
    return next (nextTryLock, "pthread_mutex_trylock") (mutex);
}
#endif

namespace testing_helpers
{
LockCounter::LockCounter() noexcept : locksAtStart (lockCount), wasCounting (counting) { counting = true; }
LockCounter::~LockCounter() { counting = wasCounting; }
std::size_t LockCounter::locks() const noexcept { return lockCount - locksAtStart; }
bool LockCounter::isAvailable() noexcept { return ORLENTA_COUNT_LOCKS != 0; }
} // namespace testing_helpers
