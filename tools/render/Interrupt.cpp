#include "Interrupt.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace Interrupt
{
// A temporary output's path, ready for the signal handler. The handler claims a slot before
// it reads the path, so a job never rewrites a path the handler is deleting.
struct PendingSlot
{
    enum State
    {
        free,
        filling,
        armed,
        claimedByStop
    };

    std::atomic<int> state { free };
    char path[4096];
};

namespace
{
std::atomic<bool> interrupted { false }, stopping { false };
std::atomic<int> signalNumber { SIGINT };
std::atomic<int> openings { 0 }, readings { 0 };
bool stderrIsTerminal = false;

// Enough for a temporary audio file and a plot for each of several hundred jobs at once.
PendingSlot pendingSlots[1024];

// Deletes every temporary output and ends the process: only what a signal handler may call
// (lock-free atomics, unlink, write, _exit).
[[noreturn]] void stopNow (int number)
{
    stopping.store (true);
    for (auto& slot : pendingSlots)
        if (int expected = PendingSlot::armed;
            slot.state.compare_exchange_strong (expected, PendingSlot::claimedByStop))
            unlink (slot.path);
    static constexpr char clearLine[] = "\r\033[2K";
    static constexpr char message[] = "orlenta-render: stopped at once; the files in progress were deleted\n";
    if (stderrIsTerminal)
        (void) ! write (STDERR_FILENO, clearLine, sizeof (clearLine) - 1);
    (void) ! write (STDERR_FILENO, message, sizeof (message) - 1);
    _exit (128 + number);
}

extern "C" void onSignal (int number)
{
    if (interrupted.exchange (true) || openings.load() > 0)
        stopNow (number);
    signalNumber.store (number);
    // A read comes back within microseconds; one that has not a second later never will.
    if (readings.load() > 0)
        alarm (1);
}

extern "C" void onAlarm (int)
{
    if (openings.load() > 0 || readings.load() > 0)
        stopNow (signalNumber.load());
}
} // namespace

void installHandlers()
{
    static_assert (std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
    stderrIsTerminal = isatty (STDERR_FILENO) != 0;

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
    action.sa_handler = onAlarm;
    sigaction (SIGALRM, &action, nullptr);
}

std::atomic<bool>& flag() { return interrupted; }

int exitCode() { return 128 + signalNumber.load(); }

LibraryCall::LibraryCall (Kind kind) : calls (kind == opening ? openings : readings) { calls.fetch_add (1); }

LibraryCall::~LibraryCall() { calls.fetch_sub (1); }

TemporaryOutput::TemporaryOutput (const juce::File& target, int flags) : temporary (target, flags)
{
    const auto path = temporary.getFile().getFullPathName().toStdString();
    for (auto& candidate : pendingSlots)
        if (int expected = PendingSlot::free;
            path.size() < sizeof (candidate.path)
            && candidate.state.compare_exchange_strong (expected, PendingSlot::filling))
        {
            std::memcpy (candidate.path, path.c_str(), path.size() + 1);
            candidate.state.store (PendingSlot::armed);
            slot = &candidate;
            break;
        }
    // A hard stop that began before the path was armed may have missed it: the file must then
    // never be created, and the process is about to end anyway.
    while (stopping.load())
        pause();
}

TemporaryOutput::~TemporaryOutput()
{
    // Deleted before its slot is given up, so that no moment is left in which a hard stop
    // would neither see the path nor find the file gone.
    temporary.deleteTemporaryFile();
    if (int expected = PendingSlot::armed; slot != nullptr)
        slot->state.compare_exchange_strong (expected, PendingSlot::free);
}
} // namespace Interrupt
