#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> sigintSeen{false};

extern "C" void onSigint(int)
{
    sigintSeen.store(true, std::memory_order_relaxed);
}

} // namespace

StopCheck interruptCheck()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = onSigint;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        return true;
    }();
    (void)installed;
    return [] { return sigintSeen.load(std::memory_order_relaxed); };
}

bool interrupted() { return sigintSeen.load(std::memory_order_relaxed); }
