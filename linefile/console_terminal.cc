// The console's terminal rules: terminal, standard error or nothing; when
// the cursor may be asked and how its answer is told from typed keys; what
// a program in the background may do. The terminal itself is the host's.
#include "linefile/console_terminal.h"

#include "host/host.h"
#include "linefile/cursor_answer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr std::string_view kAskCursor = "\x1b[6n";
// Ctrl+C when the terminal hands it over as a byte (stty -isig, raw mode).
constexpr char kBreakByte = 0x03;
constexpr int kStandardError = 2;

/// Where console bytes go.
enum class Sink { kNowhere, kStandardError, kTerminal };
Sink sink = Sink::kStandardError;
// TERM unset or "dumb": the terminal is never asked and gets a plain stream.
bool plainTerminal = false;
// The terminal answered the last question about its cursor: after a resize
// it is asked again.
bool cursorTold = false;
// Cursor questions that the terminal has not answered yet: a late answer
// is taken out of the terminal's input at the end.
int unanswered = 0;
// Keys the system refused to put back into the terminal's input.
int lostKeys = 0;
// A break cut the wait for an answer short: when the answer still on its
// way is due at the latest, or kNoAnswerDue; the start of it that came.
constexpr long long kNoAnswerDue = -1;
long long answerDueBy = kNoAnswerDue;
std::string answerStart;
// A parent that ends at the break (a wrapper) has ended by then, and the
// shell has the terminal: the answer modes are never set for the shell to
// copy as its job ends.
constexpr long long kParentEndsMs = 50;
// A start of an answer gets this long to come whole.
constexpr long long kRestOfAnswerMs = 100;

/// Holds back the signals whose handlers use the terminal's modes while the
/// console changes them or asks the terminal where the cursor stands.
class TerminalSignalsHeld {
public:
    TerminalSignalsHeld() { host::holdTerminalSignals(); }
    ~TerminalSignalsHeld() { host::releaseTerminalSignals(); }
    TerminalSignalsHeld(const TerminalSignalsHeld&) = delete;
    TerminalSignalsHeld& operator=(const TerminalSignalsHeld&) = delete;
};

void readSize(FoundConsole& console) {
    int width = 0;
    int height = 0;
    if (host::terminalSize(width, height) && width > 0 && height > 1) {
        console.width = width;
        console.height = height;
    }
}

/// Puts the keys back into the terminal's input, in order, as if typed
/// again. A system that refuses that loses them: they are counted for the
/// line at the end.
void putBack(const std::string& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!host::pushTerminalKey(keys[i])) {
            lostKeys += static_cast<int>(keys.size() - i);
            return;
        }
    }
}

/// Reads the terminal's answers within the wait, one byte at a time, so
/// that keys typed after the last one stay unread in the terminal's queue:
/// first the late answers to earlier questions, then the answer to this
/// one. Keys typed before it have to be read to reach it: they are read on
/// to the end of the queue and put back in order. A break (Ctrl+C, or the
/// byte 03h) ends the wait at once; the keys are not put back then, as the
/// break stop discards them anyway.
CursorAnswer catchCursorAnswer() {
    CursorAnswer answer(unanswered + 1);
    const long long deadline = host::monotonicMilliseconds() + kCursorAnswerWaitMs;
    char c;
    while (!answer.answered() && !host::breakPending()) {
        const long long left = deadline - host::monotonicMilliseconds();
        if (left <= 0) break;
        if (!host::awaitTerminalByte(left)) continue;
        if (!host::readTerminalByte(c)) break;
        if (c == kBreakByte) host::noteBreak();
        else answer.take(c);
    }
    unanswered = answer.answered() ? 0 : unanswered + 1 - answer.answers();
    if (host::breakPending()) {
        if (unanswered > 0) {
            answerDueBy = host::monotonicMilliseconds() + kAnswerAfterBreakMs;
            answerStart = answer.held();
        }
        return answer;
    }
    if (!answer.typed().empty()) {
        while (host::readTerminalByte(c)) answer.take(c);
    }
    answer.giveUp();
    putBack(answer.typed());
    return answer;
}

/// Finds where the cursor stands: from the host where it knows, else by
/// asking the terminal when it may be asked: not with TERM unset or dumb,
/// only while the layer holds its modes, and not with keys waiting (they
/// belong to whatever reads the terminal next, and the answer would come
/// behind them). `console.placed` tells whether it was found; `cursorTold`
/// keeps the last real answer or silence.
void askCursor(FoundConsole& console) {
    int row = 0;
    int column = 0;
    bool found = host::terminalCursor(row, column);
    if (found) {
        cursorTold = true;
    } else {
        if (plainTerminal || !host::terminalModesTaken()) return;
        host::useAnswerModes(true);
        if (host::terminalBytesWaiting() == 0 && host::writeTerminal(kAskCursor)) {
            const CursorAnswer answer = catchCursorAnswer();
            found = answer.answered();
            row = answer.row();
            column = answer.column();
            cursorTold = found;
        }
        host::useAnswerModes(false);
    }
    if (found) {
        console.row = std::min(row, console.height);
        console.column = std::min(column, console.width);
        console.placed = true;
    }
}

/// Takes late answers out of the terminal's input: the keys typed around
/// them go back in order. A start of an answer at the end of the queue
/// gets a moment to come whole. An answer that comes after this reaches
/// whatever reads the terminal next.
void takeLateAnswers() {
    host::useAnswerModes(true);
    CursorAnswer late(unanswered);
    char c;
    while (!late.answered() &&
           (host::readTerminalByte(c) ||
            (late.holding() && host::awaitTerminalByte(kRestOfAnswerMs) && host::readTerminalByte(c))))
        late.take(c);
    if (late.answered() && !late.typed().empty()) {
        while (host::readTerminalByte(c)) late.take(c);
    }
    unanswered -= late.answers();
    late.giveUp();
    putBack(late.typed());
    host::useAnswerModes(false);
}

/// After a break that cut the wait short: the keys typed ahead are dropped,
/// the answer still on its way is waited for until it is due and taken out,
/// and the keys typed after the drop go back. Only in the foreground once a
/// parent that ends at the break has had its moment: the answer modes are
/// the shell's to copy otherwise.
void takeAnswerAfterBreak() {
    host::pauseMilliseconds(kParentEndsMs);
    const long long dueBy = std::exchange(answerDueBy, kNoAnswerDue);
    if (!host::terminalInForeground()) return;
    host::useAnswerModes(true);
    if (!host::terminalModesTaken()) {
        host::discardTypeAhead();
        return;
    }
    CursorAnswer late(unanswered);
    for (char c : std::exchange(answerStart, std::string())) late.take(c);
    char c;
    while (!late.answered() && host::readTerminalByte(c)) late.take(c);
    const std::size_t dropped = late.typed().size();
    while (!late.answered()) {
        if (host::readTerminalByte(c)) {
            late.take(c);
            continue;
        }
        long long left = dueBy - host::monotonicMilliseconds();
        if (late.holding()) left = std::max(left, kRestOfAnswerMs);
        if (left <= 0 || !host::awaitTerminalByte(left)) break;
    }
    if (late.answered()) {
        while (host::readTerminalByte(c)) late.take(c);
    }
    unanswered -= late.answers();
    late.giveUp();
    putBack(late.typed().substr(std::min(dropped, late.typed().size())));
    host::useAnswerModes(false);
}

bool termAsksPlainStream() {
    const char* term = std::getenv("TERM");
    return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

}  // namespace

FoundConsole findConsole() {
    FoundConsole console;
    // Without standard error the console text goes nowhere: the number may
    // soon belong to a data file.
    sink = host::standardErrorOpen() ? Sink::kStandardError : Sink::kNowhere;
    TerminalSignalsHeld held;
    if (!host::openTerminal()) return console;
    plainTerminal = termAsksPlainStream();
    sink = Sink::kTerminal;
    console.atTerminal = true;
    readSize(console);
    // A program in the background leaves the terminal's modes alone (they
    // are the shell's) and writes from the start of a line; one broken
    // already takes them not at all.
    console.background = !host::terminalInForeground();
    if (console.background || host::breakPending()) return console;
    host::takeTerminalModes();
    askCursor(console);
    return console;
}

ConsoleChange consoleChanged() {
    ConsoleChange change;
    if (!host::terminalOpen()) return change;
    // Taken before the hold, so that a text with nothing to follow costs no
    // system call; one that comes after is seen at the next text.
    const bool continued = host::takeContinued();
    const bool resized = host::takeResized();
    if (!continued && !resized) return change;
    TerminalSignalsHeld held;
    change.kind = continued ? ConsoleChange::kTakenAnew : ConsoleChange::kResized;
    change.console.atTerminal = true;
    readSize(change.console);
    change.console.background = !host::terminalInForeground();
    if ((continued || cursorTold) && !change.console.background) askCursor(change.console);
    return change;
}

void writeConsole(std::string_view bytes) {
    switch (sink) {
        case Sink::kNowhere: break;
        case Sink::kStandardError: {
            std::size_t written = 0;
            host::writeAll(kStandardError, bytes.data(), bytes.size(), written);
            break;
        }
        case Sink::kTerminal:
            if (host::terminalInForeground() || !host::backgroundOutputStops()) host::writeTerminal(bytes);
            break;
    }
}

int settleConsoleInput() {
    if (!host::terminalOpen()) return lostKeys;
    TerminalSignalsHeld held;
    if (answerDueBy != kNoAnswerDue && unanswered > 0) takeAnswerAfterBreak();
    else if (unanswered > 0 && host::terminalModesTaken() && host::terminalInForeground()) takeLateAnswers();
    return lostKeys;
}

void releaseConsole() {
    if (!host::terminalOpen()) return;
    TerminalSignalsHeld held;
    host::closeTerminal();
    sink = Sink::kStandardError;
    unanswered = 0;
    lostKeys = 0;
    answerDueBy = kNoAnswerDue;
    answerStart.clear();
}

void discardConsoleTypeAhead() {
    if (!host::terminalOpen()) return;
    TerminalSignalsHeld held;
    if (answerDueBy != kNoAnswerDue && unanswered > 0) takeAnswerAfterBreak();
    else if (host::terminalInForeground()) host::discardTypeAhead();
}

void keepConsoleForAStop(std::string_view bytes) {
    if (host::terminalOpen()) host::keepForAStop(bytes);
}
