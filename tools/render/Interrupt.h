#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Ctrl-C (and a polite kill) during a batch. The first one raises a flag, which the render
// checks between host blocks, so the run can delete its temporary files and stop cleanly
// instead of dying in the middle of a write. A call into the audio library may never read
// that flag: libsndfile can loop inside an open, and a read can hang on a dead network mount.
// So a second signal, or the first one while an input is being opened, ends the process at
// once, and so does the first one a second later if a read has not come back by then. That
// hard stop deletes every temporary output first, from a table of their paths kept where a
// signal handler can read it (it may not allocate or lock), and exits 130 (143 for SIGTERM).
namespace Interrupt
{
struct PendingSlot;

void installHandlers();

// The flag the handlers raise; tests raise it themselves.
std::atomic<bool>& flag();

// The shell's exit code for the signal that raised the flag (130 for Ctrl-C, 143 for a kill).
int exitCode();

// Marks a call into the audio library for as long as it lasts.
class LibraryCall
{
public:
    enum Kind
    {
        opening, // a signal ends the process at once
        reading  // a signal ends it if the call has not come back a second later
    };

    explicit LibraryCall (Kind kind);
    ~LibraryCall();
    LibraryCall (const LibraryCall&) = delete;
    LibraryCall& operator= (const LibraryCall&) = delete;

private:
    std::atomic<int>& calls;
};

// A temporary file that becomes an output once complete: a juce::TemporaryFile whose path a
// hard stop deletes too, from before the file is created until it is moved over its target or
// deleted.
class TemporaryOutput
{
public:
    explicit TemporaryOutput (const juce::File& target, int flags = 0);
    ~TemporaryOutput();
    TemporaryOutput (const TemporaryOutput&) = delete;
    TemporaryOutput& operator= (const TemporaryOutput&) = delete;

    const juce::File& getFile() const noexcept { return temporary.getFile(); }
    bool overwriteTargetFileWithTemporary() const { return temporary.overwriteTargetFileWithTemporary(); }

private:
    juce::TemporaryFile temporary;
    PendingSlot* slot = nullptr; // where the path waits for a hard stop; null if the table was full
};
} // namespace Interrupt
