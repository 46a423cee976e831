// The console on Windows: the console window the program runs in, whatever
// its standard handles are (CONOUT$, CONIN$), as the controlling terminal
// is on POSIX. The console itself tells the cursor and the window's size:
// nothing is asked, no answer awaited, no key read. Text with escape
// sequences goes through the console's VT mode where it has one; an older
// console gets the few sequences the layer writes done with the console
// functions.
#include "host/host.h"
#include "host/win32.h"

#include <string>

namespace host {

namespace {

HANDLE output = INVALID_HANDLE_VALUE;
HANDLE input = INVALID_HANDLE_VALUE;
// The output mode to put back, and whether the layer's is set.
DWORD savedMode = 0;
bool modesTaken = false;
// The console does the escape sequences itself.
bool virtualTerminal = false;
// The window's size as last read, 0 before.
int lastWidth = 0;
int lastHeight = 0;

bool bufferInfo(CONSOLE_SCREEN_BUFFER_INFO& info) { return GetConsoleScreenBufferInfo(output, &info) != 0; }

// ---- the sequences done with console functions ----------------------------

// The colours to go back to (ESC [ m), as found at the start.
WORD normalAttributes = 0x07;
// The scroll region (ESC [ top ; bottom r), window lines from 1; 0 for
// none.
int regionTop = 0;
int regionBottom = 0;

// Hands the bytes to the console as they are; false when not all went.
bool writePlain(std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

// The cursor to a window line and column, from 1.
void placeCursor(int row, int column) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!bufferInfo(info)) return;
    COORD at;
    at.X = static_cast<SHORT>(info.srWindow.Left + column - 1);
    at.Y = static_cast<SHORT>(info.srWindow.Top + row - 1);
    SetConsoleCursorPosition(output, at);
}

// A line feed: at the bottom of the scroll region the region's lines move
// up one and its last is cleared; elsewhere the console's own.
void lineFeed() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (regionBottom == 0 || !bufferInfo(info) || info.dwCursorPosition.Y != info.srWindow.Top + regionBottom - 1) {
        writePlain("\n");
        return;
    }
    SMALL_RECT moved{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + regionTop), info.srWindow.Right,
                     static_cast<SHORT>(info.srWindow.Top + regionBottom - 1)};
    COORD to{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + regionTop - 1)};
    CHAR_INFO blank;
    blank.Char.AsciiChar = ' ';
    blank.Attributes = info.wAttributes;
    ScrollConsoleScreenBufferA(output, &moved, nullptr, to, &blank);
    // LF goes to column 1 too, as the console's own does.
    placeCursor(regionBottom, 1);
}

void clearLine() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!bufferInfo(info)) return;
    const COORD start{info.srWindow.Left, info.dwCursorPosition.Y};
    const DWORD width = static_cast<DWORD>(info.srWindow.Right - info.srWindow.Left + 1);
    DWORD done = 0;
    FillConsoleOutputCharacterA(output, ' ', width, start, &done);
    FillConsoleOutputAttribute(output, info.wAttributes, width, start, &done);
}

// One sequence ESC [ `parameters` `final`.
void doSequence(std::string_view parameters, char final) {
    int numbers[2] = {0, 0};
    int count = 0;
    for (char c : parameters) {
        if (c >= '0' && c <= '9' && count < 2) numbers[count] = numbers[count] * 10 + (c - '0');
        else if (c == ';') ++count;
    }
    switch (final) {
        case 'H': placeCursor(numbers[0] > 0 ? numbers[0] : 1, numbers[1] > 0 ? numbers[1] : 1); break;
        case 'm': SetConsoleTextAttribute(output, normalAttributes); break;
        case 'K': clearLine(); break;
        case 'r':
            regionTop = numbers[0];
            regionBottom = numbers[1];
            placeCursor(1, 1);
            break;
        case 'h':
            if (parameters == "?25") {
                CONSOLE_CURSOR_INFO cursor;
                if (GetConsoleCursorInfo(output, &cursor)) {
                    cursor.bVisible = TRUE;
                    SetConsoleCursorInfo(output, &cursor);
                }
            }
            break;
        default: break;
    }
}

// Writes the bytes, doing each sequence and line feed with the console
// functions and handing the text between them to the console as it is.
void writeByFunctions(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t next = bytes.find_first_of("\x1b\n", at);
        if (next == std::string_view::npos) {
            writePlain(bytes.substr(at));
            return;
        }
        writePlain(bytes.substr(at, next - at));
        if (bytes[next] == '\n') {
            lineFeed();
            at = next + 1;
            continue;
        }
        // ESC [ parameters final, the final a letter.
        std::size_t end = next + 2;
        while (end < bytes.size() && !((bytes[end] >= 'A' && bytes[end] <= 'Z') || (bytes[end] >= 'a' && bytes[end] <= 'z')))
            ++end;
        if (next + 1 >= bytes.size() || bytes[next + 1] != '[' || end >= bytes.size()) return;
        doSequence(bytes.substr(next + 2, end - next - 2), bytes[end]);
        at = end + 1;
    }
}

}  // namespace

bool standardErrorOpen() {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    return error != nullptr && error != INVALID_HANDLE_VALUE;
}

bool openTerminal() {
    if (output != INVALID_HANDLE_VALUE) return true;
    // No console (a detached program, a service, wine without a terminal):
    // the plain stream.
    output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (output == INVALID_HANDLE_VALUE || !bufferInfo(info)) {
        if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
        output = INVALID_HANDLE_VALUE;
        return false;
    }
    normalAttributes = info.wAttributes;
    input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
    return true;
}

void closeTerminal() {
    if (output == INVALID_HANDLE_VALUE) return;
    putTerminalModesBack();
    CloseHandle(output);
    output = INVALID_HANDLE_VALUE;
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    input = INVALID_HANDLE_VALUE;
    regionTop = regionBottom = 0;
    lastWidth = lastHeight = 0;
}

bool terminalOpen() { return output != INVALID_HANDLE_VALUE; }

// A console has no background: the program owns it while it runs.
bool terminalInForeground() { return terminalOpen(); }

void takeTerminalModes() {
    // Typed keys are not shown until someone reads them, and Ctrl+C leaves
    // the input alone: only the output's mode changes, to VT where the
    // console has it. CR and LF keep their own meaning, as on a terminal.
    if (modesTaken || !GetConsoleMode(output, &savedMode)) return;
    virtualTerminal =
        SetConsoleMode(output, savedMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (!virtualTerminal) SetConsoleMode(output, savedMode | ENABLE_PROCESSED_OUTPUT);
    modesTaken = true;
}

bool terminalModesTaken() { return modesTaken; }

void putTerminalModesBack() {
    if (!modesTaken) return;
    modesTaken = false;
    SetConsoleMode(output, savedMode);
}

void useAnswerModes(bool /*answering*/) {}

// A console program is never stopped: nothing to write before a stop.
void keepForAStop(std::string_view /*bytes*/) {}

void writeBeforeStop() {}

bool terminalSize(int& width, int& height) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!bufferInfo(info)) return false;
    width = info.srWindow.Right - info.srWindow.Left + 1;
    height = info.srWindow.Bottom - info.srWindow.Top + 1;
    lastWidth = width;
    lastHeight = height;
    return true;
}

bool takeResized() {
    // The console sends no signal for it: the window's size is compared
    // with the one last read.
    if (output == INVALID_HANDLE_VALUE || lastWidth == 0) return false;
    const int width = lastWidth;
    const int height = lastHeight;
    int nowWidth = 0;
    int nowHeight = 0;
    return terminalSize(nowWidth, nowHeight) && (nowWidth != width || nowHeight != height);
}

bool terminalCursor(int& row, int& column) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!bufferInfo(info)) return false;
    // In window lines and columns from 1; a cursor scrolled out of the
    // window counts at its nearest edge.
    const int top = info.srWindow.Top;
    const int left = info.srWindow.Left;
    row = info.dwCursorPosition.Y - top + 1;
    column = info.dwCursorPosition.X - left + 1;
    const int height = info.srWindow.Bottom - top + 1;
    const int width = info.srWindow.Right - left + 1;
    row = row < 1 ? 1 : row > height ? height : row;
    column = column < 1 ? 1 : column > width ? width : column;
    return true;
}

// The cursor is never asked, so no answer is ever read or put back.
int terminalBytesWaiting() { return 0; }

bool awaitTerminalByte(long long /*ms*/) { return false; }

bool readTerminalByte(char& /*byte*/) { return false; }

bool pushTerminalKey(char /*key*/) { return false; }

void discardTypeAhead() {
    if (input != INVALID_HANDLE_VALUE) FlushConsoleInputBuffer(input);
}

bool backgroundOutputStops() { return false; }

bool writeTerminal(std::string_view bytes) {
    if (output == INVALID_HANDLE_VALUE) return false;
    if (virtualTerminal || !modesTaken) return writePlain(bytes);
    writeByFunctions(bytes);
    return true;
}

}  // namespace host
