// Test-only fault injection for the Windows programs, linked into a build of
// their own (fault_layer.cmake), never into the shipped ones. The linker
// points the programs' imports of the Win32 file calls (__imp_Name, as
// mingw-w64 declares them dllimport) at the functions here, which count the
// calls on data files and make the Nth one of a chosen kind fail with a
// chosen error, end the process there, or wait there.
//
// Only data files count: names without a folder ("OPERNAM.DAT", "."), and
// the handles opened on them. The console and the standard handles are
// never touched.
//
// Controlled by the environment, as the Linux library is:
//   FAULT_OP     kind to count: open read write truncate sync rename link
//                delete close lock, or "any" (unset: count nothing)
//   FAULT_N      the 1-based number of the operation of that kind to hit
//   FAULT_ERROR  the Win32 error the hit operation fails with (default
//                ERROR_IO_DEVICE); with a write, ERROR_DISK_FULL stores the
//                first half of its bytes and fails every later data write
//   FAULT_END    "1": TerminateProcess before the hit operation instead,
//                with exit code 137
//   FAULT_PAUSE  a file name: before the hit operation the process makes
//                that file and waits until it is gone, then goes on; a
//                console event (Ctrl+C) meanwhile makes FAULT_PAUSE.event
//                before the program's own handlers see it
//   FAULT_NO_LINK "1": every hard link fails as on a FAT volume
//   FAULT_FILE_ID "zero": every file's index is 0 and no 128-bit id is
//                given, as on some network shares; "same-index": every
//                file has the same 64-bit index, told apart only by its
//                128-bit id, as ReFS may
//   FAULT_DENY_DAC a data file's name: an open of it that asks for the
//                access to read or change its access list is refused, as
//                by a folder that grants neither
//   FAULT_LOG    a file name: one line "<kind> <file> <bytes>" appended for
//                every data-file operation, hit or not, in the order of the
//                calls (<bytes>: the count asked to read or write, else 0)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

extern "C" {
// The system's own entry points, which the imports pointed at.
extern decltype(&CreateFileW) __real___imp_CreateFileW;
extern decltype(&ReadFile) __real___imp_ReadFile;
extern decltype(&WriteFile) __real___imp_WriteFile;
extern decltype(&FlushFileBuffers) __real___imp_FlushFileBuffers;
extern decltype(&SetEndOfFile) __real___imp_SetEndOfFile;
extern decltype(&MoveFileExW) __real___imp_MoveFileExW;
extern decltype(&ReplaceFileW) __real___imp_ReplaceFileW;
extern decltype(&CreateHardLinkW) __real___imp_CreateHardLinkW;
extern decltype(&DeleteFileW) __real___imp_DeleteFileW;
extern decltype(&CloseHandle) __real___imp_CloseHandle;
extern decltype(&CreateMutexW) __real___imp_CreateMutexW;
extern decltype(&GetFileInformationByHandle) __real___imp_GetFileInformationByHandle;
extern decltype(&GetFileInformationByHandleEx) __real___imp_GetFileInformationByHandleEx;
}

namespace {

constexpr UINT kEndedStatus = 137;
constexpr int kNameMax = 64;
constexpr int kHandles = 64;

// The data files open under each handle.
struct Open {
    HANDLE handle = nullptr;
    char name[kNameMax] = "";
};
Open gOpen[kHandles];

bool gRead = false;
const char* gOp = nullptr;
long gHitAt = 0;
long gSeen = 0;
bool gDiskFull = false;

const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

bool flag(const char* name) {
    const char* value = variable(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void readSettings() {
    if (gRead) return;
    gRead = true;
    gOp = variable("FAULT_OP");
    const char* n = variable("FAULT_N");
    gHitAt = n != nullptr ? std::atol(n) : 0;
}

DWORD faultError() {
    const char* e = variable("FAULT_ERROR");
    return e != nullptr ? static_cast<DWORD>(std::atol(e)) : ERROR_IO_DEVICE;
}

// A data name as narrow text, or "" for a name in some folder.
void dataName(LPCWSTR wide, char (&name)[kNameMax]) {
    name[0] = '\0';
    if (wide == nullptr || *wide == L'\0' || std::wcschr(wide, L'/') != nullptr ||
        std::wcschr(wide, L'\\') != nullptr || std::wcschr(wide, L':') != nullptr)
        return;
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, name, kNameMax, nullptr, nullptr) == 0) name[0] = '\0';
}

Open* openOf(HANDLE handle) {
    for (Open& o : gOpen)
        if (o.handle == handle && handle != nullptr && handle != INVALID_HANDLE_VALUE) return &o;
    return nullptr;
}

void appendLog(const char* kind, const char* name, unsigned long bytes) {
    const char* log = variable("FAULT_LOG");
    if (log == nullptr) return;
    char line[160];
    const int len = std::snprintf(line, sizeof line, "%s %s %lu\n", kind, name, bytes);
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, log, -1, wide, MAX_PATH) == 0) return;
    HANDLE file = __real___imp_CreateFileW(wide, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD n = 0;
    __real___imp_WriteFile(file, line, static_cast<DWORD>(len), &n, nullptr);
    __real___imp_CloseHandle(file);
}

// Makes the file of that name, empty.
bool makeFile(const wchar_t* name) {
    HANDLE file = __real___imp_CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    __real___imp_CloseHandle(file);
    return true;
}

wchar_t gEventFile[MAX_PATH];

// The first of the console's handlers to see an event during a pause: it
// makes the file FAULT_PAUSE.event and hands the event on to the program's.
BOOL WINAPI noteEvent(DWORD) {
    makeFile(gEventFile);
    return FALSE;
}

// Waits while the file FAULT_PAUSE, made here, stands.
void pause() {
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, variable("FAULT_PAUSE"), -1, wide, MAX_PATH) == 0) return;
    std::swprintf(gEventFile, MAX_PATH, L"%ls.event", wide);
    SetConsoleCtrlHandler(noteEvent, TRUE);
    if (!makeFile(wide)) return;
    while (GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES) Sleep(10);
    SetConsoleCtrlHandler(noteEvent, FALSE);
}

// Counts one data-file operation; true when it is the one to fail. With
// FAULT_END the process ends here instead, before the operation.
bool hit(const char* kind, const char* name, unsigned long bytes = 0) {
    if (*name == '\0') return false;
    readSettings();
    const DWORD saved = GetLastError();
    appendLog(kind, name, bytes);
    SetLastError(saved);
    if (gOp == nullptr || (std::strcmp(gOp, "any") != 0 && std::strcmp(gOp, kind) != 0)) return false;
    if (++gSeen != gHitAt) return false;
    if (flag("FAULT_END")) TerminateProcess(GetCurrentProcess(), kEndedStatus);
    if (variable("FAULT_PAUSE") != nullptr) {
        pause();
        SetLastError(saved);
        return false;
    }
    return true;
}

bool handleHit(const char* kind, HANDLE handle, unsigned long bytes = 0) {
    const Open* o = openOf(handle);
    return o != nullptr && hit(kind, o->name, bytes);
}

bool nameHit(const char* kind, LPCWSTR wide) {
    char name[kNameMax];
    dataName(wide, name);
    return hit(kind, name);
}

// For a hit operation: the error it fails with.
BOOL failed() {
    SetLastError(faultError());
    return FALSE;
}

HANDLE WINAPI createFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                         DWORD flags, HANDLE model) {
    char data[kNameMax];
    dataName(name, data);
    if (hit("open", data)) {
        SetLastError(faultError());
        return INVALID_HANDLE_VALUE;
    }
    const char* denied = variable("FAULT_DENY_DAC");
    if (denied != nullptr && std::strcmp(denied, data) == 0 && (access & (READ_CONTROL | WRITE_DAC)) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = __real___imp_CreateFileW(name, access, share, security, disposition, flags, model);
    if (handle != INVALID_HANDLE_VALUE && data[0] != '\0') {
        for (Open& o : gOpen) {
            if (o.handle != nullptr) continue;
            o.handle = handle;
            std::memcpy(o.name, data, sizeof o.name);
            break;
        }
    }
    return handle;
}

BOOL WINAPI readFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
    if (handleHit("read", handle, count)) {
        if (done != nullptr) *done = 0;
        return failed();
    }
    return __real___imp_ReadFile(handle, buffer, count, done, overlapped);
}

BOOL WINAPI writeFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
    const bool data = openOf(handle) != nullptr;
    if (data && gDiskFull) {
        if (done != nullptr) *done = 0;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    if (handleHit("write", handle, count)) {
        if (done != nullptr) *done = 0;
        if (faultError() != ERROR_DISK_FULL) return failed();
        // The disk fills up in this write: half of it is stored.
        gDiskFull = true;
        DWORD stored = 0;
        __real___imp_WriteFile(handle, buffer, count / 2, &stored, overlapped);
        if (done != nullptr) *done = stored;
        if (stored > 0) return TRUE;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return __real___imp_WriteFile(handle, buffer, count, done, overlapped);
}

BOOL WINAPI flushFileBuffers(HANDLE handle) {
    if (handleHit("sync", handle)) return failed();
    return __real___imp_FlushFileBuffers(handle);
}

BOOL WINAPI setEndOfFile(HANDLE handle) {
    if (handleHit("truncate", handle)) return failed();
    return __real___imp_SetEndOfFile(handle);
}

BOOL WINAPI moveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (nameHit("rename", from)) return failed();
    return __real___imp_MoveFileExW(from, to, flags);
}

BOOL WINAPI replaceFile(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                        LPVOID reserved) {
    if (nameHit("rename", replacement)) return failed();
    return __real___imp_ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
}

BOOL WINAPI createHardLink(LPCWSTR link, LPCWSTR existing, LPSECURITY_ATTRIBUTES security) {
    if (nameHit("link", existing)) return failed();
    if (flag("FAULT_NO_LINK")) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    return __real___imp_CreateHardLinkW(link, existing, security);
}

BOOL WINAPI deleteFile(LPCWSTR name) {
    if (nameHit("delete", name)) return failed();
    return __real___imp_DeleteFileW(name);
}

BOOL WINAPI closeHandle(HANDLE handle) {
    Open* o = openOf(handle);
    if (o == nullptr) return __real___imp_CloseHandle(handle);
    char name[kNameMax];
    std::memcpy(name, o->name, sizeof name);
    o->handle = nullptr;
    const BOOL closed = __real___imp_CloseHandle(handle);
    // The handle is gone either way, as a failed close on Windows leaves it.
    if (hit("close", name)) return failed();
    return closed;
}

// The one-run-at-a-time lock, a named mutex: counted as the lock of ".".
HANDLE WINAPI createMutex(LPSECURITY_ATTRIBUTES security, BOOL owned, LPCWSTR name) {
    if (hit("lock", ".")) {
        SetLastError(faultError());
        return nullptr;
    }
    return __real___imp_CreateMutexW(security, owned, name);
}

// File ids as FAULT_FILE_ID gives them.
BOOL WINAPI getFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) {
    if (!__real___imp_GetFileInformationByHandle(handle, info)) return FALSE;
    const char* ids = variable("FAULT_FILE_ID");
    if (ids != nullptr && std::strcmp(ids, "zero") == 0) info->nFileIndexHigh = info->nFileIndexLow = 0;
    if (ids != nullptr && std::strcmp(ids, "same-index") == 0) {
        info->nFileIndexHigh = 0;
        info->nFileIndexLow = 1;
    }
    return TRUE;
}

BOOL WINAPI getFileInformationByHandleEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
    const char* ids = variable("FAULT_FILE_ID");
    if (kind == FileIdInfo && ids != nullptr && std::strcmp(ids, "zero") == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return __real___imp_GetFileInformationByHandleEx(handle, kind, info, size);
}

}  // namespace

extern "C" {
decltype(&CreateFileW) __wrap___imp_CreateFileW = createFile;
decltype(&ReadFile) __wrap___imp_ReadFile = readFile;
decltype(&WriteFile) __wrap___imp_WriteFile = writeFile;
decltype(&FlushFileBuffers) __wrap___imp_FlushFileBuffers = flushFileBuffers;
decltype(&SetEndOfFile) __wrap___imp_SetEndOfFile = setEndOfFile;
decltype(&MoveFileExW) __wrap___imp_MoveFileExW = moveFileEx;
decltype(&ReplaceFileW) __wrap___imp_ReplaceFileW = replaceFile;
decltype(&CreateHardLinkW) __wrap___imp_CreateHardLinkW = createHardLink;
decltype(&DeleteFileW) __wrap___imp_DeleteFileW = deleteFile;
decltype(&CloseHandle) __wrap___imp_CloseHandle = closeHandle;
decltype(&CreateMutexW) __wrap___imp_CreateMutexW = createMutex;
decltype(&GetFileInformationByHandle) __wrap___imp_GetFileInformationByHandle = getFileInformationByHandle;
decltype(&GetFileInformationByHandleEx) __wrap___imp_GetFileInformationByHandleEx = getFileInformationByHandleEx;
}
