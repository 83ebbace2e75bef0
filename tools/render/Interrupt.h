#pragma once

#include <atomic>

// Ctrl-C (and a polite kill) during a batch: the handler only raises a flag, which the
// render checks between host blocks, so the run can delete its temporary file and stop
// cleanly instead of dying in the middle of a write.
namespace Interrupt
{
void installHandlers();

// The flag the handlers raise; tests raise it themselves.
std::atomic<bool>& flag();

// The shell's exit code for the signal that raised the flag (130 for Ctrl-C, 143 for a kill).
int exitCode();
} // namespace Interrupt
