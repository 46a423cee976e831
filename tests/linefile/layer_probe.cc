// A small program on the line-file and console layer, for whole-program
// tests: it runs the operations named on its command line, in order, then
// ends through programEnd.
//
//   in N NAME     openForInput        out N NAME   openForOutput
//   copy N M      read every line of N and write it to M with a line end
//   write N TEXT  writeText           endline N    endLine
//   print TEXT    printText           number K     printNumber
//   lineend       printLineEnd        error K      raiseRunError
//   count K       countUp from K      interrupt    raise SIGINT
//   hangup        raise SIGHUP
//   sleep MS      wait, less when a signal comes
//   await NAME    wait until the file NAME is there
#include "linefile/linefile.h"

#include <time.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

int number(const char* text) { return std::stoi(text); }

void sleepFor(int ms) {
    timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
}

void awaitFile(const char* name) {
    while (access(name, F_OK) != 0) sleepFor(20);
}

}  // namespace

int main(int argc, char** argv) {
    programStart();
    for (int i = 1; i < argc; ++i) {
        std::string op = argv[i];
        auto arg = [&] { return argv[++i]; };
        if (op == "in") {
            int n = number(arg());
            openForInput(n, arg(), kRecordLength);
        } else if (op == "out") {
            int n = number(arg());
            openForOutput(n, arg(), kRecordLength);
        } else if (op == "copy") {
            int from = number(arg()), to = number(arg());
            do {
                writeText(to, readLine(from));
                endLine(to);
            } while (!atEnd(from));
        } else if (op == "write") {
            int n = number(arg());
            writeText(n, arg());
        } else if (op == "endline") {
            endLine(number(arg()));
        } else if (op == "print") {
            printText(arg());
        } else if (op == "number") {
            printNumber(static_cast<std::int16_t>(number(arg())));
        } else if (op == "lineend") {
            printLineEnd();
        } else if (op == "error") {
            raiseRunError(static_cast<std::uint16_t>(number(arg())));
        } else if (op == "count") {
            auto counter = static_cast<std::int16_t>(number(arg()));
            countUp(counter);
        } else if (op == "interrupt") {
            std::raise(SIGINT);
        } else if (op == "hangup") {
            std::raise(SIGHUP);
        } else if (op == "sleep") {
            sleepFor(number(arg()));
        } else if (op == "await") {
            awaitFile(arg());
        }
    }
    programEnd();
}
