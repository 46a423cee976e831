// Signals held or ignored on a POSIX system, apart from the console's
// handlers so that a program without a console links none of them.
#include "host/host.h"
#include "host/posix.h"

#include <csignal>

namespace host {

namespace {

sigset_t endingSignals() { return signalSet({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}); }

}  // namespace

void holdEndingSignals() {
    const sigset_t set = endingSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void releaseEndingSignals() {
    const sigset_t set = endingSignals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

void ignoreFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace host
