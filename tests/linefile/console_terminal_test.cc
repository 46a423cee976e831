// The console's terminal rules against a terminal played by the test: the
// host's terminal and signal calls are the fake's below, with a clock of
// its own, so each rule is seen without a real terminal or a real wait.
#include "linefile/console_terminal.h"

#include "host/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <utility>

namespace {

/// The terminal and the signals as the fake plays them.
struct Fake {
    bool terminal = true;
    bool foreground = true;
    bool tostop = false;
    bool stderrOpen = true;
    bool knowsCursor = false;  ///< the host tells the cursor (row 4, column 9) without asking
    bool refusePush = false;
    int width = 80;
    int height = 25;
    std::string waiting;                     ///< bytes in the terminal's input now
    std::map<long long, std::string> reply;  ///< bytes that come that long after each question
    long long now = 0;
    std::deque<std::pair<long long, std::string>> coming;
    bool modesTaken = false;
    bool answerModes = false;
    bool answerModesOverShells = false;
    bool breakFlag = false;
    long long breakAt = -1;  ///< Ctrl+C then: the flag set, the modes put back
    bool continued = false;
    bool resized = false;
    std::string screen;  ///< every byte written to the terminal
    std::string errors;  ///< every byte written to standard error
    std::string pushed;  ///< keys put back
    std::string stopBytes;  ///< kept for a stop
};
Fake fake;

/// Moves the bytes due by `until` into the input.
void arrive(long long until) {
    while (!fake.coming.empty() && fake.coming.front().first <= until) {
        fake.now = std::max(fake.now, fake.coming.front().first);
        fake.waiting += fake.coming.front().second;
        fake.coming.pop_front();
    }
}

}  // namespace

namespace host {

bool standardErrorOpen() { return fake.stderrOpen; }
bool openTerminal() { return fake.terminal; }
void closeTerminal() {
    fake.modesTaken = false;
    fake.terminal = false;
}
bool terminalOpen() { return fake.terminal; }
bool terminalInForeground() { return fake.terminal && fake.foreground; }
void takeTerminalModes() { fake.modesTaken = true; }
bool terminalModesTaken() { return fake.modesTaken; }
void putTerminalModesBack() { fake.modesTaken = false; }
void useAnswerModes(bool answering) {
    if (!answering) {
        if (fake.answerModes && fake.answerModesOverShells) fake.modesTaken = false;
        fake.answerModes = false;
        return;
    }
    fake.answerModesOverShells = !fake.modesTaken;
    if (fake.answerModesOverShells && !fake.foreground) return;
    fake.modesTaken = fake.answerModes = true;
}
bool terminalSize(int& width, int& height) {
    width = fake.width;
    height = fake.height;
    return true;
}
bool terminalCursor(int& row, int& column) {
    if (!fake.knowsCursor) return false;
    row = 4;
    column = 9;
    return true;
}
int terminalBytesWaiting() { return static_cast<int>(fake.waiting.size()); }
bool awaitTerminalByte(long long ms) {
    if (fake.breakFlag) return false;
    if (fake.breakAt >= 0 && fake.now + ms >= fake.breakAt) {
        arrive(fake.breakAt);
        if (!fake.waiting.empty()) return true;
        fake.now = std::exchange(fake.breakAt, -1);
        fake.breakFlag = true;
        fake.modesTaken = false;
        fake.answerModes = false;
        return false;
    }
    arrive(fake.now + ms);
    if (!fake.waiting.empty()) return true;
    fake.now += ms;
    return false;
}
bool readTerminalByte(char& byte) {
    EXPECT_TRUE(fake.answerModes) << "a read without the answer modes waits for a line";
    arrive(fake.now);
    if (fake.waiting.empty()) return false;
    byte = fake.waiting.front();
    fake.waiting.erase(0, 1);
    return true;
}
bool pushTerminalKey(char key) {
    if (fake.refusePush) return false;
    fake.pushed += key;
    return true;
}
void discardTypeAhead() { fake.waiting.clear(); }
bool backgroundOutputStops() { return fake.tostop; }
bool writeTerminal(std::string_view bytes) {
    fake.screen += bytes;
    if (bytes == "\x1b[6n")
        for (const auto& [after, text] : fake.reply) fake.coming.emplace_back(fake.now + after, text);
    return true;
}
int writeAll(int fd, const char* data, std::size_t count, std::size_t& written) {
    EXPECT_EQ(fd, 2);
    fake.errors.append(data, count);
    written = count;
    return 0;
}
long long monotonicMilliseconds() { return fake.now; }
void pauseMilliseconds(long long ms) {
    fake.now += ms;
    arrive(fake.now);
}
void keepForAStop(std::string_view bytes) { fake.stopBytes = bytes; }
bool breakPending() { return fake.breakFlag; }
void noteBreak() { fake.breakFlag = true; }
bool takeContinued() { return std::exchange(fake.continued, false); }
bool takeResized() { return std::exchange(fake.resized, false); }
void holdTerminalSignals() {}
void releaseTerminalSignals() {}

}  // namespace host

namespace {

/// Starts the console on a fresh fake.
FoundConsole start(const Fake& with, const char* term = "xterm") {
    fake = with;
    if (term != nullptr) setenv("TERM", term, 1);
    else unsetenv("TERM");
    return findConsole();
}

const std::string kAnswer = "\x1b[7;3R";

TEST(ConsoleTerminal, WhenTheCursorIsAskedAndHowTheAnswerIsTold) {
    struct Case {
        const char* name;
        Fake fake;
        const char* term;
        std::string question;  ///< written to the terminal at start
        bool placed;
        int row, column;
        std::string pushed;  ///< keys put back at start
        long long waited;    ///< on the fake's clock
        bool broke;          ///< the break is noted
    };
    Fake answers;
    answers.reply = {{100, "ab"}, {300, kAnswer + "cd"}};
    Fake keysWaiting = answers;
    keysWaiting.waiting = "z";
    Fake background = answers;
    background.foreground = false;
    Fake silent;
    silent.reply = {{500, "ab"}};
    Fake breakByte;
    breakByte.reply = {{50, "ab"}, {300, "\x03"}};
    Fake knows = answers;
    knows.knowsCursor = true;
    Fake small = answers;
    small.width = 2;
    small.height = 5;
    const Case cases[] = {
        {"keys around the answer go back in order", answers, "xterm", "\x1b[6n", true, 7, 3, "abcd", 300, false},
        {"the answer clamped into a small screen", small, "xterm", "\x1b[6n", true, 5, 2, "abcd", 300, false},
        {"keys waiting: not asked", keysWaiting, "xterm", "", false, 1, 1, "", 0, false},
        {"TERM dumb: not asked", answers, "dumb", "", false, 1, 1, "", 0, false},
        {"TERM empty: not asked", answers, "", "", false, 1, 1, "", 0, false},
        {"TERM unset: not asked", answers, nullptr, "", false, 1, 1, "", 0, false},
        {"in the background: not asked", background, "xterm", "", false, 1, 1, "", 0, false},
        {"the host knows the cursor: not asked", knows, "xterm", "", true, 4, 9, "", 0, false},
        {"a silent terminal: the whole wait, keys back", silent, "xterm", "\x1b[6n", false, 1, 1, "ab",
         kCursorAnswerWaitMs, false},
        {"the byte 03h ends the wait, keys not put back", breakByte, "xterm", "\x1b[6n", false, 1, 1, "", 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FoundConsole found = start(c.fake, c.term);
        EXPECT_TRUE(found.atTerminal);
        EXPECT_EQ(fake.screen, c.question);
        EXPECT_EQ(found.placed, c.placed);
        EXPECT_EQ(found.row, c.row);
        EXPECT_EQ(found.column, c.column);
        EXPECT_EQ(fake.pushed, c.pushed);
        EXPECT_EQ(fake.now, c.waited);
        EXPECT_EQ(fake.breakFlag, c.broke);
        EXPECT_EQ(fake.modesTaken, c.fake.foreground) << "the modes are taken in the foreground only";
        EXPECT_FALSE(fake.answerModes) << "the running modes again after the wait";
        EXPECT_EQ(settleConsoleInput(), 0);
        releaseConsole();
    }
}

TEST(ConsoleTerminal, ALateAnswerIsTakenOutAtTheEndAndRefusedKeysAreCounted) {
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "push-back refused" : "push-back taken");
        Fake late;
        late.refusePush = refuse;
        late.reply = {{kCursorAnswerWaitMs + 400, "ab" + kAnswer + "cd"}};
        EXPECT_FALSE(start(late).placed);
        fake.now += 1000;  // the run goes on; the answer comes meanwhile
        EXPECT_EQ(settleConsoleInput(), refuse ? 4 : 0);
        EXPECT_EQ(fake.pushed, refuse ? "" : "abcd");
        EXPECT_EQ(fake.waiting, "");
        releaseConsole();
    }
}

// Ctrl+C during the wait puts the shell's modes back at once; the break
// stop then takes the answer still on its way out of the input (keys typed
// ahead before it dropped, those after it put back), in the foreground only.
TEST(ConsoleTerminal, AnAnswerStillOnItsWayAtABreakNeverReachesTheShell) {
    struct Case {
        const char* name;
        std::map<long long, std::string> reply;
        bool foreground;    ///< still the foreground's after the break
        std::string left;   ///< in the terminal's input for the shell
        std::string pushed;
        long long ended;    ///< on the fake's clock
    } cases[] = {
        {"the answer 300 ms late, keys after it", {{50, "ab"}, {300, kAnswer + "cd"}}, true, "", "cd", 300},
        {"keys typed between the break and the answer", {{200, "xy"}, {400, kAnswer}}, true, "", "xy", 400},
        {"a start of the answer at the break", {{90, "\x1b[7"}, {300, ";3R"}}, true, "", "", 300},
        {"silent: waited for until due", {{50, "ab"}}, true, "", "", 100 + kAnswerAfterBreakMs},
        {"the parent ended: the shell's input is left alone",
         {{50, "ab"}, {300, kAnswer}},
         false,
         kAnswer,
         "",
         100 + 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake f;
        f.reply = c.reply;
        f.breakAt = 100;
        EXPECT_FALSE(start(f).placed);
        EXPECT_TRUE(fake.breakFlag);
        EXPECT_FALSE(fake.modesTaken) << "the shell's modes came back at the break";
        fake.breakFlag = false;  // taken by the break stop
        fake.foreground = c.foreground;
        discardConsoleTypeAhead();
        EXPECT_EQ(fake.now, c.ended);
        // What came by then is in the input; the rest arrives later.
        arrive(100000);
        EXPECT_EQ(fake.waiting, c.left);
        EXPECT_EQ(fake.pushed, c.pushed);
        EXPECT_FALSE(fake.modesTaken) << "the shell's modes at the end of the wait";
        EXPECT_FALSE(fake.answerModes);
        EXPECT_EQ(settleConsoleInput(), 0);
        releaseConsole();
    }
}

TEST(ConsoleTerminal, AfterAResizeOrAContinueTheCursorIsAskedOnlyWhereItWasTold) {
    struct Case {
        const char* name;
        bool answered;  ///< the terminal answered at start
        bool knows;     ///< the host tells the cursor
        bool continued;
        ConsoleChange::Kind kind;
        std::string asked;  ///< written to the terminal after the change
    } cases[] = {
        {"resized after an answer: asked again", true, false, false, ConsoleChange::kResized, "\x1b[6n"},
        {"resized after silence: not asked", false, false, false, ConsoleChange::kResized, ""},
        {"resized where the host knows: told again", false, true, false, ConsoleChange::kResized, ""},
        {"continued after silence: asked anew", false, false, true, ConsoleChange::kTakenAnew, "\x1b[6n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake f;
        f.knowsCursor = c.knows;
        if (c.answered) f.reply = {{10, kAnswer}};
        start(f);
        EXPECT_EQ(consoleChanged().kind, ConsoleChange::kNone);
        fake.screen.clear();
        fake.width = 40;
        fake.height = 10;
        fake.resized = !c.continued;
        fake.continued = c.continued;
        // After silence the late answer to the first question comes first.
        fake.reply = {{10, (c.answered ? "" : kAnswer) + "\x1b[2;5R"}};
        ConsoleChange change = consoleChanged();
        EXPECT_EQ(change.kind, c.kind);
        EXPECT_EQ(change.console.width, 40);
        EXPECT_EQ(change.console.height, 10);
        EXPECT_EQ(fake.screen, c.asked);
        EXPECT_EQ(change.console.placed, !c.asked.empty() || c.knows);
        if (change.console.placed) {
            EXPECT_EQ(change.console.row, c.knows ? 4 : 2);
        }
        EXPECT_EQ(fake.pushed, "");
        releaseConsole();
    }
}

TEST(ConsoleTerminal, TheBytesGoToTheTerminalToStandardErrorOrNowhere) {
    struct Case {
        const char* name;
        bool terminal, foreground, tostop, stderrOpen;
        std::string screen, errors;
    } cases[] = {
        {"at a terminal", true, true, false, true, "Hi", ""},
        {"in the background", true, false, false, true, "Hi", ""},
        {"in the background, stty tostop: nothing", true, false, true, true, "", ""},
        {"in the foreground, stty tostop", true, true, true, true, "Hi", ""},
        {"no terminal: standard error", false, true, false, true, "", "Hi"},
        {"no terminal, standard error closed: nothing", false, true, false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake f;
        f.terminal = c.terminal;
        f.foreground = c.foreground;
        f.tostop = c.tostop;
        f.stderrOpen = c.stderrOpen;
        EXPECT_EQ(start(f, "dumb").atTerminal, c.terminal);
        writeConsole("Hi");
        EXPECT_EQ(fake.screen, c.screen);
        EXPECT_EQ(fake.errors, c.errors);
        releaseConsole();
    }
}

}  // namespace
