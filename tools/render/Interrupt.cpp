#include "Interrupt.h"

#include <csignal>

namespace
{
std::atomic<bool> interrupted { false };
std::atomic<int> signalNumber { SIGINT };

extern "C" void onSignal (int number)
{
    // Only lock-free atomics are safe inside a signal handler.
    signalNumber.store (number);
    interrupted.store (true);
}
} // namespace

namespace Interrupt
{
void installHandlers()
{
    static_assert (std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

std::atomic<bool>& flag() { return interrupted; }

int exitCode() { return 128 + signalNumber.load(); }
} // namespace Interrupt
