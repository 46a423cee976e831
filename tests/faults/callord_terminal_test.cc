// callord at a terminal of the test's own (a pseudo-terminal): each progress
// line is on the screen as it happens, while a file may get the text in
// larger pieces. The fault library stops the run part way, so that the test
// can look at the screen then.
#include "tests/faults/fault_run.h"
#include "tests/faults/test_files.h"
#include "tests/harness/records.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using faults::kCallordOpening;

// Adds what reached the terminal to `shown`, until nothing more comes for
// `quietMs` or the program's side of the terminal is closed.
void takeScreen(int master, std::string& shown, int quietMs) {
    char buffer[4096];
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, quietMs) > 0) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return;
        shown.append(buffer, static_cast<std::size_t>(n));
    }
}

TEST(CallordAtATerminal, EachProgressLineShowsAsItHappens) {
    if (!faults::shimAvailable()) GTEST_SKIP() << "the fault library is not built in sanitizer builds";
    SKIP_UNDER_EMULATOR("the pseudo-terminal's program is started without the emulator");
    harness::ScratchDir dir;
    std::string input;
    for (unsigned i = 0; i < 250; ++i) input += harness::taggedRecord("QA1BC", "15-Mar-1992", i);
    dir.write("OPERNAM.DAT", input);

    // Stopped before the old back-up is deleted: reading and sorting are done.
    faults::Fault stop{"delete", 1};
    stop.stop = true;
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    for (const auto& e : faults::faultEnvironment(stop)) envStrings.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = harness::programPath("callord");
    char* argv[] = {program.data(), nullptr};

    // A raw terminal shows the bytes as the program writes them.
    termios raw{};
    cfmakeraw(&raw);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.path().c_str()) == 0) execve(argv[0], argv, envp.data());
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    std::string shown;
    takeScreen(master, shown, 200);
    EXPECT_EQ(shown, kCallordOpening + "100 valid records read\r200 valid records read\r250 records read\r\nsorting...\r\n");

    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    takeScreen(master, shown, 200);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(shown, kCallordOpening +
                         "100 valid records read\r200 valid records read\r250 records read\r\nsorting...\r\n"
                         "CALLORD: renaming OPERNAM.DAT to OPERNAM.OLD\r\n"
                         "0 bad calls kicked out and stored in OP.BAD for examination\r\n"
                         "100 records written\r200 records written\r250 records written\r\n");
}

}  // namespace
