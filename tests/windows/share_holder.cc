// Test-only: another program holding a file open, as a logger, a viewer, a
// back-up or a virus scanner does, built into the test-only Windows tree.
//
// Usage: share_holder FILE ACCESS SHARE READY [MS]
//   ACCESS  "r" (GENERIC_READ), "w" (GENERIC_WRITE) or "rw"
//   SHARE   the others allowed: any of "r", "w", "d" (read, write,
//           delete), or "-" for none
//   READY   a file made once FILE is open (or, with the exit code 2, the
//           open failed); the program then holds FILE while READY stands,
//           at most MS milliseconds when given, and closes it
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::wstring wide(const char* text) {
    wchar_t buffer[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, MAX_PATH) == 0) return {};
    return buffer;
}

bool exists(const std::wstring& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return 3;
    DWORD access = 0;
    if (std::strchr(argv[2], 'r') != nullptr) access |= GENERIC_READ;
    if (std::strchr(argv[2], 'w') != nullptr) access |= GENERIC_WRITE;
    DWORD share = 0;
    if (std::strchr(argv[3], 'r') != nullptr) share |= FILE_SHARE_READ;
    if (std::strchr(argv[3], 'w') != nullptr) share |= FILE_SHARE_WRITE;
    if (std::strchr(argv[3], 'd') != nullptr) share |= FILE_SHARE_DELETE;
    const std::wstring ready = wide(argv[4]);
    const ULONGLONG until = argc > 5 ? GetTickCount64() + std::strtoul(argv[5], nullptr, 10) : ~0ULL;

    HANDLE file = CreateFileW(wide(argv[1]).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    HANDLE made = CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
    if (file == INVALID_HANDLE_VALUE) return 2;
    while (exists(ready) && GetTickCount64() < until) Sleep(10);
    CloseHandle(file);
    return 0;
}
