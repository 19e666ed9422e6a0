#pragma once

// Ctrl-C for the commands: the first SIGINT asks the running work to stop at
// its next check, so what was computed is still written; the command then
// exits with 130, as a shell reports a process ended by SIGINT.

#include "dynamics/long_loop.h"

inline constexpr int kInterruptedExitCode = 130;

// Installs the handler once; later calls only return the check.
StopCheck interruptCheck();
// True once SIGINT has arrived.
bool interrupted();
