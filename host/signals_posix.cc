// Signals on a POSIX system.
#include "host/host.h"

#include <csignal>

namespace host {

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace host
