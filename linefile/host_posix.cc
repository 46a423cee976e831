// The layer's host side on POSIX: file descriptors, the controlling
// terminal, the break key and the signals that end, stop, continue or
// resize a program.
#include "linefile/host.h"

#include "host/host.h"
#include "linefile/cursor_answer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

constexpr const char* kTerminalPath = "/dev/tty";
constexpr std::string_view kAskCursor = "\x1b[6n";
// Ctrl+C when the terminal hands it over as a byte (stty -isig, raw mode).
constexpr char kBreakByte = 0x03;

// Set by the signal handlers, tested and cleared by the program's own flow.
volatile std::sig_atomic_t breakPending = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;

int consoleFd = STDERR_FILENO;
// The controlling terminal, or -1; the signal handlers read it too.
volatile std::sig_atomic_t terminalFd = -1;
// TERM unset or "dumb": the terminal is never asked and gets a plain stream.
bool plainTerminal = false;
// The terminal answered the last question about its cursor: after a resize
// it is asked again.
bool cursorTold = false;
// The modes to put back (the shell's), and the layer's own while it runs:
// `runningModes`, and `askingModes` while it waits for the cursor answer.
// `modesChanged` tells that the terminal has the layer's modes to put back.
// The signal handlers read them; the program's own flow changes them only
// with the handled signals held.
termios savedModes{};
termios runningModes{};
termios askingModes{};
bool modesSaved = false;
volatile std::sig_atomic_t modesChanged = 0;

// Cursor questions that the terminal has not answered yet: a late answer
// is taken out of the terminal's input at the end.
int unanswered = 0;
// Keys the system refused to put back into the terminal's input.
int lostKeys = 0;

bool inForeground() { return terminalFd >= 0 && tcgetpgrp(terminalFd) == getpgrp(); }

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

/// Sets the modes and keeps in `modes` what the terminal made of them, so
/// that a later look can tell them apart from anyone else's.
void setModes(termios& modes) {
    tcsetattr(terminalFd, TCSANOW, &modes);
    tcgetattr(terminalFd, &modes);
}

/// Takes the terminal's modes over: typed keys (Ctrl+C included) are not
/// shown, and Ctrl+C leaves the terminal's queues alone, so console text
/// already written is not lost and the keys typed ahead go only at the
/// break stop. Safe in a signal handler.
void takeModes() {
    termios now{};
    if (tcgetattr(terminalFd, &now) != 0) return;
    // Modes that are still the layer's own mean nobody changed them while
    // the program was stopped: the shell's are those saved before. Others
    // are the shell's, to put back.
    if (!modesSaved || !sameModes(now, runningModes)) {
        if (tcgetattr(terminalFd, &savedModes) != 0) return;
        modesSaved = true;
    }
    termios own = savedModes;
    own.c_lflag &= ~(ECHO | ECHOCTL);
    own.c_lflag |= NOFLSH;
    setModes(own);
    runningModes = own;
    askingModes = own;
    askingModes.c_lflag &= ~ICANON;
    askingModes.c_cc[VMIN] = 0;
    askingModes.c_cc[VTIME] = 0;
    modesChanged = 1;
}

/// Puts the shell's modes back. From the background only while the
/// terminal still has the layer's modes: a shell that took it back and set
/// its own keeps them. SIGTTOU is held, so the system lets a program in the
/// background do it. Safe in a signal handler.
void putModesBack() {
    if (!modesChanged) return;
    modesChanged = 0;
    termios now{};
    if (!inForeground() &&
        (tcgetattr(terminalFd, &now) != 0 || !(sameModes(now, runningModes) || sameModes(now, askingModes))))
        return;
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetattr(terminalFd, TCSANOW, &savedModes);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// After a break the program goes on to its next text. When its parent dies
// of the break (a wrapper, a script), the shell takes the terminal back at
// once: a timer looks every 50 ms, and the shell gets its modes back as
// soon as the program is in the background, not only at its end. The
// timer's signal is SIGURG, which is ignored by default, so a SIGURG from
// elsewhere changes nothing.
constexpr int kBreakWatchSignal = SIGURG;
constexpr long kBreakWatchNs = 50'000'000;
timer_t breakWatch;
volatile std::sig_atomic_t breakWatchMade = 0;

/// Starts or stops the look after a break. Safe in a signal handler.
void watchAfterBreak(bool on) {
    if (!breakWatchMade) return;
    itimerspec when{};
    if (on) when.it_value.tv_nsec = when.it_interval.tv_nsec = kBreakWatchNs;
    timer_settime(breakWatch, 0, &when, nullptr);
}

void onBreak(int) {
    breakPending = 1;
    if (modesChanged) watchAfterBreak(true);
}

void onBreakWatch(int) {
    int saved = errno;
    if (!modesChanged || !inForeground()) {
        putModesBack();
        watchAfterBreak(false);
    }
    errno = saved;
}

void onResize(int) { resized = 1; }

// Continued in the foreground (fg): the modes are taken over again at once,
// the cursor and size at the next text.
void onContinue(int) {
    int saved = errno;
    continued = 1;
    if (inForeground()) takeModes();
    errno = saved;
}

/// The layer's action for a signal: the handler, with every handled signal
/// held back while it runs.
struct sigaction ownAction(void (*handler)(int));

/// The set of the given signals. Safe in a signal handler.
sigset_t signalSet(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : signals) sigaddset(&set, signal);
    return set;
}

/// Does what the signal does without a handler: ends the program, or stops
/// it and comes back here when it is continued.
void actAsDefault(int signal) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    const sigset_t set = signalSet({signal});
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

// Ctrl+Z: the shell gets its modes back, then the program stops. Once
// continued (or at once, where the system does not stop an orphaned
// program) it takes them over again when in the foreground.
void onStop(int signal) {
    int saved = errno;
    putModesBack();
    actAsDefault(signal);
    struct sigaction own = ownAction(onStop);
    sigaction(signal, &own, nullptr);
    continued = 1;
    if (inForeground()) takeModes();
    errno = saved;
}

// Ends the program as the signal would without a handler, with the
// terminal's modes put back first.
void onEndingSignal(int signal) {
    putModesBack();
    actAsDefault(signal);
}

/// A signal the layer handles, with the action it had before.
struct Handled {
    int signal;
    void (*handler)(int);
    bool keepIgnored;  ///< left ignored when it was ignored at start
    struct sigaction previous;
    bool installed;
};
Handled handled[] = {{SIGINT, onBreak, true, {}, false},
                     {SIGTERM, onEndingSignal, true, {}, false},
                     {SIGHUP, onEndingSignal, true, {}, false},
                     {SIGQUIT, onEndingSignal, true, {}, false},
                     {SIGTSTP, onStop, true, {}, false},
                     {SIGCONT, onContinue, false, {}, false},
                     {SIGWINCH, onResize, false, {}, false},
                     {kBreakWatchSignal, onBreakWatch, false, {}, false},
                     // Console writes never fail the program: a closed pipe is ignored.
                     {SIGPIPE, SIG_IGN, false, {}, false}};

struct sigaction ownAction(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const Handled& h : handled) sigaddset(&action.sa_mask, h.signal);
    action.sa_flags = SA_RESTART;
    return action;
}

sigset_t maskBefore;
bool maskSaved = false;

/// The signals whose handlers read or change the terminal's modes.
sigset_t modeSignals() {
    return signalSet({SIGTSTP, SIGCONT, SIGWINCH, SIGTERM, SIGHUP, SIGQUIT, kBreakWatchSignal});
}

/// Holds back the signals whose handlers use the terminal's modes while the
/// program's own flow changes them or asks the terminal where the cursor
/// stands.
class SignalsHeld {
public:
    SignalsHeld() {
        const sigset_t set = modeSignals();
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

using host::openRetrying;
using host::writeAll;
using host::monotonicMilliseconds;

void readSize(HostConsole& console) {
    winsize size{};
    if (ioctl(terminalFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 1) {
        console.width = size.ws_col;
        console.height = size.ws_row;
    }
}

/// One byte from the terminal, if one is there; the terminal is in the
/// asking modes, where a read does not wait.
bool readByte(char& c) {
    std::size_t got = 0;
    return host::readSome(terminalFd, &c, 1, got) == 0 && got == 1;
}

/// Puts the keys back into the terminal's input, in order, as if typed
/// again (TIOCSTI). A kernel that refuses that (dev.tty.legacy_tiocsti = 0)
/// loses them: they are counted for the line at the end.
void putBack(const std::string& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (ioctl(terminalFd, TIOCSTI, &keys[i]) != 0) {
            lostKeys += static_cast<int>(keys.size() - i);
            return;
        }
    }
}

/// Waits at most `ms` for a byte from the terminal. A break (Ctrl+C) or an
/// ending signal cuts the wait short: the handled signals that only set a
/// flag or end the program get through while it waits, and the break is
/// held back between its test and the wait, so none is missed.
bool awaitByte(long long ms) {
    pollfd p{terminalFd, POLLIN, 0};
    sigset_t during;
    sigprocmask(SIG_BLOCK, nullptr, &during);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigdelset(&during, signal);
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    return ppoll(&p, 1, &wait, &during) > 0;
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
    const sigset_t breakKey = signalSet({SIGINT});
    sigset_t before;
    sigprocmask(SIG_BLOCK, &breakKey, &before);
    long long deadline = monotonicMilliseconds() + kCursorAnswerWaitMs;
    char c;
    while (!answer.answered() && !breakPending) {
        long long left = deadline - monotonicMilliseconds();
        if (left <= 0) break;
        if (!awaitByte(left)) continue;
        if (!readByte(c)) break;
        if (c == kBreakByte) breakPending = 1;
        else answer.take(c);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    unanswered = answer.answered() ? 0 : unanswered + 1 - answer.answers();
    if (breakPending) return answer;
    if (!answer.typed().empty()) {
        while (readByte(c)) answer.take(c);
    }
    answer.giveUp();
    putBack(answer.typed());
    return answer;
}

/// Asks the terminal where its cursor stands, when it may be asked: not
/// with TERM unset or dumb, only while the layer holds its modes, and not
/// with keys waiting (they belong to whatever reads the terminal next, and
/// the answer would come behind them). `console.placed` tells whether it
/// answered; `cursorTold` keeps the last real answer or silence.
void askCursor(HostConsole& console) {
    if (plainTerminal || !modesChanged) return;
    tcsetattr(terminalFd, TCSANOW, &askingModes);
    int waiting = 0;
    if (ioctl(terminalFd, FIONREAD, &waiting) == 0 && waiting == 0) {
        std::size_t written = 0;
        writeAll(terminalFd, kAskCursor.data(), kAskCursor.size(), written);
        if (written == kAskCursor.size()) {
            CursorAnswer answer = catchCursorAnswer();
            cursorTold = answer.answered();
            if (cursorTold) {
                console.row = std::min(answer.row(), console.height);
                console.column = std::min(answer.column(), console.width);
                console.placed = true;
            }
        }
    }
    tcsetattr(terminalFd, TCSANOW, &runningModes);
}

/// Takes late answers out of the terminal's input: the keys typed around
/// them go back in order. A start of an answer at the end of the queue
/// gets a moment to come whole. An answer that comes after this reaches
/// whatever reads the terminal next.
void takeLateAnswers() {
    constexpr long long kRestOfAnswerMs = 100;
    tcsetattr(terminalFd, TCSANOW, &askingModes);
    CursorAnswer late(unanswered);
    char c;
    while (!late.answered() && (readByte(c) || (late.holding() && awaitByte(kRestOfAnswerMs) && readByte(c))))
        late.take(c);
    if (late.answered() && !late.typed().empty()) {
        while (readByte(c)) late.take(c);
    }
    unanswered -= late.answers();
    late.giveUp();
    putBack(late.typed());
    tcsetattr(terminalFd, TCSANOW, &runningModes);
}

/// True when the terminal stops a program in the background that writes
/// to it (stty tostop).
bool backgroundOutputStops() {
    termios modes{};
    return tcgetattr(terminalFd, &modes) == 0 && (modes.c_lflag & TOSTOP) != 0;
}

}  // namespace

HostConsole hostConsoleStart() {
    HostConsole console;
    // Without standard error the console text goes nowhere: the number may
    // soon belong to a data file.
    consoleFd = fcntl(STDERR_FILENO, F_GETFD) == -1 ? -1 : STDERR_FILENO;
    int fd = openRetrying(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return console;
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) {
        ::close(fd);
        return console;
    }
    const char* term = std::getenv("TERM");
    plainTerminal = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
    SignalsHeld held;
    terminalFd = fd;
    consoleFd = fd;
    console.atTerminal = true;
    readSize(console);
    // A program in the background leaves the terminal's modes alone (they
    // are the shell's) and writes from column 1.
    if (!inForeground()) return console;
    takeModes();
    askCursor(console);
    return console;
}

HostConsoleChange hostConsoleChanged() {
    HostConsoleChange change;
    if (terminalFd < 0 || (!continued && !resized)) return change;
    SignalsHeld held;
    change.kind = continued ? HostConsoleChange::kTakenAnew : HostConsoleChange::kResized;
    bool askAgain = continued || cursorTold;
    continued = 0;
    resized = 0;
    change.console.atTerminal = true;
    readSize(change.console);
    if (askAgain && inForeground()) askCursor(change.console);
    return change;
}

void hostConsoleWrite(std::string_view bytes) {
    if (consoleFd < 0) return;
    if (consoleFd == terminalFd && !inForeground() && backgroundOutputStops()) return;
    std::size_t written = 0;
    writeAll(consoleFd, bytes.data(), bytes.size(), written);
}

int hostConsoleSettleInput() {
    if (terminalFd < 0) return lostKeys;
    SignalsHeld held;
    if (unanswered > 0 && modesChanged && inForeground()) takeLateAnswers();
    return lostKeys;
}

void hostConsoleEnd() {
    if (terminalFd < 0) return;
    SignalsHeld held;
    putModesBack();
    int fd = terminalFd;
    terminalFd = -1;
    ::close(fd);
    consoleFd = STDERR_FILENO;
    modesSaved = false;
    unanswered = 0;
    lostKeys = 0;
}

void hostInstallHandlers() {
    for (Handled& h : handled) {
        if (h.installed) continue;
        struct sigaction previous {};
        sigaction(h.signal, nullptr, &previous);
        // A signal ignored when the program started stays ignored.
        if (h.keepIgnored && previous.sa_handler == SIG_IGN) continue;
        struct sigaction action = ownAction(h.handler);
        sigaction(h.signal, &action, &h.previous);
        h.installed = true;
    }
    if (!maskSaved) {
        // The signals with which the system stops a program in the background
        // that uses its terminal: held back for the whole run, so the system
        // lets the operation through instead (or fails a read) and the layer
        // decides.
        const sigset_t stops = signalSet({SIGTTOU, SIGTTIN});
        sigprocmask(SIG_BLOCK, &stops, &maskBefore);
        maskSaved = true;
    }
    if (!breakWatchMade) {
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = kBreakWatchSignal;
        breakWatchMade = timer_create(CLOCK_MONOTONIC, &event, &breakWatch) == 0;
    }
}

void hostRestoreHandlers() {
    if (breakWatchMade) {
        breakWatchMade = 0;
        timer_delete(breakWatch);
    }
    if (maskSaved) {
        sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
        maskSaved = false;
    }
    for (Handled& h : handled) {
        if (!h.installed) continue;
        sigaction(h.signal, &h.previous, nullptr);
        h.installed = false;
    }
}

bool hostTakeBreak() {
    if (!breakPending) return false;
    breakPending = 0;
    return true;
}

void hostDiscardTypeAhead() {
    if (inForeground()) tcflush(terminalFd, TCIFLUSH);
}

void hostExit() { std::exit(0); }
