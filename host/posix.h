// What the POSIX files of the host share.
#pragma once

#include <csignal>
#include <initializer_list>

namespace host {

/// The set of the given signals. Safe in a signal handler.
inline sigset_t signalSet(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : signals) sigaddset(&set, signal);
    return set;
}

}  // namespace host
