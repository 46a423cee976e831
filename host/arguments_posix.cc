// The command line and names shown on a POSIX system: bytes as they are.
#include "host/host.h"

namespace host {

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

std::string shownName(int /*fd*/, const std::string& name) { return name; }

}  // namespace host
