// The console's handler on Windows: Ctrl+C and Ctrl+Break set the break
// flag; the window closed or the session ended put the console's mode back
// before the program ends.
#include "host/host.h"
#include "host/win32.h"

namespace host {

namespace {

// Set by the handler's thread, taken by the program's own flow.
volatile LONG breakFlag = 0;
bool consoleHandlerInstalled = false;

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        InterlockedExchange(&breakFlag, 1);
        return TRUE;
    }
    // The window closes, the session ends: the console gets its mode back,
    // then the system's own handler ends the program, as a hang-up does.
    putTerminalModesBack();
    return FALSE;
}

}  // namespace

void installConsoleHandlers() {
    // A program started with Ctrl+C ignored never sees it: it stays ignored.
    if (consoleHandlerInstalled) return;
    consoleHandlerInstalled = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
}

void restoreConsoleHandlers() {
    if (!consoleHandlerInstalled) return;
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    consoleHandlerInstalled = false;
}

bool takeBreak() { return InterlockedExchange(&breakFlag, 0) != 0; }

bool breakPending() { return breakFlag != 0; }

void noteBreak() { InterlockedExchange(&breakFlag, 1); }

// A console program is never stopped and continued.
bool takeContinued() { return false; }

// The handler only sets the break flag, or puts the console's mode back as
// the program ends: there is nothing to hold.
void holdTerminalSignals() {}

void releaseTerminalSignals() {}

}  // namespace host
