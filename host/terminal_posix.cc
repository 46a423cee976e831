// The controlling terminal on a POSIX system: its modes, size and input.
#include "host/host.h"
#include "host/posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

// glibc before 2.37 fortifies ppoll (_FORTIFY_SOURCE) with a call to the
// ppoll of a 32-bit time_t, even where the headers give a 64-bit one
// (_TIME_BITS=64 on i386 and armhf): that call reads the high half of the
// seconds as the nanoseconds, and every wait loses its part of a second,
// one under a second lasting none. There the ppoll of a 64-bit time_t is
// called by its own name, unfortified: the one pollfd, on the stack, needs
// no size check.
#if defined(__USE_TIME_BITS64) && __USE_FORTIFY_LEVEL > 0 && __GLIBC__ == 2 && __GLIBC_MINOR__ < 37
#define OPERNAM_PPOLL_OF_TIME64 1
extern "C" int ppollOfTime64(pollfd* fds, nfds_t count, const timespec* timeout,
                             const sigset_t* mask) __asm__("__ppoll64");
#endif

namespace host {

namespace {

constexpr const char* kTerminalPath = "/dev/tty";

// The controlling terminal, or -1; the signal handlers read it too.
volatile std::sig_atomic_t terminalFd = -1;
// The modes to put back (the shell's), and the layer's own while it runs:
// `runningModes`, and `askingModes` while it waits for an answer.
// `modesChanged` tells that the terminal has the layer's modes to put back.
// The signal handlers read them; the program's own flow changes them only
// with the terminal signals held.
termios savedModes{};
termios runningModes{};
termios askingModes{};
bool modesSaved = false;
volatile std::sig_atomic_t modesChanged = 0;
// The answer modes were set over the shell's own (after a break gave them
// back): they end with the shell's.
bool askingOverShells = false;

// Bytes for the terminal before a stop hands it to the shell; the program's
// own flow changes them with the stop held.
constexpr std::size_t kMostStopBytes = 32;
char stopBytes[kMostStopBytes];
volatile std::sig_atomic_t stopByteCount = 0;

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

}  // namespace

bool standardErrorOpen() { return fcntl(STDERR_FILENO, F_GETFD) != -1; }

bool openTerminal() {
    if (terminalFd >= 0) return true;
    const int fd = openRetrying(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) {
        closeFile(fd);
        return false;
    }
    terminalFd = fd;
    return true;
}

void closeTerminal() {
    if (terminalFd < 0) return;
    putTerminalModesBack();
    const int fd = terminalFd;
    terminalFd = -1;
    closeFile(fd);
    modesSaved = false;
    stopByteCount = 0;
}

bool terminalOpen() { return terminalFd >= 0; }

bool terminalInForeground() { return terminalFd >= 0 && tcgetpgrp(terminalFd) == getpgrp(); }

// Typed keys (Ctrl+C included) are not shown, and Ctrl+C leaves the
// terminal's queues alone, so console text already written is not lost and
// the keys typed ahead go only at the break stop.
void takeTerminalModes() {
    termios now{};
    if (tcgetattr(terminalFd, &now) != 0) return;
    // Modes that are still the layer's own mean nobody changed them while
    // the program was stopped: the shell's are those saved before. Others
    // are the shell's, to put back.
    if (!modesSaved || !sameModes(now, runningModes)) {
        savedModes = now;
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

bool terminalModesTaken() { return modesChanged != 0; }

// SIGTTOU is held, so the system lets a program in the background set them.
void putTerminalModesBack() {
    if (!modesChanged) return;
    modesChanged = 0;
    termios now{};
    if (!terminalInForeground() &&
        (tcgetattr(terminalFd, &now) != 0 || !(sameModes(now, runningModes) || sameModes(now, askingModes))))
        return;
    const sigset_t ttou = signalSet({SIGTTOU});
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetattr(terminalFd, TCSANOW, &savedModes);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void useAnswerModes(bool answering) {
    if (answering) {
        askingOverShells = !modesChanged;
        // Over the shell's modes only in the foreground, where they are the
        // program's to borrow.
        if (askingOverShells && (!modesSaved || !terminalInForeground())) return;
        tcsetattr(terminalFd, TCSANOW, &askingModes);
        modesChanged = 1;
        return;
    }
    // Put back meanwhile (a break): nothing of the layer's is left.
    if (!modesChanged) return;
    if (askingOverShells) putTerminalModesBack();
    else tcsetattr(terminalFd, TCSANOW, &runningModes);
}

bool terminalSize(int& width, int& height) {
    winsize size{};
    if (ioctl(terminalFd, TIOCGWINSZ, &size) != 0) return false;
    width = size.ws_col;
    height = size.ws_row;
    return true;
}

bool terminalCursor(int&, int&) { return false; }

int terminalBytesWaiting() {
    int waiting = 0;
    return ioctl(terminalFd, FIONREAD, &waiting) == 0 ? waiting : -1;
}

// The break is held back between its test and the wait, which lets it and
// the ending signals through: a break always ends the wait.
bool awaitTerminalByte(long long ms) {
    const sigset_t breakKey = signalSet({SIGINT});
    sigset_t before;
    sigprocmask(SIG_BLOCK, &breakKey, &before);
    bool came = false;
    if (!breakPending()) {
        sigset_t during = before;
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigdelset(&during, signal);
        pollfd p{terminalFd, POLLIN, 0};
        timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
#ifdef OPERNAM_PPOLL_OF_TIME64
        came = ppollOfTime64(&p, 1, &wait, &during) > 0;
#else
        came = ppoll(&p, 1, &wait, &during) > 0;
#endif
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return came;
}

bool readTerminalByte(char& byte) {
    std::size_t got = 0;
    return readSome(terminalFd, &byte, 1, got) == 0 && got == 1;
}

// TIOCSTI; a kernel may refuse it (dev.tty.legacy_tiocsti = 0).
bool pushTerminalKey(char key) { return ioctl(terminalFd, TIOCSTI, &key) == 0; }

void discardTypeAhead() { tcflush(terminalFd, TCIFLUSH); }

bool backgroundOutputStops() {
    termios modes{};
    return tcgetattr(terminalFd, &modes) == 0 && (modes.c_lflag & TOSTOP) != 0;
}

void keepForAStop(std::string_view bytes) {
    const sigset_t stop = signalSet({SIGTSTP});
    sigset_t before;
    sigprocmask(SIG_BLOCK, &stop, &before);
    stopByteCount = 0;
    if (!bytes.empty() && bytes.size() <= kMostStopBytes) {
        std::memcpy(stopBytes, bytes.data(), bytes.size());
        stopByteCount = static_cast<std::sig_atomic_t>(bytes.size());
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void writeBeforeStop() {
    const std::size_t count = static_cast<std::size_t>(stopByteCount);
    stopByteCount = 0;
    if (count == 0 || !terminalInForeground()) return;
    std::size_t written = 0;
    writeAll(terminalFd, stopBytes, count, written);
}

bool writeTerminal(std::string_view bytes) {
    std::size_t written = 0;
    writeAll(terminalFd, bytes.data(), bytes.size(), written);
    return written == bytes.size();
}

}  // namespace host
