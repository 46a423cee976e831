// The layer as a whole program: layer_probe runs scripted operations in a
// scratch folder with no terminal, so the console is standard error.
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using harness::ScratchDir;

/// The console bytes of an error report raised by the call `needle` of the probe.
std::string report(int error, const std::string& needle) {
    return harness::errorReportAt(error, "tests/linefile/layer_probe.cc", needle);
}

using Files = std::map<std::string, std::string>;
/// Prepares the folder; false when that cannot be done here (a device node
/// needs root), and the case is skipped with a line saying so.
using Setup = std::function<bool(const ScratchDir&)>;

struct Case {
    const char* name;
    Files in;
    std::vector<std::string> args;
    std::string console;  ///< standard error
    Files out;            ///< every regular file afterwards
    Setup setup = nullptr;
};

/// The names (INT, HUP, ...) of the signals that the running process ignores,
/// from the mask SigIgn of its /proc status.
std::set<std::string> ignoredSignals(pid_t pid) {
    const std::map<int, std::string> names = {
        {SIGINT, "INT"}, {SIGHUP, "HUP"}, {SIGTERM, "TERM"}, {SIGQUIT, "QUIT"}, {SIGTSTP, "TSTP"}};
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::set<std::string> ignored;
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("SigIgn:")) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        for (const auto& [number, name] : names)
            if (mask >> (number - 1) & 1) ignored.insert(name);
    }
    return ignored;
}

Setup directory(const std::string& name) {
    return [name](const ScratchDir& dir) { return std::filesystem::create_directory(dir.file(name)); };
}

// A FIFO that no process writes to: an open that waited would never return.
Setup fifo(const std::string& name) {
    return [name](const ScratchDir& dir) { return mkfifo(dir.file(name).c_str(), 0644) == 0; };
}

// The name a node of /dev/full, whose every write fails as on a full disk.
Setup diskFull(const std::string& name) {
    return [name](const ScratchDir& dir) { return dir.makeDevice(name, "/dev/full"); };
}

// The name a symbolic link to `target`, a file of the folder.
Setup symbolicLink(const std::string& name, const std::string& target) {
    return [name, target](const ScratchDir& dir) { return symlink(target.c_str(), dir.file(name).c_str()) == 0; };
}

// The name a second name (a hard link) of `target`.
Setup hardLink(const std::string& name, const std::string& target) {
    return [name, target](const ScratchDir& dir) {
        return link(dir.file(target).c_str(), dir.file(name).c_str()) == 0;
    };
}

const std::string k74(74, 'x');
const std::string k100(100, 'y');

// Built on first use, as the reports read the probe's source.
std::vector<Case> cases() {
    const std::string copy = "readLine(from)";
    // One row a case, laid out by hand.
    // clang-format off
    return {
        {"lines are copied with CR LF", {{"IN.TXT", "AB\r\r\n\nCD"}}, {"in", "1", "IN.TXT", "out", "2", "OUT.TXT", "copy", "1", "2"},
         "", {{"IN.TXT", "AB\r\r\n\nCD"}, {"OUT.TXT", "AB\r\n\r\nCD\r\n"}}},
        {"pieces of a line, each written at once", {}, {"out", "2", "OUT.TXT", "write", "2", "A", "write", "2", "B", "endline", "2"},
         "", {{"OUT.TXT", "AB\r\n"}}},
        {"an existing output file is emptied", {{"OUT.TXT", "old\r\n"}}, {"out", "2", "OUT.TXT"}, "", {{"OUT.TXT", ""}}},
        {"missing input: 53, the later output file is not made", {}, {"print", "Hi", "in", "1", "IN.TXT", "out", "2", "OUT.TXT"},
         "Hi" + report(53, "openForInput("), {}},
        {"missing input: an old output file stays", {{"OUT.TXT", "old"}}, {"in", "1", "IN.TXT", "out", "2", "OUT.TXT"},
         report(53, "openForInput("), {{"OUT.TXT", "old"}}},
        {"empty input: 62 at the first read", {{"IN.TXT", ""}}, {"in", "1", "IN.TXT", "out", "2", "OUT.TXT", "write", "2", "H", "copy", "1", "2"},
         report(62, copy), {{"IN.TXT", ""}, {"OUT.TXT", "H"}}},
        {"input of the end mark alone: 62", {{"IN.TXT", "\x1a" "AB\r\n"}}, {"in", "1", "IN.TXT", "copy", "1", "1"},
         report(62, copy), {{"IN.TXT", "\x1a" "AB\r\n"}}},
        {"input is a directory: 75", {}, {"in", "1", "IN.TXT"}, report(75, "openForInput("), {}, directory("IN.TXT")},
        {"input is a FIFO without a writer: 75, at once", {}, {"in", "1", "IN.TXT"}, report(75, "openForInput("), {}, fifo("IN.TXT")},
        {"input is a device: 75", {}, {"in", "1", "IN.TXT"}, report(75, "openForInput("), {}, diskFull("IN.TXT")},
        {"output is a directory: 75", {}, {"out", "2", "OUT.TXT"}, report(75, "openForOutput("), {}, directory("OUT.TXT")},
        {"output is a symbolic link: 75, its file untouched", {{"NOTES", "private"}}, {"out", "2", "OUT.TXT", "write", "2", "A"},
         report(75, "openForOutput("), {{"NOTES", "private"}, {"OUT.TXT", "private"}}, symbolicLink("OUT.TXT", "NOTES")},
        {"output is a dangling symbolic link: 75, nothing made", {}, {"out", "2", "OUT.TXT"},
         report(75, "openForOutput("), {}, symbolicLink("OUT.TXT", "NOTES")},
        {"output has a second name: 75, untouched", {{"NOTES", "private"}}, {"out", "2", "OUT.TXT", "write", "2", "A"},
         report(75, "openForOutput("), {{"NOTES", "private"}, {"OUT.TXT", "private"}}, hardLink("OUT.TXT", "NOTES")},
        {"output is a FIFO without a reader: 75, at once", {}, {"out", "2", "OUT.TXT"}, report(75, "openForOutput("), {}, fifo("OUT.TXT")},
        {"output on /dev/null: written as usual", {}, {"out", "2", "OUT.TXT", "write", "2", "A"}, "", {},
         [](const ScratchDir& dir) { return dir.makeDevice("OUT.TXT", "/dev/null"); }},
        {"input path through a file: 76", {{"FILE", "x"}}, {"in", "1", "FILE/IN.TXT"}, report(76, "openForInput("), {{"FILE", "x"}}},
        {"output path through a file: 76", {{"FILE", "x"}}, {"out", "2", "FILE/OUT.TXT"}, report(76, "openForOutput("), {{"FILE", "x"}}},
        {"text on a full disk: 61", {}, {"out", "2", "OUT.TXT", "write", "2", "A"}, report(61, "writeText(n,"), {}, diskFull("OUT.TXT")},
        {"line end on a full disk: 61", {}, {"out", "2", "OUT.TXT", "endline", "2"}, report(61, "endLine(number"), {}, diskFull("OUT.TXT")},
        {"an empty text writes nothing, even on a full disk", {}, {"out", "2", "OUT.TXT", "write", "2", ""}, "", {}, diskFull("OUT.TXT")},
        {"a file number already open: 55", {}, {"out", "2", "A.TXT", "out", "2", "B.TXT"}, report(55, "openForOutput("), {{"A.TXT", ""}}},
        {"an empty file name: 64", {}, {"out", "2", ""}, report(64, "openForOutput("), {}},
        {"a file number not open: 52", {}, {"write", "3", "A"}, report(52, "writeText(n,"), {}},
        {"reading an output file: 54", {}, {"out", "2", "A.TXT", "copy", "2", "3"}, report(54, copy), {{"A.TXT", ""}}},
        {"a counter at 32766 counts on", {}, {"count", "32766", "print", "ok"}, "ok", {}},
        {"a counter at 32767: 6", {}, {"count", "32767", "print", "ok"}, report(6, "countUp("), {}},
        {"a report after text", {}, {"print", "Hello", "error", "53"}, "Hello" + report(53, "raiseRunError("), {}},
        {"a report at column 1 leaves an empty line", {}, {"print", "Hello", "lineend", "error", "5"},
         "Hello\r\n" + report(5, "raiseRunError("), {}},
        {"numbers", {}, {"number", "0", "number", "-7", "number", "32767"}, " 0 -7  32767 ", {}},
        {"fit rule: a text that does not fit the rest of the line", {}, {"print", k74, "print", "0123456789"},
         k74 + "\r\n0123456789", {}},
        {"a text longer than a line runs on over the line end", {}, {"print", k74, "print", k100},
         k74 + k100.substr(0, 6) + "\r\n" + k100.substr(6, 80) + "\r\n" + k100.substr(86), {}},
        {"break: the file pass finishes, the next console text stops it", {},
         {"print", "Before", "out", "2", "OUT.TXT", "write", "2", "A", "interrupt", "write", "2", "B", "endline", "2",
          "lineend", "print", "After", "print", "Never"},
         "Before\r\n", {{"OUT.TXT", "AB\r\n"}}},
        {"break: a number stops it too", {}, {"interrupt", "number", "5"}, "", {}},
    };
    // clang-format on
}

TEST(LayerProbe, Cases) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        for (const auto& [name, bytes] : c.in) dir.write(name, bytes);
        if (c.setup && !c.setup(dir)) {
            std::cout << "case skipped (" << c.name << "): its files cannot be made here; a device node needs root\n";
            continue;
        }
        harness::RunOptions options;
        options.args = c.args;
        harness::RunResult r = harness::runProgram(harness::programPath("layer_probe"), dir.path(), options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "") << "console text went to standard output";
        EXPECT_EQ(r.err, c.console);
        EXPECT_EQ(harness::readFiles(dir.path()), c.out);
    }
}

TEST(LayerProbe, OutputFilesAreMode0666LessTheUmask) {
    for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}}) {
        ScratchDir dir;
        mode_t before = umask(mask);
        harness::RunOptions options;
        options.args = {"out", "2", "OUT.TXT"};
        harness::runProgram(harness::programPath("layer_probe"), dir.path(), options);
        umask(before);
        struct stat st {};
        ASSERT_EQ(stat(dir.file("OUT.TXT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
    }
}

TEST(LayerProbe, ClosedStandardErrorKeepsConsoleTextOutOfTheFiles) {
    SKIP_UNDER_EMULATOR("the shell that sets up the descriptors cannot start the target's programs");
    // The output file gets the lowest free number, 2.
    ScratchDir dir;
    harness::RunOptions options;
    options.args = {"-c", "exec 2>&-; exec \"$0\" out 2 OUT.TXT print Hello write 2 A error 61",
                    harness::programPath("layer_probe")};
    harness::RunResult r = harness::runProgram("/bin/sh", dir.path(), options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("OUT.TXT"), "A");
}

TEST(LayerProbe, ASignalIgnoredAtStartStaysIgnored) {
    SKIP_UNDER_EMULATOR("the shell that sets up the descriptors cannot start the target's programs");
    // As a shell leaves SIGINT and SIGQUIT ignored for a job put in the
    // background without job control, nohup SIGHUP, and a supervisor may
    // any of them: the program leaves each ignored and goes on through it.
    // Without a terminal a stop signal stops nothing, so the test reads the
    // program's ignored signals from the system while it waits.
    for (const char* name : {"INT", "HUP", "TERM", "QUIT", "TSTP"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        harness::RunOptions options;
        options.args = {"-c",
                        std::string("trap '' ") + name + "; exec \"$0\" print A await GO signal " + name +
                            " print B 2>CONSOLE",
                        harness::programPath("layer_probe")};
        const pid_t pid = harness::startProgram("/bin/sh", dir.path(), options);
        for (int waited = 0; waited < 500 && !(dir.exists("CONSOLE") && dir.read("CONSOLE") == "A"); ++waited)
            usleep(20000);
        EXPECT_TRUE(ignoredSignals(pid).contains(name)) << "not ignored while the program runs";
        dir.write("GO", "");
        EXPECT_EQ(harness::waitProgram(pid), 0);
        EXPECT_EQ(dir.read("CONSOLE"), "AB");
    }
}

}  // namespace
