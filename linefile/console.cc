// Console text at the cursor: the cursor model's screen steps rendered for
// a terminal or for a plain stream.

#include "linefile/console_model.h"
#include "linefile/console_terminal.h"
#include "linefile/internal.h"


namespace {

constexpr std::string_view kNormalColours = "\x1b[m";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kWholeScreenRegion = "\x1b[r";
constexpr std::string_view kClearLine = "\x1b[2K";

/// The console as taken over at start; before that a plain stream on
/// standard error from column 1 of an 80-column screen.
struct Console {
    bool atTerminal = false;  ///< the bytes go to a terminal
    bool placed = false;      ///< at the cursor, with escape sequences
    bool lineOwed = false;    ///< the cursor may stand in a line of the shell's:
                              ///< the next text starts on a line of its own
    ConsoleModel model{80, 25, 1, 1};
};
Console console;

std::string cursorTo(int row, int column) { return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H'; }

/// Takes a console as found: its kind, size and cursor. A cursor at the
/// start of the empty last line moves the screen up one line with the
/// terminal's own line end and goes on at the start of the line above,
/// the empty one: the last line never scrolls, and from it the run's first
/// line end would leave that empty line below everything instead of above
/// the run's text. So the run looks the same wherever it starts.
void takeOver(const FoundConsole& found) {
    console.atTerminal = found.atTerminal;
    console.placed = found.placed;
    console.lineOwed = found.atTerminal && found.background;
    int row = found.row;
    std::string bytes;
    if (console.placed) {
        bytes = kNormalColours;
        if (found.row == found.height && found.column == 1 && found.height > 2) {
            row = found.height - 1;
            bytes += std::string(kLineEnd) + cursorTo(row, 1);
        }
    }
    console.model = ConsoleModel(found.width, found.height, row, found.column);
    if (!bytes.empty()) writeConsole(bytes);
}

/// When the last line holds text below the cursor: the terminal's own line
/// end made on that line, which moves the whole screen up below it, so
/// that nothing the shell writes next lands on it; else nothing.
std::string belowTheHeldLine() {
    const ConsoleModel& model = console.model;
    if (!console.placed || !model.lastLineHeld() || model.row() >= model.height()) return {};
    return cursorTo(model.height(), 1) + std::string(kLineEnd);
}

/// Keeps what leaves the screen to the shell should the program stop now:
/// the line end below a held last line, as at the end. Elsewhere the
/// shell's line about the stop starts below the cursor, with nothing of
/// the run's there.
void keepStopBytes() { keepConsoleForAStop(belowTheHeldLine()); }

/// Follows the terminal before the next text: after a continue it is taken
/// over anew; after a resize the new size holds, with the cursor the
/// terminal told or, failing that, clamped into the new size. A last line
/// held before the resize counts as held still: where the terminal moved
/// its text is unknown, and the prompt is better one line too low than on it.
void followTerminal() {
    ConsoleChange change = consoleChanged();
    switch (change.kind) {
        case ConsoleChange::kNone: break;
        case ConsoleChange::kTakenAnew: takeOver(change.console); break;
        case ConsoleChange::kResized:
            console.model.resize(change.console.width, change.console.height);
            if (change.console.placed) console.model.moveTo(change.console.row, change.console.column);
            break;
    }
}

/// The line the run ends with when keys typed during it were lost.
std::string lostKeysText(int keys) {
    if (keys == 1) return "1 typed key was lost: the system refused to put it back.";
    return std::to_string(keys) + " typed keys were lost: the system refused to put them back.";
}

/// Leaves the cursor at the start of a line below every text of the run,
/// for the shell's prompt, as the DOS prompt came after a program that left
/// the cursor in a line. It is the terminal's own line end, as the prompt's
/// was: a scroll of the program's lines would clear its last one on a
/// screen of two lines. When the last line holds text below the cursor,
/// the line end is made there, which moves the whole screen up.
void leaveForThePrompt() {
    if (!console.atTerminal) return;
    if (const std::string below = belowTheHeldLine(); !below.empty())
        writeConsole(below);
    else if (console.model.column() > 1)
        writeConsole(kLineEnd);
}

/// The terminal bytes of a scroll: within the region of all lines but the
/// last, a line feed on its bottom line moves the lines up. The region is
/// set only for that moment, so the terminal keeps its own otherwise. On a
/// screen of two lines there is nothing to move: line 1 is cleared.
std::string scrollBytes(int height) {
    if (height - 1 < 2) return cursorTo(1, 1) + std::string(kClearLine);
    // Lines 1 to height - 1 as the scroll region.
    return "\x1b[1;" + std::to_string(height - 1) + 'r' + cursorTo(height - 1, 1) + '\n' +
           std::string(kWholeScreenRegion) + cursorTo(height - 1, 1);
}

std::string render(const std::vector<ScreenStep>& steps) {
    std::string bytes;
    for (const ScreenStep& step : steps) {
        switch (step.kind) {
            case ScreenStep::kShow: bytes += step.text; break;
            case ScreenStep::kNextLine: bytes += kLineEnd; break;
            case ScreenStep::kScroll:
                bytes += console.placed ? scrollBytes(console.model.height()) : std::string(kLineEnd);
                break;
        }
    }
    return bytes;
}

void emit(const std::vector<ScreenStep>& steps) {
    writeConsole(render(steps));
    keepStopBytes();
}

}  // namespace

void consoleStart() { takeOver(findConsole()); }

void consoleReport(std::string_view text) {
    followTerminal();
    std::vector<ScreenStep> steps;
    console.model.lineEnd(steps);
    console.model.show(text, steps);
    std::string bytes = console.placed ? std::string(kNormalColours) : std::string();
    console.lineOwed = false;
    writeConsole(bytes + render(steps));
    keepStopBytes();
}

void consoleEnd() {
    followTerminal();
    leaveForThePrompt();
    if (int lost = settleConsoleInput(); lost > 0) writeConsole(lostKeysText(lost) + std::string(kLineEnd));
    if (console.placed) writeConsole(kShowCursor);
    releaseConsole();
    console = Console{};
}

void consoleShow(std::string_view text) {
    followTerminal();
    std::vector<ScreenStep> steps;
    // In the background the shell may have written its prompt meanwhile.
    if (console.lineOwed && !text.empty()) {
        console.lineOwed = false;
        writeConsole(kLineEnd);
    }
    console.model.fit(text, steps);
    console.model.show(text, steps);
    emit(steps);
}

void consoleLineEnd() {
    followTerminal();
    std::vector<ScreenStep> steps;
    console.model.lineEnd(steps);
    console.lineOwed = false;
    emit(steps);
}
