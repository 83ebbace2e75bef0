#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// A time limit for each input a test feeds to a reader. An input that takes longer is taken
// for a stall, and a call that does not return cannot be failed in the usual way: a watchdog
// thread names the input on stderr and ends the test program, which ctest reports as failed.
class InputDeadline
{
public:
    explicit InputDeadline (std::chrono::seconds perInput) : limit (perInput), watchdog ([this] { watch(); }) {}

    ~InputDeadline()
    {
        {
            const std::scoped_lock lock (mutex);
            finished = true;
        }
        changed.notify_all();
        watchdog.join();
    }

    // Runs `check` on the input called `name` within the limit.
    template <typename Check>
    void run (const std::string& name, Check&& check)
    {
        {
            const std::scoped_lock lock (mutex);
            current = name;
            deadline = std::chrono::steady_clock::now() + limit;
            ++started;
        }
        changed.notify_all();
        check();
        const std::scoped_lock lock (mutex);
        current.clear();
    }

private:
    void watch()
    {
        std::unique_lock lock (mutex);
        while (! finished)
        {
            if (current.empty())
            {
                changed.wait (lock);
                continue;
            }
            const auto input = started;
            if (changed.wait_until (lock, deadline, [&] { return finished || started != input || current.empty(); }))
                continue;
            std::fprintf (stderr, "\n%s took longer than %lld s: it stalls the reader\n", current.c_str(),
                          (long long) limit.count());
            std::fflush (stderr);
            std::_Exit (1);
        }
    }

    const std::chrono::seconds limit;
    std::mutex mutex;
    std::condition_variable changed;
    std::string current;
    std::chrono::steady_clock::time_point deadline;
    unsigned long started = 0;
    bool finished = false;
    std::thread watchdog;
};
