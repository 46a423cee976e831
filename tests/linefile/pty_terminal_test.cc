// The console at a terminal of the test's own (a pseudo-terminal): the test
// plays the terminal, answering the cursor question late, never, or with
// keys typed in between; a small script plays the shell and reads, after
// the program, what is left for it on the terminal.
#include "linefile/console_terminal.h"
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kQuestion = "\x1b[6n";
// The answer the tests give; "7;3R" must never be shown or left over.
const std::string kAnswer = "\x1b[7;3R";

/// Bytes the terminal sends, that long after it saw the cursor question;
/// then the file `touch` is made in the folder, when named.
struct Send {
    int afterMs;
    std::string bytes;
    std::string touch{};
};

struct PtyRun {
    std::vector<std::string> probeArgs{};
    std::vector<Send> sends{};   ///< in order of time
    std::string term = "xterm";  ///< TERM for the program; "-" leaves it unset
    std::string before{};        ///< shell lines run before the program
    std::string probeEnv{};      ///< "NAME=value" words for the program alone
};

struct PtyResult {
    std::string shown;      ///< every byte that reached the terminal's screen
    std::string left;       ///< what the shell read from the terminal afterwards
    std::string status;     ///< the program's exit status, as the shell wrote it
    Clock::duration ran{};  ///< from the start until the program had ended
    Clock::duration afterLastSend{};  ///< from the last bytes sent until then
};

/// Runs the probe at a terminal of 80 by 25 in `dir`, playing the terminal.
PtyResult runAtPty(const harness::ScratchDir& dir, const PtyRun& run) {
    // `trap : INT` keeps the shell alive through Ctrl+C and leaves the
    // program the default action for it.
    std::string script = "trap : INT\n" + run.before + "\n" + run.probeEnv + " " +
                         harness::shellQuoted(harness::programPath("layer_probe"));
    for (const std::string& arg : run.probeArgs) (script += ' ') += harness::shellQuoted(arg);
    // After the program, the shell waits for the word, then takes what is
    // waiting on the terminal, without echo and without waiting for a line.
    script +=
        "\necho $? > status\nwhile [ ! -e go ]; do sleep 0.05; done\n"
        "stty -icanon -echo min 0 time 2\ndd bs=4096 count=1 of=left 2>/dev/null\ntouch done\n";
    dir.write("script.sh", script);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("TERM=", 0) != 0) env.emplace_back(*e);
    if (run.term != "-") env.push_back("TERM=" + run.term);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    PtyResult result;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const auto started = Clock::now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed";
        return result;
    }
    if (pid == 0) {
        if (chdir(dir.path().c_str()) == 0) {
            char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("script.sh"), nullptr};
            execve("/bin/sh", argv, envp.data());
        }
        _exit(127);
    }
    std::size_t sent = 0;
    bool asked = false, told = false, ended = false;
    Clock::time_point askedAt{}, lastSentAt{};
    for (auto deadline = started + 30s; Clock::now() < deadline;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char buf[512];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;  // the shell has ended: no one holds the terminal
            result.shown.append(buf, static_cast<std::size_t>(n));
        }
        auto now = Clock::now();
        if (!asked && result.shown.find(kQuestion) != std::string::npos) {
            asked = true;
            askedAt = now;
        }
        for (; asked && sent < run.sends.size() && now - askedAt >= std::chrono::milliseconds(run.sends[sent].afterMs);
             ++sent) {
            const Send& send = run.sends[sent];
            EXPECT_EQ(write(master, send.bytes.data(), send.bytes.size()), static_cast<ssize_t>(send.bytes.size()));
            lastSentAt = Clock::now();
            if (!send.touch.empty()) dir.write(send.touch, "");
        }
        if (!ended && dir.exists("status")) {
            ended = true;
            result.ran = now - started;
            result.afterLastSend = now - lastSentAt;
        }
        // Every byte sent, late ones included, before the shell looks.
        if (ended && !told && (sent == run.sends.size() || !asked)) {
            told = true;
            dir.write("go", "");
        }
    }
    int status = -1;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(dir.exists("done")) << "the shell did not finish";
    result.left = dir.exists("left") ? dir.read("left") : "";
    result.status = dir.exists("status") ? dir.read("status") : "";
    return result;
}

// What a placed console shows for "print Hello": normal colours, the text,
// the terminal's line end for the shell's prompt, the cursor shown. The
// terminal's output turns each LF into CR LF.
const std::string kPlacedHello = "\x1b[6n\x1b[mHello\r\r\n\x1b[?25h";

TEST(PtyTerminal, ALateAnswerIsCaughtAndTypedKeysReachTheShellInOrder) {
    SKIP_UNDER_EMULATOR("the shell at the pseudo-terminal cannot start the target's programs");
    struct Row {
        const char* name;
        std::vector<Send> sends;
        std::string left;
        std::vector<std::string> args = {"print", "Hello"};
    };
    const Row rows[] = {
        {"answer after 600 ms", {{600, kAnswer}}, ""},
        {"answer after 1 s, keys before it", {{200, "ab"}, {1000, kAnswer}}, "ab"},
        {"answer after 2 s, keys before it twice", {{100, "x"}, {1500, "yz"}, {2000, kAnswer}}, "xyz"},
        {"keys before the answer and in the same burst after it", {{50, "ab"}, {300, kAnswer + "cd"}}, "abcd"},
        {"an arrow key before the answer", {{100, "\x1b[A"}, {300, kAnswer}}, "\x1b[A"},
        {"keys after the answer, typed during the run",
         {{50, kAnswer}, {400, "cd"}},
         "cd",
         {"print", "Hello", "sleep", "1000"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        harness::ScratchDir dir;
        PtyResult r = runAtPty(dir, {.probeArgs = row.args, .sends = row.sends});
        EXPECT_EQ(r.status, "0\n");
        EXPECT_EQ(r.shown, kPlacedHello) << "placed at the cursor; no answer and no key shown";
        EXPECT_EQ(r.left, row.left) << "the keys, in order, and no answer";
    }
}

TEST(PtyTerminal, ASilentTerminalHoldsTheRunOnlyForTheWait) {
    SKIP_UNDER_EMULATOR("the shell at the pseudo-terminal cannot start the target's programs");
    harness::ScratchDir dir;
    PtyResult r = runAtPty(dir, {.probeArgs = {"print", "Hello", "lineend", "print", "World", "out", "2", "OUT.TXT"},
                                 .sends = {{500, "ab"}}});
    EXPECT_EQ(r.status, "0\n");
    EXPECT_GE(r.ran, std::chrono::milliseconds(kCursorAnswerWaitMs)) << "waited for an answer";
    EXPECT_EQ(r.shown, "\x1b[6nHello\r\r\nWorld\r\r\n") << "a plain stream from column 1";
    EXPECT_EQ(r.left, "ab") << "keys typed during the wait go back to the shell";
    EXPECT_TRUE(dir.exists("OUT.TXT"));
}

TEST(PtyTerminal, ABreakDuringTheWaitEndsSilentlyBeforeAnyFileOpens) {
    SKIP_UNDER_EMULATOR("the shell at the pseudo-terminal cannot start the target's programs");
    // Ctrl+C as the terminal sends it: a signal, or with `stty -isig` the
    // byte 03h. The terminal never answers: the break ends the wait at once.
    for (const char* before : {"", "stty -isig"}) {
        SCOPED_TRACE(before);
        harness::ScratchDir dir;
        PtyResult r = runAtPty(dir, {.probeArgs = {"print", "Hello", "out", "2", "OUT.TXT"},
                                     .sends = {{50, "ab"}, {300, "\x03"}},
                                     .before = before});
        EXPECT_EQ(r.status, "0\n");
        // At once is 0.1 s; the bound leaves room for a loaded machine and
        // still tells it from the end of the wait.
        EXPECT_LT(r.afterLastSend, std::chrono::milliseconds(kCursorAnswerWaitMs / 2)) << "the wait went on";
        EXPECT_EQ(r.shown.find("Hello"), std::string::npos) << r.shown;
        EXPECT_FALSE(dir.exists("OUT.TXT"));
        EXPECT_EQ(r.left, "") << "the break discards the keys typed ahead";
    }
}

TEST(PtyTerminal, AnAnswerStillOnItsWayAtABreakIsTakenOutAndKeysAfterItStay) {
    SKIP_UNDER_EMULATOR("the shell at the pseudo-terminal cannot start the target's programs");
    // A slow link: Ctrl+C at 100 ms, the answer 300 ms after the question.
    // Keys typed before the break are discarded with it; those after the
    // answer reach the shell.
    struct Row {
        const char* name;
        std::vector<Send> sends;
        std::string left;
    };
    const Row rows[] = {
        {"the answer alone", {{100, "\x03"}, {300, kAnswer}}, ""},
        {"keys before the break and after the answer", {{50, "ab"}, {100, "\x03"}, {300, kAnswer + "cd"}}, "cd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        harness::ScratchDir dir;
        PtyResult r = runAtPty(dir, {.probeArgs = {"print", "Hello", "out", "2", "OUT.TXT"}, .sends = row.sends});
        EXPECT_EQ(r.status, "0\n");
        EXPECT_EQ(r.shown.find("7;3R"), std::string::npos) << r.shown;
        EXPECT_EQ(r.shown.find("Hello"), std::string::npos) << r.shown;
        EXPECT_FALSE(dir.exists("OUT.TXT"));
        EXPECT_EQ(r.left, row.left) << "no answer for the shell";
    }
}

TEST(PtyTerminal, AnAnswerAfterTheWaitIsTakenOutAtTheEndAndTheKeysAroundItStay) {
    SKIP_UNDER_EMULATOR("the shell at the pseudo-terminal cannot start the target's programs");
    // The answer comes after the wait, while the run goes on; keys come in
    // the wait, before the answer and after it.
    harness::ScratchDir dir;
    const int late = kCursorAnswerWaitMs + 400;
    PtyResult r = runAtPty(dir, {.probeArgs = {"print", "Hello", "await", "sent", "lineend", "print", "World"},
                                 .sends = {{500, "x"},
                                           {late, "ab"},
                                           {late + 100, kAnswer},
                                           {late + 200, "cd"},
                                           {late + 400, "", "sent"}}});
    EXPECT_EQ(r.status, "0\n");
    EXPECT_EQ(r.shown.find("7;3R"), std::string::npos) << r.shown;
    EXPECT_EQ(r.left, "xabcd") << "the keys in order, without the answer";
}

TEST(PtyTerminal, KeysThatCannotBePutBackAreCountedOnALineAfterTheLastText) {
    SKIP_UNDER_EMULATOR("the shell at the pseudo-terminal cannot start the target's programs");
    if (std::string(FAULT_SHIM_PATH).empty()) GTEST_SKIP() << "no fault library in sanitizer builds";
    const std::string refused = "LD_PRELOAD=" + harness::shellQuoted(FAULT_SHIM_PATH) + " FAULT_NO_TIOCSTI=1";
    const int late = kCursorAnswerWaitMs + 400;
    struct Row {
        const char* name;
        std::vector<Send> sends;
        std::vector<std::string> args;
        std::string shown;
    };
    const Row rows[] = {
        {"keys before the answer in the wait",
         {{100, "ab"}, {300, kAnswer}},
         {"print", "Hello"},
         "\x1b[6n\x1b[mHello\r\r\n2 typed keys were lost: the system refused to put them back.\r\r\n\x1b[?25h"},
        {"a key around an answer after the wait",
         {{late, "a"}, {late + 100, kAnswer}, {late + 300, "", "sent"}},
         {"print", "Hello", "await", "sent", "lineend"},
         "\x1b[6nHello\r\r\n1 typed key was lost: the system refused to put it back.\r\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        harness::ScratchDir dir;
        PtyResult r = runAtPty(dir, {.probeArgs = row.args, .sends = row.sends, .probeEnv = refused});
        EXPECT_EQ(r.status, "0\n");
        EXPECT_EQ(r.shown, row.shown);
        EXPECT_EQ(r.left, "");
    }
}

TEST(PtyTerminal, DumbOrNoTermGetsThePlainStreamAndNoQuestion) {
    SKIP_UNDER_EMULATOR("the shell at the pseudo-terminal cannot start the target's programs");
    for (const char* term : {"dumb", "", "-"}) {
        SCOPED_TRACE(std::string("TERM ") + term);
        harness::ScratchDir dir;
        PtyResult r =
            runAtPty(dir, {.probeArgs = {"print", "Hello", "lineend", "print", "World", "error", "53"}, .term = term});
        EXPECT_EQ(r.status, "0\n");
        // No escape sequence at all: the no-terminal stream, then the line
        // end that gives the shell's prompt a line of its own.
        EXPECT_EQ(r.shown.find('\x1b'), std::string::npos) << r.shown;
        EXPECT_EQ(r.shown.substr(0, 22), "Hello\r\r\nWorld\r\r\nError ") << r.shown;
        EXPECT_EQ(r.shown.substr(r.shown.size() - 4), " \r\r\n") << r.shown;
        EXPECT_LT(r.ran, std::chrono::milliseconds(kCursorAnswerWaitMs)) << "no wait for an answer";
    }
}

}  // namespace
