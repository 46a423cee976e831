// The console on a real terminal: layer_probe run by a script in a tmux
// pane of 80 by 25, read back with capture-pane.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/program_run.h"

namespace {

using namespace std::chrono_literals;

using harness::commandOutput;
using harness::shellQuoted;

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

/// A tmux server of its own (socket in the scratch folder) whose one pane,
/// 80 by 25, runs `script` there with sh.
class Pane {
public:
    Pane(const harness::ScratchDir& dir, const std::string& script) : dir_(dir) {
        dir.write("script.sh", script);
        tmux_ = "env -u TMUX tmux -S " + shellQuoted(dir.file("tmux.sock")) + " -f /dev/null ";
        std::string start = tmux_ + "new-session -d -x 80 -y 25 -c " + shellQuoted(dir.path()) +
                            " 'TERM=screen sh script.sh' >/dev/null 2>&1";
        started_ = std::system(start.c_str()) == 0;
    }
    ~Pane() { std::system((tmux_ + "kill-server >/dev/null 2>&1").c_str()); }

    bool started() const { return started_; }
    /// The screen's lines, trailing blanks cut.
    std::vector<std::string> lines() const {
        std::string text = commandOutput(tmux_ + "capture-pane -p");
        std::vector<std::string> result;
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            result.push_back(text.substr(start, end - start));
        result.resize(25);
        return result;
    }
    /// The cursor as "column,row", both from 1.
    std::string cursor() const {
        std::string xy = commandOutput(tmux_ + "display -p '#{cursor_x} #{cursor_y}'");
        int x = 0, y = 0;
        std::sscanf(xy.c_str(), "%d %d", &x, &y);
        return std::to_string(x + 1) + "," + std::to_string(y + 1);
    }
    void sendKeys(const std::string& keys) const {
        std::system((tmux_ + "send-keys " + keys + " >/dev/null 2>&1").c_str());
    }
    /// Waits (at most 20 s) until the script has made `name` in the folder.
    bool waitForFile(const std::string& name) const {
        return waitUntil([&] { return dir_.exists(name); });
    }
    /// Waits (at most 20 s) until the first screen line is `text`.
    bool waitForFirstLine(const std::string& text) const {
        return waitUntil([&] { return lines()[0] == text; });
    }

private:
    template <typename Test>
    static bool waitUntil(Test test) {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!test()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    const harness::ScratchDir& dir_;
    std::string tmux_;
    bool started_ = false;
};

/// The script: note the terminal's settings, run the probe with standard
/// output to a file, note the settings again, mark the end and stay a while
/// so the screen and cursor can be read. `trap : INT` keeps the shell alive
/// through Ctrl+C and leaves the probe the default action for it.
std::string probeScript(const std::string& before, const std::vector<std::string>& args, const std::string& after = "") {
    std::string script = std::string("trap : INT\nstty -g > before\n") + before + "\n" + shellQuoted(harness::programPath("layer_probe"));
    for (const std::string& arg : args) (script += ' ') += shellQuoted(arg);
    return script + " > stdout.txt\nstty -g > after\n" + after + "\ntouch done\nsleep 30\n";
}

#define SKIP_WITHOUT_TMUX() \
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed (Debian package tmux): terminal tests skipped"

TEST(Terminal, TextAtTheCursorNothingOnStandardOutputSettingsKept) {
    SKIP_WITHOUT_TMUX();
    harness::ScratchDir dir;
    Pane pane(dir, probeScript("printf 'prompt>'", {"print", "Hello", "number", "42", "lineend", "print", "World"}));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForFile("done"));
    auto lines = pane.lines();
    EXPECT_EQ(lines[0], "prompt>Hello 42");
    EXPECT_EQ(lines[1], "World");
    EXPECT_EQ(pane.cursor(), "1,3") << "the shell goes on at the start of a line of its own";
    EXPECT_EQ(dir.read("stdout.txt"), "");
    EXPECT_EQ(dir.read("after"), dir.read("before"));
}

TEST(Terminal, ScrollingSparesTheLastLineAndTheReportEndsIt) {
    SKIP_WITHOUT_TMUX();
    harness::ScratchDir dir;
    std::vector<std::string> args{"print", "HEAD"};
    for (int i = 1; i <= 30; ++i) args.insert(args.end(), {"lineend", "print", std::string("L") + std::to_string(i)});
    // Longer than a line: fills L30's line to column 80 and goes on below.
    args.insert(args.end(), {"print", std::string(77, '-') + "abcd", "in", "1", "MISSING"});
    // The cursor starts on the last line, after text there.
    Pane pane(dir, probeScript("printf '\\033[25;1HLAST'", args));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForFile("done"));
    auto lines = pane.lines();
    EXPECT_EQ(lines[24], "LASTHEAD");
    EXPECT_EQ(lines[0], "L9");
    EXPECT_EQ(lines[21], "L30" + std::string(77, '-'));
    EXPECT_EQ(lines[22], "abcd");
    EXPECT_EQ(lines[23].substr(0, 21), "Error 53  at pgm-ctr:");
    EXPECT_EQ(pane.cursor(), "1,25") << "the shell goes on at the start of a line of its own";
    EXPECT_EQ(dir.read("after"), dir.read("before"));
}

TEST(Terminal, BreakKeyStopsAtTheNextTextAndDiscardsTypedKeys) {
    SKIP_WITHOUT_TMUX();
    harness::ScratchDir dir;
    // Ctrl+C cuts the first wait short; the file is finished in the second,
    // while keys are typed ahead; the next text stops the program.
    Pane pane(dir, probeScript("", {"print", "ready", "out", "2", "OUT.TXT", "write", "2", "A", "sleep", "20000",
                                    "write", "2", "B", "sleep", "2000", "endline", "2", "print", "After"},
                               "touch stopped\nread line\necho \"$line\" > typed"));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForFirstLine("ready"));
    pane.sendKeys("abc Enter");
    pane.sendKeys("C-c");
    pane.sendKeys("def Enter");
    ASSERT_TRUE(pane.waitForFile("stopped"));
    EXPECT_EQ(pane.lines()[0], "ready") << "nothing shown after the break: no ^C, no typed keys";
    EXPECT_EQ(dir.read("OUT.TXT"), "AB\r\n");
    EXPECT_EQ(dir.read("after"), dir.read("before"));
    pane.sendKeys("zz Enter");
    ASSERT_TRUE(pane.waitForFile("typed"));
    EXPECT_EQ(dir.read("typed"), "zz\n") << "the keys typed ahead reached the shell";
}

TEST(Terminal, KeysTypedBeforeTheStartReachTheShellAfterIt) {
    SKIP_WITHOUT_TMUX();
    harness::ScratchDir dir;
    // The keys are typed while the script waits, before the probe starts.
    Pane pane(dir, probeScript("touch waiting\nsleep 1", {"print", "Hello"}, "read line\necho \"$line\" > typed"));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForFile("waiting"));
    pane.sendKeys("abc Enter");
    ASSERT_TRUE(pane.waitForFile("typed"));
    EXPECT_EQ(dir.read("typed"), "abc\n");
    EXPECT_EQ(pane.lines()[1], "Hello") << "written from column 1 of the line below the typed keys";
    EXPECT_EQ(dir.read("after"), dir.read("before"));
}

TEST(Terminal, TermAndHupEndAtOnceWithTheTerminalPutBack) {
    SKIP_WITHOUT_TMUX();
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        harness::ScratchDir dir;
        std::string probe = shellQuoted(harness::programPath("layer_probe"));
        Pane pane(dir, "stty -g > before\nsh -c 'echo $$ > pid; exec " + probe +
                           " print ready sleep 20000 print After'\necho $? > status\nstty -g > after\n"
                           "touch done\nsleep 30\n");
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.waitForFirstLine("ready"));
        ASSERT_EQ(kill(std::stoi(dir.read("pid")), signal), 0);
        ASSERT_TRUE(pane.waitForFile("done"));
        EXPECT_EQ(dir.read("status"), std::to_string(128 + signal) + "\n") << "ended by the signal";
        std::string first = pane.lines()[0];  // the shell adds its word for the signal
        EXPECT_EQ(first.substr(0, 5), "ready");
        EXPECT_EQ(first.find("After"), std::string::npos);
        EXPECT_EQ(dir.read("after"), dir.read("before"));
    }
}

TEST(Terminal, SilentTerminalGetsAPlainStreamFromColumnOne) {
    // A terminal of our own that never answers the cursor question.
    harness::ScratchDir dir;
    std::string probe = harness::programPath("layer_probe");
    int master = -1;
    auto started = std::chrono::steady_clock::now();
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.path().c_str()) == 0)
            execl(probe.c_str(), probe.c_str(), "print", "Hello", "lineend", "print", "World", "out", "2", "OUT.TXT",
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    for (auto deadline = started + 20s; std::chrono::steady_clock::now() < deadline;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // the program has ended: no one holds the terminal
        shown.append(buf, static_cast<std::size_t>(n));
    }
    int status = -1;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_EQ(status, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 400ms) << "waited briefly for an answer";
    // The terminal's own output processing turns each LF into CR LF.
    EXPECT_EQ(shown, "\x1b[6nHello\r\r\nWorld\r\r\n");
    EXPECT_TRUE(dir.exists("OUT.TXT"));
}

}  // namespace
