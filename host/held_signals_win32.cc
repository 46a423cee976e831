// The console's ending events held on Windows while files change (Ctrl+C,
// Ctrl+Break, the console window closed, the user logged off, the machine
// shut down), apart from the console's handler so that a program without a
// console links none of it.
#include "host/host.h"
#include "host/win32.h"

namespace host {

namespace {

// The status of a program that Ctrl+C ended, as the system gives it.
constexpr UINT kEndedByControl = 0xC000013A;

// The hold and the event that came during it; the handler runs on a thread
// of its own, so both are changed only under the lock.
CRITICAL_SECTION holdLock;
bool held = false;
bool eventWaiting = false;
// Set while nothing is held: a close waits on it.
HANDLE released = nullptr;
bool installed = false;

BOOL WINAPI onEndingEvent(DWORD event) {
    EnterCriticalSection(&holdLock);
    const bool wait = held;
    if (wait) eventWaiting = true;
    LeaveCriticalSection(&holdLock);
    // Nothing held: the system's own handler ends the program.
    if (!wait) return FALSE;
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // The window closes, or the session ends: the system ends the program
    // when this returns (or after its grace time), so it waits for the
    // release, which ends the program itself.
    WaitForSingleObject(released, INFINITE);
    return FALSE;
}

}  // namespace

void holdEndingSignals() {
    if (!installed) {
        InitializeCriticalSection(&holdLock);
        released = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        SetConsoleCtrlHandler(onEndingEvent, TRUE);
        installed = true;
    }
    EnterCriticalSection(&holdLock);
    held = true;
    ResetEvent(released);
    LeaveCriticalSection(&holdLock);
}

void releaseEndingSignals() {
    if (!installed) return;
    EnterCriticalSection(&holdLock);
    held = false;
    const bool endNow = eventWaiting;
    eventWaiting = false;
    SetEvent(released);
    LeaveCriticalSection(&holdLock);
    if (endNow) ExitProcess(kEndedByControl);
}

void ignoreBrokenPipe() {
    // A write to a closed pipe fails with ERROR_NO_DATA here; nothing ends.
}

void ignoreFileSizeLimit() {}

}  // namespace host
