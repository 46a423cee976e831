// Signals held or ignored on a POSIX system, apart from the console's
// handlers so that a program without a console links none of them.
#include "host/host.h"

#include <csignal>
#include <initializer_list>

namespace host {

namespace {

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) sigaddset(&set, signal);
    return set;
}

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

}  // namespace host
