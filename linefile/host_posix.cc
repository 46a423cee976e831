// The layer's host side on POSIX: file descriptors, the controlling
// terminal, the break key and the signals that end a program.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "linefile/host.h"

namespace {

constexpr const char* kTerminalPath = "/dev/tty";
constexpr std::string_view kAskCursor = "\x1b[6n";
constexpr char kEscape = 0x1B;
constexpr int kCursorAnswerWaitMs = 500;

// Set by the break handler, tested and cleared by the program's own flow.
volatile std::sig_atomic_t breakPending = 0;

int consoleFd = STDERR_FILENO;
int terminalFd = -1;
termios savedModes{};
// The modes are put back only while this is set; the signal handlers read it.
volatile std::sig_atomic_t modesChanged = 0;

/// A signal the layer handles, with the action it had before.
struct Handled {
    int signal;
    struct sigaction previous;
    bool installed;
};
Handled handled[] = {{SIGINT, {}, false}, {SIGTERM, {}, false}, {SIGHUP, {}, false},
                     {SIGQUIT, {}, false}, {SIGPIPE, {}, false}};

void onBreak(int) { breakPending = 1; }

// Ends the program as the signal would without a handler, with the
// terminal's modes put back first.
void onEndingSignal(int signal) {
    if (modesChanged) tcsetattr(terminalFd, TCSANOW, &savedModes);
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

int openRetrying(const char* name, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes on after an interrupted or partial write; stops when the system
// refuses (its error code) or stores nothing (0 with `written` short).
int writeAll(int fd, const char* data, std::size_t count, std::size_t& written) {
    written = 0;
    while (written < count) {
        ssize_t n = ::write(fd, data + written, count - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        else if (n == 0) return 0;
        else if (errno != EINTR) return errno;
    }
    return 0;
}

long long millisecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/// Reads the terminal's answer "ESC [ row ; column R" within the wait.
bool readCursorAnswer(int fd, int& row, int& column) {
    std::string answer;
    long long deadline = millisecondsNow() + kCursorAnswerWaitMs;
    for (;;) {
        long long left = deadline - millisecondsNow();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (c == kEscape) answer.clear();
        answer.push_back(c);
        if (c == 'R') break;
    }
    return std::sscanf(answer.c_str(), "\x1b[%d;%dR", &row, &column) == 2 && row > 0 && column > 0;
}

}  // namespace

int hostOpenForRead(const std::string& name, int& fd) {
    // O_NONBLOCK: a FIFO without a writer or a device cannot hold the open.
    fd = openRetrying(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st{};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Not a regular file: refused as a directory is.
        ::close(fd);
        fd = -1;
        return EISDIR;
    }
    return 0;
}

int hostCreate(const std::string& name, int& fd) {
    fd = openRetrying(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd < 0 ? errno : 0;
}

int hostMeasure(int fd, std::uint64_t& size) {
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0 || lseek(fd, 0, SEEK_SET) < 0) return errno;
    size = static_cast<std::uint64_t>(end);
    return 0;
}

int hostRead(int fd, char* data, std::size_t count, std::size_t& got) {
    // One read per block: a short block is the end of the file.
    ssize_t n;
    do n = ::read(fd, data, count);
    while (n < 0 && errno == EINTR);
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n < 0 ? errno : 0;
}

int hostWrite(int fd, const char* data, std::size_t count, std::size_t& written) {
    return writeAll(fd, data, count, written);
}

void hostCutHere(int fd) {
    // A failed cut leaves the file longer than written; the caller is
    // already ending and has nothing better to do about it.
    off_t here = lseek(fd, 0, SEEK_CUR);
    if (here >= 0 && ftruncate(fd, here) != 0) return;
}

void hostClose(int fd) { ::close(fd); }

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
    terminalFd = fd;
    consoleFd = fd;
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 1) {
        console.width = size.ws_col;
        console.height = size.ws_row;
    }
    // A program in the background leaves the terminal's modes alone (changing
    // them would stop it) and writes from column 1.
    if (tcgetpgrp(fd) != getpgrp()) return console;

    savedModes = modes;
    modesChanged = 1;
    // While the program runs, typed keys (Ctrl+C included) are not shown,
    // and Ctrl+C leaves the terminal's queues alone: console text already
    // written is not lost, and the keys typed ahead go at the stop.
    termios running = modes;
    running.c_lflag &= ~(ECHO | ECHOCTL);
    running.c_lflag |= NOFLSH;
    termios asking = running;
    asking.c_lflag &= ~ICANON;
    asking.c_cc[VMIN] = 0;
    asking.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &asking);
    // Keys typed ahead belong to whatever reads the terminal next: with any
    // waiting, the answer cannot be read without taking them, so the
    // terminal is not asked and the console writes from column 1.
    int waiting = 0;
    int row = 0, column = 0;
    bool answered = false;
    if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0) {
        std::size_t written = 0;
        writeAll(fd, kAskCursor.data(), kAskCursor.size(), written);
        answered = written == kAskCursor.size() && readCursorAnswer(fd, row, column);
    }
    tcsetattr(fd, TCSANOW, &running);
    if (answered) {
        console.terminal = true;
        console.row = row < console.height ? row : console.height;
        console.column = column < console.width ? column : console.width;
    }
    return console;
}

void hostConsoleWrite(std::string_view bytes) {
    if (consoleFd < 0) return;
    std::size_t written = 0;
    writeAll(consoleFd, bytes.data(), bytes.size(), written);
}

void hostConsoleEnd() {
    if (terminalFd < 0) return;
    if (modesChanged) {
        tcsetattr(terminalFd, TCSANOW, &savedModes);
        modesChanged = 0;
    }
    ::close(terminalFd);
    terminalFd = -1;
    consoleFd = STDERR_FILENO;
}

void hostInstallHandlers() {
    for (Handled& h : handled) {
        if (h.installed) continue;
        struct sigaction previous{};
        sigaction(h.signal, nullptr, &previous);
        // A signal ignored when the program started stays ignored.
        if (h.signal != SIGPIPE && previous.sa_handler == SIG_IGN) continue;
        struct sigaction action{};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (h.signal == SIGINT) action.sa_handler = onBreak;
        // Console writes never fail the program: a closed pipe is ignored.
        else if (h.signal == SIGPIPE) action.sa_handler = SIG_IGN;
        else action.sa_handler = onEndingSignal;
        sigaction(h.signal, &action, &h.previous);
        h.installed = true;
    }
}

void hostRestoreHandlers() {
    for (Handled& h : handled) {
        if (!h.installed) continue;
        sigaction(h.signal, &h.previous, nullptr);
        h.installed = false;
    }
}

void hostClearBreak() { breakPending = 0; }

bool hostTakeBreak() {
    if (!breakPending) return false;
    breakPending = 0;
    return true;
}

void hostDiscardTypeAhead() {
    if (terminalFd >= 0) tcflush(terminalFd, TCIFLUSH);
}

void hostExit() { std::exit(0); }
