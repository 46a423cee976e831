// The layer's host side on Windows: the console as a plain stream on
// standard error, the break key and the end of the process.
#include "linefile/host.h"

#include "host/host.h"
#include "host/win32.h"

#include <cstdlib>

namespace {

// Set by the console's handler thread, taken by the program's own flow.
volatile LONG breakPending = 0;

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedExchange(&breakPending, 1);
    return TRUE;
}

}  // namespace

HostConsole hostConsoleStart() { return HostConsole{}; }

HostConsoleChange hostConsoleChanged() { return HostConsoleChange{}; }

void hostConsoleWrite(std::string_view bytes) {
    std::size_t written = 0;
    host::writeAll(2, bytes.data(), bytes.size(), written);
}

int hostConsoleSettleInput() { return 0; }

void hostConsoleEnd() {}

void hostInstallHandlers() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

void hostRestoreHandlers() { SetConsoleCtrlHandler(onConsoleEvent, FALSE); }

bool hostTakeBreak() { return InterlockedExchange(&breakPending, 0) != 0; }

void hostDiscardTypeAhead() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) FlushConsoleInputBuffer(input);
}

void hostExit() { std::exit(0); }
