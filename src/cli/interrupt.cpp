#include "cli/interrupt.h"

#include "files/file_io.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> stopSignal{0};

extern "C" void onFatalSignal(int sig)
{
    removeTemporaryFiles();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

extern "C" void onStopSignal(int sig)
{
    int none = 0;
    if (!stopSignal.compare_exchange_strong(none, sig))
        onFatalSignal(sig); // asked twice: stop now
}

void install(int sig, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

bool installOnce()
{
    install(SIGINT, onStopSignal);
    install(SIGTERM, onStopSignal);
    for (int sig : {SIGHUP, SIGQUIT, SIGPIPE})
        install(sig, onFatalSignal);
    // Past a file-size limit a write fails with EFBIG and is reported as such.
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
}

} // namespace

void installSignalHandlers()
{
    static const bool installed = installOnce();
    (void)installed;
}

StopCheck interruptCheck()
{
    installSignalHandlers();
    return [] { return stopSignal.load(std::memory_order_relaxed) != 0; };
}

bool interrupted() { return stopSignal.load(std::memory_order_relaxed) != 0; }

int exitCodeAfterSignals(int code)
{
    const int sig = stopSignal.load();
    return sig != 0 && (code == 0 || code == kInterruptedExitCode) ? 128 + sig : code;
}
