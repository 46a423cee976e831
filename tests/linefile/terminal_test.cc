// The console on a real terminal: layer_probe run by a script in a tmux
// pane of 80 by 25, read back with capture-pane.
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using harness::commandOutput;
using harness::shellQuoted;

/// The error report raised by the call `call` of the probe, as its screen
/// line reads: without the line end before it and the blank after it.
std::string reportOnScreen(int error, const std::string& call) {
    const std::string report = harness::errorReportAt(error, "tests/linefile/layer_probe.cc", call);
    return report.substr(2, report.size() - 3);
}

/// A tmux server of its own (socket in the scratch folder) whose one pane,
/// 80 by 25 unless told otherwise, runs `command` in the folder.
class Pane {
public:
    Pane(const harness::ScratchDir& dir, const std::string& command, int width = 80, int height = 25) : dir_(dir) {
        tmux_ = "env -u TMUX tmux -S " + shellQuoted(dir.file("tmux.sock")) + " -f /dev/null ";
        std::string start = tmux_ + "new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
                            " -c " + shellQuoted(dir.path()) + " " + shellQuoted(command) + " >/dev/null 2>&1";
        started_ = std::system(start.c_str()) == 0;
    }
    ~Pane() {
        // The server may be gone already; nothing is left to check then.
        if (std::system((tmux_ + "kill-server >/dev/null 2>&1").c_str()) != 0) return;
    }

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
    /// The line holding `text`, from 0; -1 when none does.
    int lineWith(const std::string& text) const {
        auto all = lines();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    /// The pane's terminal settings as `stty -g` gives them, read from outside.
    std::string settings() const {
        return commandOutput("stty -g < \"$(" + tmux_ + "display -p '#{pane_tty}')\"");
    }
    /// The cursor as "column,row", both from 1.
    std::string cursor() const { return display("#{cursor_x} #{cursor_y}", 1); }
    /// The pane's size as "width,height".
    std::string size() const { return display("#{pane_width} #{pane_height}", 0); }
    void sendKeys(const std::string& keys) const {
        EXPECT_EQ(std::system((tmux_ + "send-keys " + keys + " >/dev/null 2>&1").c_str()), 0) << keys;
    }
    /// Types the text as it stands, then Enter when `enter`.
    void type(const std::string& text, bool enter = true) const {
        sendKeys("-l " + shellQuoted(text));
        if (enter) sendKeys("Enter");
    }
    void tmux(const std::string& command) const {
        EXPECT_EQ(std::system((tmux_ + command + " >/dev/null 2>&1").c_str()), 0) << command;
    }
    /// Waits (at most 20 s) until the script has made `name` in the folder.
    bool waitForFile(const std::string& name) const {
        return waitUntil([&] { return dir_.exists(name); });
    }
    /// Waits (at most 20 s) until a command has written a whole line into
    /// `name` (the shell makes the file before the command writes).
    bool waitForLine(const std::string& name) const {
        return waitUntil(
            [&] { return dir_.exists(name) && !dir_.read(name).empty() && dir_.read(name).back() == '\n'; });
    }
    /// Waits (at most 20 s) until the first screen line is `text`.
    bool waitForFirstLine(const std::string& text) const {
        return waitUntil([&] { return lines()[0] == text; });
    }
    /// Waits (at most 20 s) until a screen line holds `text`.
    bool waitForText(const std::string& text) const {
        return waitUntil([&] { return lineWith(text) >= 0; });
    }

    template <typename Test>
    static bool waitUntil(Test test) {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!test()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

private:
    std::string display(const std::string& format, int plus) const {
        std::string xy = commandOutput(tmux_ + "display -p " + shellQuoted(format));
        int x = 0, y = 0;
        std::sscanf(xy.c_str(), "%d %d", &x, &y);
        return std::to_string(x + plus) + "," + std::to_string(y + plus);
    }

    const harness::ScratchDir& dir_;
    std::string tmux_;
    bool started_ = false;
};

/// A pane that runs `script` with sh.
std::string scriptCommand(const harness::ScratchDir& dir, const std::string& script) {
    dir.write("script.sh", script);
    return "TERM=screen sh script.sh";
}

/// A pane that runs an interactive bash with job control and the prompt "$ ",
/// in English whatever the test run's language ("Stopped" is waited for).
const char* const kShell = "env TERM=screen LC_ALL=C PS1='$ ' bash --norc --noprofile -i";

/// The script: note the terminal's settings, run the probe with standard
/// output to a file, note the settings again, mark the end and stay a while
/// so the screen and cursor can be read. `trap : INT` keeps the shell alive
/// through Ctrl+C and leaves the probe the default action for it.
std::string probeScript(const std::string& before, const std::vector<std::string>& args,
                        const std::string& after = "") {
    std::string script = std::string("trap : INT\nstty -g > before\n") + before + "\n" +
                         shellQuoted(harness::programPath("layer_probe"));
    for (const std::string& arg : args) (script += ' ') += shellQuoted(arg);
    return script + " > stdout.txt\nstty -g > after\n" + after + "\ntouch done\nsleep 30\n";
}

TEST(Terminal, TextAtTheCursorNothingOnStandardOutputSettingsKept) {
    SKIP_WITHOUT_TMUX();
    harness::ScratchDir dir;
    Pane pane(dir, scriptCommand(dir, probeScript("printf 'prompt>'",
                                                  {"print", "Hello", "number", "42", "lineend", "print", "World"})));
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
    for (int i = 1; i <= 30; ++i) args.insert(args.end(), {"lineend", "print", std::string("L").append(std::to_string(i))});
    // Longer than a line: fills L30's line to column 80 and goes on below.
    args.insert(args.end(), {"print", std::string(77, '-') + "abcd", "in", "1", "MISSING"});
    // The cursor starts on the last line, after text there; the shell
    // writes a line after the run.
    Pane pane(dir, scriptCommand(dir, probeScript("printf '\\033[25;1HLAST'", args, "echo AFTER-THE-RUN.")));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForFile("done"));
    // At the end the whole screen moved up once, below the last line, and
    // once more for the shell's line.
    auto lines = pane.lines();
    EXPECT_EQ(lines[0], "L11");
    EXPECT_EQ(lines[19], std::string("L30").append(77, '-'));
    EXPECT_EQ(lines[20], "abcd");
    EXPECT_EQ(lines[21], reportOnScreen(53, "openForInput("));
    EXPECT_EQ(lines[22], "LASTHEAD") << "the last line is spared, and not written over at the end";
    EXPECT_EQ(lines[23], "AFTER-THE-RUN.");
    EXPECT_EQ(pane.cursor(), "1,25");
    EXPECT_EQ(dir.read("after"), dir.read("before"));
}

TEST(Terminal, BreakKeyStopsAtTheNextTextAndDiscardsTypedKeys) {
    SKIP_WITHOUT_TMUX();
    harness::ScratchDir dir;
    // Ctrl+C cuts the wait short; the file is finished after it, once keys
    // are typed ahead (a file tells); the next text stops the program.
    Pane pane(dir, scriptCommand(
                       dir, probeScript("",
                                        {"print", "ready", "lineend", "out", "2", "OUT.TXT", "write", "2", "A", "sleep", "20000",
                                         "write", "2", "B", "await", "typed-ahead", "endline", "2", "print", "After"},
                                        "touch stopped\nread line\necho \"$line\" > typed")));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForFirstLine("ready"));
    pane.sendKeys("abc Enter");
    pane.sendKeys("C-c");
    pane.sendKeys("def Enter");
    // Time for tmux to hand the keys to the terminal.
    std::this_thread::sleep_for(1s);
    dir.write("typed-ahead", "");
    ASSERT_TRUE(pane.waitForFile("stopped"));
    // The shell's modes are back from the break on, so the keys typed after
    // it are shown, and then discarded as the ones before it.
    EXPECT_EQ(pane.lines()[0], "ready");
    EXPECT_EQ(pane.lineWith("abc"), -1) << "keys typed while the program ran are not shown";
    EXPECT_EQ(pane.lineWith("^C"), -1);
    EXPECT_EQ(dir.read("OUT.TXT"), "AB\r\n");
    EXPECT_EQ(dir.read("after"), dir.read("before"));
    pane.sendKeys("zz Enter");
    ASSERT_TRUE(pane.waitForLine("typed"));
    EXPECT_EQ(dir.read("typed"), "zz\n") << "the keys typed ahead reached the shell";
}

TEST(Terminal, KeysTypedBeforeTheStartReachTheShellAfterIt) {
    SKIP_WITHOUT_TMUX();
    harness::ScratchDir dir;
    // The keys are typed while the script waits, before the probe starts.
    Pane pane(dir, scriptCommand(dir, probeScript("touch waiting\nsleep 1", {"print", "Hello"},
                                                  "read line\necho \"$line\" > typed")));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForFile("waiting"));
    pane.sendKeys("abc Enter");
    ASSERT_TRUE(pane.waitForLine("typed"));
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
        Pane pane(dir,
                  scriptCommand(
                      dir, "stty -g > before\nsh -c 'echo $$ > pid; exec \"$0\" print ready sleep 20000 print After' " +
                               probe + "\necho $? > status\nstty -g > after\ntouch done\nsleep 30\n"));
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

TEST(Terminal, TheShellPromptStartsALineOfItsOwn) {
    SKIP_WITHOUT_TMUX();
    // After the error report, and after a break stop in a line; the script
    // writes the prompt.
    struct Row {
        std::vector<std::string> args;
        std::string last;  ///< the program's last line
    };
    const Row rows[] = {{{"print", "Hello", "error", "53"}, reportOnScreen(53, "raiseRunError(")},
                        {{"print", "Hello", "interrupt", "print", "More"}, "Hello"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.last);
        harness::ScratchDir dir;
        Pane pane(dir, scriptCommand(dir, probeScript("", row.args, "printf '$ '")));
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.waitForFile("done"));
        int last = pane.lineWith(row.last);
        ASSERT_GE(last, 0);
        EXPECT_EQ(pane.lines()[last], row.last);
        EXPECT_EQ(pane.lines()[last + 1], "$");
        EXPECT_EQ(pane.cursor(), "3," + std::to_string(last + 2));
    }
}

TEST(Terminal, OnTwoLinesTheFirstIsClearedWhenItScrolls) {
    SKIP_WITHOUT_TMUX();
    harness::ScratchDir dir;
    Pane pane(dir,
              scriptCommand(dir, probeScript("", {"print", "Number of records written out = ", "number", "22",
                                                  "lineend", "print", "PROGRAM FINISHED."})),
              80, 2);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForFile("done"));
    EXPECT_EQ(pane.lines()[0], "PROGRAM FINISHED.");
    EXPECT_EQ(pane.cursor(), "1,2") << "the shell goes on on the last line";
}

TEST(Terminal, AResizeTakesEffectAtTheNextText) {
    SKIP_WITHOUT_TMUX();
    harness::ScratchDir dir;
    std::vector<std::string> args;
    for (int i = 1; i <= 20; ++i)
        args.insert(args.end(), {"print", std::string("L").append(std::to_string(i)), "lineend"});
    args.insert(args.end(), {"await", "go", "print", "B1", "lineend", "print", "B2", "lineend", "print", "B3",
                             "lineend", "print", std::string(70, 'c')});
    Pane pane(dir, scriptCommand(dir, probeScript("", args, "echo AFTER-THE-RUN.")));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitForText("L20"));
    // Ten lines: the terminal keeps the cursor on the last one, below L12..L20.
    pane.tmux("resize-window -x 60 -y 10");
    ASSERT_TRUE(Pane::waitUntil([&] { return pane.size() == "60,10"; }));
    dir.write("go", "");
    ASSERT_TRUE(pane.waitForFile("done"));
    // B1 on the last line, which is spared; lines 1 to 9 scroll at a width
    // of 60. At the end the whole screen moves up below B1, so the shell's
    // line does not write over it.
    const std::vector<std::string> expected{"L18", "L19", "L20", "B2", "B3", std::string(60, 'c'), std::string(10, 'c'),
                                            "B1",  "AFTER-THE-RUN.", ""};
    auto lines = pane.lines();
    lines.resize(10);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(pane.cursor(), "1,10");
}

bool haveCommand(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

/// The first processor the test may run on.
int firstProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) return cpu;
    return 0;
}

/// The state of process `pid` as the system shows it (R, S, T, Z...), or
/// 0 when it is gone.
char processState(int pid) {
    // Read with the system's calls: a process that ends during the read
    // fails it (ESRCH), which a stream would throw for.
    std::string stat;
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) stat.assign(buf, static_cast<std::size_t>(n));
        close(fd);
    }
    std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

/// The probe with these arguments, its process number written into the
/// file `pid` first: a command for a script or a make rule.
std::string probeNoted(const std::vector<std::string>& args, bool forMake = false) {
    std::string command = forMake ? "sh -c 'echo $$$$ > pid; exec \"$$0\" \"$$@\"' " : "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' ";
    command += shellQuoted(harness::programPath("layer_probe"));
    for (const std::string& arg : args) (command += ' ') += shellQuoted(arg);
    return command;
}

/// job.sh runs the probe with these arguments and writes its exit status
/// into the file named by its first argument.
void writeJob(const harness::ScratchDir& dir, const std::vector<std::string>& args) {
    std::string job = shellQuoted(harness::programPath("layer_probe"));
    for (const std::string& arg : args) (job += ' ') += shellQuoted(arg);
    dir.write("job.sh", job + "\necho $? > \"$1\"\n");
}

/// The last screen line that is exactly `text`, from 0; -1 when none is.
int lastLineEqual(const Pane& pane, const std::string& text) {
    auto lines = pane.lines();
    for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i)
        if (lines[i] == text) return i;
    return -1;
}

/// The screen's lines, for a failure message.
std::string screen(const Pane& pane) {
    std::string text;
    for (const std::string& line : pane.lines()) text += line + "\n";
    return text;
}

/// Has the shell in the pane write its terminal's settings into `name`.
bool noteSettings(const Pane& pane, const std::string& name) {
    pane.type("stty -g > " + name);
    return pane.waitForLine(name);
}

/// A job-control shell in a pane, the terminal's settings noted before the
/// test types its commands; `expectSettingsKept` notes them again at the end.
/// bash puts its own settings back after a job that was stopped and before
/// each command it reads, so the comparison guards the shell's view only;
/// JobControlModes checks the program's own putting back.
class JobControl : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_TMUX();
        if (!haveCommand("bash")) GTEST_SKIP() << "bash is not installed: job-control tests skipped";
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(noteSettings(pane, "before"));
    }

    /// The shell has its terminal's settings back as they were at the start.
    void expectSettingsKept() {
        ASSERT_TRUE(noteSettings(pane, "after"));
        EXPECT_EQ(dir.read("after"), dir.read("before"));
    }

    harness::ScratchDir dir;
    Pane pane{dir, kShell};
};

TEST_F(JobControl, StoppedThenPutInTheBackgroundItFinishesAndLeavesTheShellItsModes) {
    writeJob(dir, {"print", "ready", "await", "go", "print", "After"});
    pane.type("sh job.sh status");
    ASSERT_TRUE(pane.waitForText("ready"));
    pane.sendKeys("C-z");
    ASSERT_TRUE(pane.waitForText("Stopped"));
    pane.type("bg");
    ASSERT_TRUE(pane.waitForText("sh job.sh status &"));
    dir.write("go", "");
    ASSERT_TRUE(pane.waitForLine("status")) << "the program stopped in the background";
    EXPECT_EQ(dir.read("status"), "0\n");
    const int after = pane.lineWith("After");
    ASSERT_GE(after, 0) << "texts are written in the background";
    EXPECT_EQ(pane.lines()[after], "After") << "from column 1, not after the shell's prompt";
    EXPECT_EQ(pane.lineWith("tty output"), -1);
    expectSettingsKept();
}

TEST_F(JobControl, BackInTheForegroundEchoStaysOffAndTheCursorIsTakenAnew) {
    const std::string x(60, 'x'), y(30, 'y');
    writeJob(dir, {"print", x, "await", "go", "print", y, "await", "typed", "print", "zz", "await", "end"});
    pane.type("sh job.sh status");
    ASSERT_TRUE(pane.waitForText(x));
    pane.sendKeys("C-z");
    ASSERT_TRUE(pane.waitForText("Stopped"));
    pane.type("fg");
    // The shell names the job it brings back on a line of its own.
    ASSERT_TRUE(Pane::waitUntil([&] { return lastLineEqual(pane, "sh job.sh status") >= 0; }));
    int named = lastLineEqual(pane, "sh job.sh status");
    dir.write("go", "");
    ASSERT_TRUE(pane.waitForText(y));
    EXPECT_EQ(pane.lineWith(y), named + 1) << "at the cursor as it is now, not after the x's";
    pane.type("abc", false);
    dir.write("typed", "");
    ASSERT_TRUE(pane.waitForText("zz"));
    EXPECT_EQ(pane.lineWith("abc"), -1) << "typed keys are not shown while the program runs";
    dir.write("end", "");
    ASSERT_TRUE(pane.waitForLine("status"));
    EXPECT_EQ(dir.read("status"), "0\n");
    EXPECT_TRUE(pane.waitForText("$ abc")) << "the keys reached the shell";
    pane.sendKeys("C-u");
    expectSettingsKept();
}

// Stopped by kill -STOP, which no handler sees, the shell puts its own
// settings back; brought back with fg, the program takes the terminal
// again at once, before its next text: typed keys are not shown.
TEST_F(JobControl, StoppedByKillStopThenBackInTheForegroundEchoIsOffAgain) {
    dir.write("job.sh", probeNoted({"print", "ready", "await", "go", "print", "After", "await", "end"}) + "\n");
    pane.type("sh job.sh");
    ASSERT_TRUE(pane.waitForLine("pid"));
    const int pid = std::stoi(dir.read("pid"));
    ASSERT_TRUE(pane.waitForText("ready"));
    kill(-getpgid(pid), SIGSTOP);
    ASSERT_TRUE(pane.waitForText("Stopped"));
    pane.type("fg");
    ASSERT_TRUE(Pane::waitUntil([&] { return processState(pid) != 'T'; }));
    std::this_thread::sleep_for(300ms);
    pane.type("abc", false);
    std::this_thread::sleep_for(300ms);
    dir.write("go", "");
    ASSERT_TRUE(pane.waitForText("After"));
    EXPECT_EQ(pane.lineWith("abc"), -1) << "typed keys are not shown while the program runs";
    dir.write("end", "");
    ASSERT_TRUE(Pane::waitUntil([&] { return processState(pid) == 0 || processState(pid) == 'Z'; }));
    EXPECT_TRUE(pane.waitForText("$ abc")) << "the keys reached the shell";
    pane.sendKeys("C-u");
    expectSettingsKept();
}

TEST_F(JobControl, StartedInTheBackgroundItNeverStopsAndWritesWhereTheTerminalLetsIt) {
    writeJob(dir, {"print", "Hello", "lineend"});
    // With `stty tostop` a background program must not write to the
    // terminal: it leaves its texts out rather than stop.
    pane.type("stty tostop; sh job.sh quiet &");
    ASSERT_TRUE(pane.waitForLine("quiet")) << "the program stopped in the background";
    EXPECT_EQ(dir.read("quiet"), "0\n");
    EXPECT_EQ(pane.lineWith("Hello"), -1);
    pane.type("stty -tostop; sh job.sh shown &");
    ASSERT_TRUE(pane.waitForLine("shown"));
    EXPECT_EQ(dir.read("shown"), "0\n");
    EXPECT_TRUE(pane.waitForText("Hello"));
    expectSettingsKept();
}

// Text held on the last line stays when the shell writes that the program
// stopped: the screen moves up below it first, as at the end of a run. The
// program is the shell's job itself: under a job script the shell may see
// the script stop and write its line before the program has moved the
// screen.
TEST_F(JobControl, StoppedWithTextHeldOnTheLastLineTheShellsLineComesBelowIt) {
    std::string probe = shellQuoted(harness::programPath("layer_probe"));
    for (const char* arg : {"lineend", "print", "ready", "await", "go", "print", "After", "out", "2", "END.TXT"})
        (probe += ' ') += arg;
    pane.type("clear; seq 30; printf HELD; " + probe);
    ASSERT_TRUE(pane.waitForText("ready"));
    pane.sendKeys("C-z");
    ASSERT_TRUE(pane.waitForText("Stopped"));
    const int held = lastLineEqual(pane, "HELD");
    ASSERT_GE(held, 0) << "written over:\n" << screen(pane);
    EXPECT_GT(pane.lineWith("Stopped"), held) << screen(pane);
    EXPECT_EQ(pane.lines()[held - 1], "ready") << screen(pane);
    pane.type("fg");
    dir.write("go", "");
    ASSERT_TRUE(pane.waitForFile("END.TXT"));
    expectSettingsKept();
}

// Continued with the cursor on the last line, the program writes its last
// text there; the shell's next line comes below it, not over it.
TEST_F(JobControl, AfterFgTheLastTextStaysAboveTheShellsNextLine) {
    dir.write("job.sh", probeNoted({"print", "ready", "await", "go", "print", "Program ended.", "lineend"}) + "\n");
    pane.type("seq 30; sh job.sh");
    ASSERT_TRUE(pane.waitForLine("pid"));
    const int pid = std::stoi(dir.read("pid"));
    ASSERT_TRUE(pane.waitForText("ready"));
    pane.sendKeys("C-z");
    ASSERT_TRUE(Pane::waitUntil([&] { return processState(pid) == 'T'; }));
    pane.type("fg");
    ASSERT_TRUE(Pane::waitUntil([&] { return processState(pid) != 'T'; }));
    dir.write("go", "");
    ASSERT_TRUE(Pane::waitUntil([&] { return processState(pid) == 0 || processState(pid) == 'Z'; }));
    pane.type("echo AFTER-THE-RUN.");
    ASSERT_TRUE(Pane::waitUntil([&] { return lastLineEqual(pane, "AFTER-THE-RUN.") >= 0; })) << screen(pane);
    int ended = lastLineEqual(pane, "Program ended.");
    ASSERT_GE(ended, 0) << "written over:\n" << screen(pane);
    EXPECT_GT(pane.lineWith("$ echo AFTER-THE-RUN."), ended) << "the prompt starts below the last text";
    expectSettingsKept();
}

// dash leaves the terminal's settings as its jobs leave them, so what it
// finds after a stop and after the end is what the program put back. The
// probe is the job itself: dash takes the terminal back only once the
// program has stopped. Stopped by Ctrl+Z, the program gives the shell its
// settings first, and a setting the keeper changes meanwhile (stty) is the
// shell's from then on; stopped by kill -STOP it cannot, and the shell is
// left the program's: continued in the background, the program puts the
// shell's back at its end, unless the keeper has set others by then.
TEST(JobControlModes, StoppedThenContinuedItPutsTheShellsSettingsBack) {
    SKIP_WITHOUT_TMUX();
    if (std::system("command -v dash >/dev/null 2>&1") != 0) GTEST_SKIP() << "dash is not installed";
    const struct {
        bool killStop;        // stopped by kill -STOP, else Ctrl+Z
        const char* stopped;  // typed at the prompt while it is stopped
        const char* resume;
    } rows[] = {
        {false, "", "fg"},           {false, "", "bg"},           {false, "stty ixany", "fg"},
        {false, "stty ixany", "bg"}, {true, "", "bg"},            {true, "stty echo", "bg"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.killStop ? "kill -STOP" : "Ctrl+Z") + ", '" + row.stopped + "', " + row.resume);
        harness::ScratchDir dir;
        Pane pane(dir, "env TERM=screen LC_ALL=C PS1='$ ' dash -i");
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(noteSettings(pane, "before"));
        pane.type(probeNoted({"print", "ready", "await", "go", "print", "After", "out", "2", "END.TXT"}));
        ASSERT_TRUE(pane.waitForLine("pid"));
        const int pid = std::stoi(dir.read("pid"));
        ASSERT_TRUE(pane.waitForText("ready"));
        if (row.killStop) {
            // Stopped once it has its settings (a loaded machine may show
            // the text first).
            ASSERT_TRUE(Pane::waitUntil([&] { return pane.settings() != dir.read("before"); }));
            kill(pid, SIGSTOP);
        } else {
            pane.sendKeys("C-z");
        }
        ASSERT_TRUE(pane.waitForText("Stopped"));
        ASSERT_TRUE(noteSettings(pane, "stopped"));
        if (!row.killStop) {
            EXPECT_EQ(dir.read("stopped"), dir.read("before")) << "stopped, the shell has its settings";
        }
        std::string expected = dir.read("before");
        if (*row.stopped != '\0') {
            pane.type(std::string(row.stopped) + "; stty -g > changed");
            ASSERT_TRUE(pane.waitForLine("changed"));
            expected = dir.read("changed");
            ASSERT_NE(expected, dir.read("stopped"));
        }
        pane.type(row.resume);
        dir.write("go", "");
        ASSERT_TRUE(pane.waitForFile("END.TXT"));
        ASSERT_TRUE(Pane::waitUntil([&] { return processState(pid) == 0 || processState(pid) == 'Z'; }))
            << "the program stopped in the background";
        ASSERT_TRUE(noteSettings(pane, "after"));
        EXPECT_EQ(dir.read("after"), expected) << "ended, the shell has its settings";
    }
}

// A break that ends a program in the background leaves alone the keys typed
// at the shell's prompt meanwhile: they are the shell's line, not the
// program's type-ahead.
TEST(JobControlModes, BrokenInTheBackgroundItLeavesTheShellsTypedLine) {
    SKIP_WITHOUT_TMUX();
    if (std::system("command -v dash >/dev/null 2>&1") != 0) GTEST_SKIP() << "dash is not installed";
    harness::ScratchDir dir;
    Pane pane(dir, "env TERM=screen LC_ALL=C PS1='$ ' dash -i");
    ASSERT_TRUE(pane.started());
    pane.type(probeNoted({"await", "go", "print", "After"}) + " &");
    ASSERT_TRUE(pane.waitForLine("pid"));
    const int pid = std::stoi(dir.read("pid"));
    pane.type("echo typed > typed.txt", false);
    ASSERT_TRUE(pane.waitForText("echo typed > typed.txt"));
    kill(pid, SIGINT);
    dir.write("go", "");
    ASSERT_TRUE(Pane::waitUntil([&] { return processState(pid) == 0 || processState(pid) == 'Z'; }));
    pane.sendKeys("Enter");
    EXPECT_TRUE(pane.waitForLine("typed.txt")) << "the shell's line was discarded:\n" << screen(pane);
}

// ---- an interactive dash on one processor ----------------------------------

/// An interactive dash pinned to one processor, in English whatever the
/// test run's language: dash leaves the terminal's settings as its jobs
/// leave them, and on one processor a parent that stops or dies at a key
/// lets dash take the terminal back before the program has done anything.
/// The program runs under a parent, a job script or make; the settings the
/// shell has are noted with `stty -a` once the program has stopped or
/// ended, so they are what the program left.
class DashOnOneProcessor : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_TMUX();
        for (const char* tool : {"dash", "taskset", "make"})
            if (!haveCommand(tool)) GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(noteModes("before"));
    }

    /// Writes job.sh and Makefile, which run the probe with these arguments.
    void writeJobs(const std::vector<std::string>& args) {
        dir.write("job.sh", probeNoted(args) + "\n");
        dir.write("Makefile", "all:\n\t" + probeNoted(args, true) + "\n");
    }

    /// Starts the job and waits until the probe has written its first text.
    void start(const std::string& command, const std::string& firstText) {
        pane.type(command);
        ASSERT_TRUE(pane.waitForLine("pid"));
        pid = std::stoi(dir.read("pid"));
        ASSERT_TRUE(pane.waitForText(firstText));
    }

    bool waitForState(char state) {
        return Pane::waitUntil([&] { return processState(pid) == state; });
    }
    bool waitForEnd() {
        return Pane::waitUntil([&] { return processState(pid) == 0 || processState(pid) == 'Z'; });
    }

    bool noteModes(const std::string& name) {
        pane.type("stty -a > " + name);
        return pane.waitForLine(name);
    }
    /// The shell has its settings of the start at its prompt now.
    void expectModesKept(const std::string& name) {
        ASSERT_TRUE(noteModes(name));
        EXPECT_EQ(dir.read(name), dir.read("before")) << name;
    }

    harness::ScratchDir dir;
    Pane pane{dir, "env TERM=screen LC_ALL=C LANG=C PS1='$ ' taskset -c " + std::to_string(firstProcessor()) +
                       " dash -i"};
    int pid = 0;
};

struct StopCase {
    const char* start;                 ///< the job as typed
    std::vector<std::string> resume;  ///< typed at the prompt after Ctrl+Z
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.start << ", Ctrl+Z";
    for (const std::string& command : c.resume) *out << ", " << command;
}

class DashStop : public DashOnOneProcessor, public testing::WithParamInterface<StopCase> {};

TEST_P(DashStop, StoppedAndThenResumedOrKilledTheShellHasItsSettings) {
    writeJobs({"print", "ready", "await", "go", "print", "After"});
    start(GetParam().start, "ready");
    pane.sendKeys("C-z");
    ASSERT_TRUE(waitForState('T'));
    expectModesKept("stopped");
    for (const std::string& command : GetParam().resume) pane.type(command);
    dir.write("go", "");
    ASSERT_TRUE(waitForEnd());
    expectModesKept("after");
}

INSTANTIATE_TEST_SUITE_P(JobScriptAndMake, DashStop,
                         testing::Values(StopCase{"sh job.sh", {"fg"}}, StopCase{"sh job.sh", {"bg"}},
                                         StopCase{"sh job.sh", {"kill %1", "kill -CONT %1"}},
                                         StopCase{"make -s", {"fg"}},
                                         StopCase{"make -s", {"kill %1", "kill -CONT %1"}}));

struct BreakCase {
    const char* start;
    bool parentDies;  ///< the shell takes the terminal back at Ctrl+C
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.start << ", Ctrl+C"; }

class DashBreak : public DashOnOneProcessor, public testing::WithParamInterface<BreakCase> {};

// A wrapper that dies at Ctrl+C (flock, as faketime does) lets the shell
// take the terminal back at once while the program goes on to its next
// text: the shell has its settings back before that. A job script and make
// wait for the program.
TEST_P(DashBreak, AtCtrlCTheShellHasItsSettingsAsSoonAsItHasTheTerminal) {
    const std::string command = GetParam().start;
    if (!haveCommand(command.substr(0, command.find(' ')))) GTEST_SKIP() << command << ": not installed";
    writeJobs({"print", "ready", "await", "go", "print", "After"});
    start(command, "ready");
    pane.sendKeys("C-c");
    if (GetParam().parentDies) {
        // Typed at the prompt, seen or not, until the settings are back.
        bool back = false;
        for (int i = 0; i < 20 && !back; ++i) {
            const std::string name = "during" + std::to_string(i);
            ASSERT_TRUE(noteModes(name));
            back = dir.read(name) == dir.read("before");
            if (!back) std::this_thread::sleep_for(200ms);
        }
        EXPECT_TRUE(back) << "the settings came back only at the end";
        EXPECT_NE(processState(pid), 0) << "the program still waits for its next text";
    }
    dir.write("go", "");
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(pane.lineWith("After"), -1);
    expectModesKept("after");
}

INSTANTIATE_TEST_SUITE_P(WrapperJobScriptAndMake, DashBreak,
                         testing::Values(BreakCase{"flock job.lock sh job.sh", true}, BreakCase{"sh job.sh", false},
                                         BreakCase{"make -s", false}));

// ---- a wrapper that catches Ctrl+C and exits -------------------------------

/// A shell the wrapper test runs at, as Debian ships it: the command that
/// starts it interactive, without the user's settings, in English.
struct ShellCase {
    const char* name;  ///< the program, and its Debian package
    const char* command;
};

void PrintTo(const ShellCase& c, std::ostream* out) { *out << c.name; }

class WrapperExits : public testing::TestWithParam<ShellCase> {};

// A launcher that catches Ctrl+C and exits normally: the shell copies the
// terminal's modes as its job ends (bash, zsh and fish do), while the
// program still goes on to its next text. The copy must be the shell's own,
// and the program, ending later in the background, leaves them so. The
// launcher takes a moment (a tenth of a second) before it exits: one that
// exits within microseconds of the key races the program's own handler,
// which a loaded machine may run later than that.
TEST_P(WrapperExits, AtCtrlCTheShellCopiesItsOwnSettings) {
    SKIP_WITHOUT_TMUX();
    const ShellCase& shell = GetParam();
    if (!haveCommand(shell.name)) GTEST_SKIP() << shell.name << " is not installed (Debian package " << shell.name << ")";
    if (!haveCommand("python3")) GTEST_SKIP() << "python3 is not installed (Debian package python3)";
    harness::ScratchDir dir;
    dir.write("wrap.py",
              "import os, signal, subprocess, sys, time\n"
              "child = subprocess.Popen(sys.argv[1:])\n"
              "def stop(*_):\n"
              "    time.sleep(0.1)\n"
              "    os._exit(1)\n"
              "signal.signal(signal.SIGINT, stop)\n"
              "child.wait()\n");
    dir.write("job.sh", probeNoted({"print", "ready", "await", "go", "print", "After"}) + "\n");
    Pane pane(dir, std::string("env TERM=screen LC_ALL=C LANG=C PS1='$ ' ") + shell.command);
    ASSERT_TRUE(pane.started());
    auto noteModes = [&](const std::string& name) {
        pane.type("stty -a > " + name);
        return pane.waitForLine(name);
    };
    ASSERT_TRUE(noteModes("before"));
    pane.type("python3 wrap.py sh job.sh");
    ASSERT_TRUE(pane.waitForLine("pid"));
    const int pid = std::stoi(dir.read("pid"));
    ASSERT_TRUE(pane.waitForText("ready"));
    pane.sendKeys("C-c");
    ASSERT_TRUE(noteModes("during"));
    EXPECT_NE(processState(pid), 0) << "the program still waits for its next text";
    EXPECT_EQ(dir.read("during"), dir.read("before")) << "at the prompt while the program runs on";
    dir.write("go", "");
    ASSERT_TRUE(Pane::waitUntil([&] { return processState(pid) == 0 || processState(pid) == 'Z'; }));
    ASSERT_TRUE(noteModes("after"));
    EXPECT_EQ(dir.read("after"), dir.read("before")) << "after the program has ended";
    EXPECT_EQ(pane.lineWith("After"), -1);
}

INSTANTIATE_TEST_SUITE_P(EveryShell, WrapperExits,
                         testing::Values(ShellCase{"bash", "bash --norc --noprofile -i"},
                                         ShellCase{"zsh", "zsh -f -i"}, ShellCase{"fish", "fish --no-config -i"},
                                         ShellCase{"dash", "dash -i"}, ShellCase{"mksh", "mksh -i"},
                                         ShellCase{"busybox", "busybox ash -i"}),
                         [](const testing::TestParamInfo<ShellCase>& info) { return std::string(info.param.name); });

}  // namespace
