// The console's signal handlers on a POSIX system: the break flag, stop,
// continue, resize and the ending signals, which put the terminal's modes
// back before the program stops or ends.
#include "host/host.h"
#include "host/posix.h"

#include <cerrno>
#include <csignal>

namespace host {

namespace {

// Set by the signal handlers, tested and cleared by the program's own flow.
volatile std::sig_atomic_t breakFlag = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;

// The break gives the shell its modes back at once, while the program is
// still in the foreground: a parent that ends at the break (a wrapper, a
// menu script) lets the shell copy the terminal's modes as its job ends, and
// the shell's own are what it must find. The program then only goes on to
// its next text, and takes the modes no more.
void onBreak(int) {
    int saved = errno;
    breakFlag = 1;
    putTerminalModesBack();
    errno = saved;
}

void onResize(int) { resized = 1; }

/// Takes the terminal's modes over again after a continue, in the
/// foreground and when no break has given them back for good.
void takeModesAgain() {
    if (!breakFlag && terminalInForeground()) takeTerminalModes();
}

// Continued in the foreground (fg): the modes are taken over again at once,
// the cursor and size at the next text.
void onContinue(int) {
    int saved = errno;
    continued = 1;
    takeModesAgain();
    errno = saved;
}

/// The console's action for a signal: the handler, with every handled
/// signal held back while it runs.
struct sigaction ownAction(void (*handler)(int));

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

// Ctrl+Z: the screen is left for the shell's line (text held on the last
// line moves up), the shell gets its modes back, then the program stops.
// Once continued (or at once, where the system does not stop an orphaned
// program) it takes them over again when in the foreground.
void onStop(int signal) {
    int saved = errno;
    writeBeforeStop();
    putTerminalModesBack();
    actAsDefault(signal);
    struct sigaction own = ownAction(onStop);
    sigaction(signal, &own, nullptr);
    continued = 1;
    takeModesAgain();
    errno = saved;
}

// Ends the program as the signal would without a handler, with the
// terminal's modes put back first.
void onEndingSignal(int signal) {
    putTerminalModesBack();
    actAsDefault(signal);
}

/// A signal the console handles, with the action it had before.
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
                     {SIGWINCH, onResize, false, {}, false}};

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

// The signals whose handlers read or change the terminal's modes, held by
// holdTerminalSignals, and the mask before the outermost hold.
int terminalHolds = 0;
sigset_t maskBeforeHold;

}  // namespace

void installConsoleHandlers() {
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
        // lets the operation through instead (or fails a read) and the
        // console decides.
        const sigset_t stops = signalSet({SIGTTOU, SIGTTIN});
        sigprocmask(SIG_BLOCK, &stops, &maskBefore);
        maskSaved = true;
    }
}

void restoreConsoleHandlers() {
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

bool takeBreak() {
    if (!breakFlag) return false;
    breakFlag = 0;
    return true;
}

bool breakPending() { return breakFlag != 0; }

void noteBreak() { breakFlag = 1; }

bool takeContinued() {
    if (!continued) return false;
    continued = 0;
    return true;
}

bool takeResized() {
    if (!resized) return false;
    resized = 0;
    return true;
}

void holdTerminalSignals() {
    if (terminalHolds++ > 0) return;
    const sigset_t set = signalSet({SIGINT, SIGTSTP, SIGCONT, SIGWINCH, SIGTERM, SIGHUP, SIGQUIT});
    sigprocmask(SIG_BLOCK, &set, &maskBeforeHold);
}

void releaseTerminalSignals() {
    if (terminalHolds == 0 || --terminalHolds > 0) return;
    sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

}  // namespace host
