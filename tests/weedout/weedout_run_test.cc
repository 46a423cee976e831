// weedout run whole on real files in scratch folders.
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using harness::RunOptions;
using harness::RunResult;
using harness::ScratchDir;

const std::string kClosingLine = "Program ended.\r\n";

// The console of a whole run without a terminal, as the fixture cases hold
// it: an empty line, the banner, an empty line, the closing line.
std::string endedConsole() {
    return harness::readFiles(harness::sourcePath("tests/weedout/cases/december_2026/out"))["stderr"];
}

// The console up to the closing line: an empty line, the banner, an empty line.
std::string bannerStream() {
    const std::string console = endedConsole();
    if (!console.ends_with(kClosingLine)) ADD_FAILURE() << "the fixture console does not end with the closing line";
    return console.substr(0, console.size() - std::min(console.size(), kClosingLine.size()));
}

const std::string kHeadingDec2026 =
    "RECORDS LAST UPDATED BEFORE Sep 26 WILL BE DITCHED.\r\n"
    "===================================================\r\n"
    " \r\n";

// weedout run in `dir` on 22 December 2026, the date of the heading above.
RunResult runWeedout(const ScratchDir& dir) {
    RunOptions options;
    options.fakeTime = "2026-12-22 10:00:00";
    return harness::runProgram(harness::programPath("weedout"), dir.path(), options);
}

std::string showBytes(const std::string& bytes) {
    std::string shown;
    for (char c : bytes) {
        if (c == '\r') shown += "\\r";
        else if (c == '\n') shown += "\\n";
        else shown += c;
    }
    return shown;
}

const std::string kSource = "weedout/main.cc";

// The console after a stop with error `number` raised by the `occurrence`th
// call `call` of weedout's source: the banner, then the report.
void expectReport(const RunResult& r, int number, const std::string& call, int occurrence = 1) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(showBytes(r.err), showBytes(bannerStream() + harness::errorReportAt(number, kSource, call, occurrence)));
}

// An operator line of the export's layout: call sign in columns 1-12, the
// date DD-Mon-YYYY in columns 116-126.
std::string operatorLine(const std::string& callSign, const std::string& date) {
    std::string line = callSign;
    line.resize(12, ' ');
    line += "Operator name                 Town";
    line.resize(115, ' ');
    return line + date + "  0017";
}

TEST(WeedoutFailure, MissingInputStopsAtTheOpenAndTouchesNothing) {
    SKIP_WITHOUT_FAKETIME();
    ScratchDir dir;
    dir.write("NEWOPER.ASC", "old list\r\n");
    dir.write("DITCH.SUM", "old report\r\n");
    expectReport(runWeedout(dir), 53, "openForInput(");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"DITCH.SUM", "NEWOPER.ASC"}));
    EXPECT_EQ(dir.read("NEWOPER.ASC"), "old list\r\n");
    EXPECT_EQ(dir.read("DITCH.SUM"), "old report\r\n");
}

TEST(WeedoutFailure, InputWithoutALineLeavesTheHeadingOnly) {
    SKIP_WITHOUT_FAKETIME();
    for (const std::string input : {"", "\x1a",
                                    "\x1a"
                                    "G4ABC\r\n"}) {
        SCOPED_TRACE(showBytes(input));
        ScratchDir dir;
        dir.write("OPERNAM.ASC", input);
        dir.write("NEWOPER.ASC", "old list\r\n");
        expectReport(runWeedout(dir), 62, "readLine(");
        EXPECT_EQ(dir.read("OPERNAM.ASC"), input);
        EXPECT_EQ(dir.read("NEWOPER.ASC"), "");
        EXPECT_EQ(dir.read("DITCH.SUM"), kHeadingDec2026);
    }
}

TEST(WeedoutFailure, ReportThatCannotBeCreated) {
    SKIP_WITHOUT_FAKETIME();
    ScratchDir dir;
    dir.write("OPERNAM.ASC", "header\r\n" + operatorLine("G4ABC", "01-Oct-2026") + "\r\n");
    dir.write("NEWOPER.ASC", "old list\r\n");
    std::filesystem::create_directory(dir.file("DITCH.SUM"));
    expectReport(runWeedout(dir), 75, "openForOutput(", 2);
    EXPECT_EQ(dir.read("NEWOPER.ASC"), "");  // created before the report
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("DITCH.SUM")));
}

TEST(WeedoutFailure, NewListThatCannotBeCreatedLeavesTheOldReport) {
    SKIP_WITHOUT_FAKETIME();
    ScratchDir dir;
    dir.write("OPERNAM.ASC", "header\r\n");
    dir.write("DITCH.SUM", "old report\r\n");
    std::filesystem::create_directory(dir.file("NEWOPER.ASC"));
    expectReport(runWeedout(dir), 75, "openForOutput(");
    EXPECT_EQ(dir.read("DITCH.SUM"), "old report\r\n");
}

TEST(WeedoutFailure, FullDiskStopsAtTheFirstLine) {
    SKIP_WITHOUT_FAKETIME();
    ScratchDir dir;
    dir.write("OPERNAM.ASC", "header\r\n" + operatorLine("G4ABC", "01-Oct-2026") + "\r\n");
    MAKE_DEVICE_OR_SKIP(dir, "NEWOPER.ASC", "/dev/full");
    expectReport(runWeedout(dir), 61, "writeText(kNewList");
    EXPECT_EQ(dir.read("DITCH.SUM"), kHeadingDec2026);
}

// Lines after the first alternate: odd ones recent, even ones stale. The
// counts reach the "%" form, and the 32768th line after the first overflows
// the count before anything is written for it.
TEST(WeedoutLimit, Takes32767LinesAfterTheFirstAndStopsAtThe32768th) {
    SKIP_WITHOUT_FAKETIME();
    const std::string recent = operatorLine("G4NEW", "01-Nov-2026");
    const std::string stale = operatorLine("G4OLD", "01-Nov-2025");
    const std::string staleEntry = "G4OLD        LAST CONNECT - Nov '25.\r\n";
    for (int lines : {32767, 32768}) {
        SCOPED_TRACE(lines);
        std::string input = "header\r\n", kept = "header\r\n", report = kHeadingDec2026;
        for (int i = 1; i <= lines; ++i) {
            input += (i % 2 == 1 ? recent : stale) + "\r\n";
            if (i == 32768) break;  // never judged
            if (i % 2 == 1) kept += recent + "\r\n";
            else report += staleEntry;
        }
        ScratchDir dir;
        dir.write("OPERNAM.ASC", input);
        const RunResult r = runWeedout(dir);
        if (lines == 32768) {
            expectReport(r, 6, "countUp(readIn)");
        } else {
            EXPECT_EQ(r.err, endedConsole());
            report +=
                " \r\nSUMMARY:-\r\n"
                "NUMBER OF RECORDS READ IN        = %32767 \r\n"
                "NUMBER OF RECORDS DITCHED        = %16383 \r\n"
                "NUMBER OF RECORDS RETAINED       = %16384 \r\n"
                "NUMBER OF RECORDS IN NEW OPERNAM = %16384 \r\n";
        }
        EXPECT_TRUE(dir.read("NEWOPER.ASC") == kept);
        EXPECT_TRUE(dir.read("DITCH.SUM") == report);
        EXPECT_TRUE(dir.read("OPERNAM.ASC") == input);
    }
}

// A tmux server of its own, on a socket in `dir`, killed when the test ends
// however it ends.
class TmuxServer {
public:
    explicit TmuxServer(const ScratchDir& dir)
        : command_("tmux -f /dev/null -S " + harness::shellQuoted(dir.file("tmux.sock")) + " ") {}
    ~TmuxServer() { run("kill-server 2>/dev/null"); }
    int run(const std::string& args) const { return std::system((command_ + args).c_str()); }
    std::string output(const std::string& args) const { return harness::commandOutput(command_ + args); }
    const std::string& command() const { return command_; }

private:
    std::string command_;
};

TEST(WeedoutTerminal, BannerAndClosingLineOnTheScreen) {
    SKIP_WITHOUT_TMUX();
    ScratchDir dir;
    dir.write("OPERNAM.ASC", "header\r\n" + operatorLine("G4ABC", "01-Oct-2026") + "\r\n");
    TmuxServer tmux(dir);
    // The pane shows weedout's console, then its exit status; standard output
    // goes to a file, which must stay empty.
    const std::string script =
        "cd " + harness::shellQuoted(dir.path()) + " && " + harness::shellQuoted(harness::programPath("weedout")) +
        " >stdout.txt; echo \"status $?\"; " + tmux.command() + "wait-for -S weedout-done; sleep 60";
    ASSERT_EQ(tmux.run("new-session -d -s weedout -x 80 -y 25 " + harness::shellQuoted(script)), 0);
    ASSERT_EQ(std::system(("timeout 30 " + tmux.command() + "wait-for weedout-done").c_str()), 0);
    // The pane shows the console's lines without their CRs.
    std::string expected;
    for (char c : endedConsole())
        if (c != '\r') expected += c;
    expected += "status 0\n";
    const std::string screen = tmux.output("capture-pane -p -t weedout");
    EXPECT_EQ(screen.substr(0, expected.size()), expected) << screen;
    EXPECT_EQ(dir.read("stdout.txt"), "");
    EXPECT_EQ(dir.read("DITCH.SUM").substr(0, 28), "RECORDS LAST UPDATED BEFORE ");
}

// The screen's lines, trailing blanks cut.
std::vector<std::string> screenLines(const std::string& screen) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(screen.substr(start, end - start));
    return lines;
}

TEST(WeedoutTerminal, TheSameLayoutAtTheTopAndOnTheLastLine) {
    SKIP_WITHOUT_TMUX();
    // The run as the console stream shows it, one screen line each, and the
    // line the script writes after it, where a shell's prompt would stand.
    std::vector<std::string> run;
    for (const std::string& line : screenLines(endedConsole())) run.push_back(line.substr(0, line.find('\r')));
    run.push_back("AFTER-THE-RUN.");
    // After seq 40 the cursor stands at the start of the last line, empty.
    for (const char* before : {"clear", "clear; seq 40"}) {
        SCOPED_TRACE(before);
        ScratchDir dir;
        dir.write("OPERNAM.ASC", "header\r\n" + operatorLine("G4ABC", "01-Oct-2026") + "\r\n");
        TmuxServer tmux(dir);
        const std::string script = "cd " + harness::shellQuoted(dir.path()) + " && " + before + "; " +
                                   harness::shellQuoted(harness::programPath("weedout")) +
                                   "; echo AFTER-THE-RUN.; " + tmux.command() + "wait-for -S weedout-done; sleep 60";
        ASSERT_EQ(tmux.run("new-session -d -s weedout -x 80 -y 25 " + harness::shellQuoted("TERM=screen " + script)), 0);
        ASSERT_EQ(std::system(("timeout 30 " + tmux.command() + "wait-for weedout-done").c_str()), 0);
        const std::string screen = tmux.output("capture-pane -p -t weedout");
        std::vector<std::string> lines = screenLines(screen);
        const auto banner = std::find(lines.begin(), lines.end(), run[1]);
        ASSERT_NE(banner, lines.end()) << screen;
        ASSERT_GE(banner - lines.begin(), 1) << screen;
        const auto start = banner - 1;
        ASSERT_LE(run.size(), static_cast<std::size_t>(lines.end() - start)) << screen;
        EXPECT_EQ(std::vector<std::string>(start, start + static_cast<long>(run.size())), run)
            << "the empty lines where they stand at the top:\n" << screen;
        if (start != lines.begin()) {
            EXPECT_EQ(*(start - 1), "40") << screen;
        }
    }
}

}  // namespace
