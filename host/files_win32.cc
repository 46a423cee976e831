// Files on Windows. Descriptors stay small numbers, as the callers know
// them: each is a slot in a table of handles, 0, 1 and 2 the standard
// handles. Every byte goes through ReadFile and WriteFile as it is; nothing
// here translates line ends. Names are widened from UTF-8, the text
// programArguments gives the command line in.
#include "host/host.h"
#include "host/win32.h"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace host {

namespace {
// A full disk quota; mingw-w64's winerror.h lacks the name.
constexpr DWORD kDiskQuotaExceeded = 1295;
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
}  // namespace

int errorFromSystem(unsigned long error) {
    switch (error) {
        case ERROR_SUCCESS: return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return ENOENT;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_CANNOT_MAKE: return EACCES;
        case ERROR_PRIVILEGE_NOT_HELD: return EPERM;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_NOT_READY:
        case ERROR_DEV_NOT_EXIST: return ENXIO;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case kDiskQuotaExceeded: return kQuotaFull;
        case ERROR_FILE_TOO_LARGE: return EFBIG;
        case ERROR_TOO_MANY_LINKS: return EMLINK;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED: return EOPNOTSUPP;
        case ERROR_INVALID_PARAMETER: return EINVAL;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        // The disk's own failures, and any the callers have no rule for.
        default: return EIO;
    }
}

namespace {

int lastError() { return errorFromSystem(GetLastError()); }

// Every open file, 0 to 2 the standard handles.
struct Slot {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool directory = false;
    HANDLE lock = nullptr;  ///< the mutex of lockWithoutWaiting, while held
    bool letGo = false;     ///< closed before a rename over it (renameFile)
};
constexpr int kSlots = 64;
Slot slots[kSlots];

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(int fd) {
    if (fd < 0 || fd >= kSlots) return INVALID_HANDLE_VALUE;
    if (fd == 0) return GetStdHandle(STD_INPUT_HANDLE);
    if (fd == 1) return GetStdHandle(STD_OUTPUT_HANDLE);
    if (fd == 2) return GetStdHandle(STD_ERROR_HANDLE);
    return slots[fd].handle;
}

// Takes a free slot for the handle; -1 (the handle closed) when all are taken.
int slotFor(HANDLE handle, bool directory) {
    for (int fd = 3; fd < kSlots; ++fd) {
        Slot& slot = slots[fd];
        if (slot.handle != INVALID_HANDLE_VALUE || slot.letGo) continue;
        slot.handle = handle;
        slot.directory = directory;
        return fd;
    }
    CloseHandle(handle);
    return -1;
}

// The Windows names of the devices that every directory seems to hold, any
// extension after them: opening one opens the device.
bool isDeviceName(const std::wstring& name) {
    std::size_t start = name.find_last_of(L"\\/:");
    start = start == std::wstring::npos ? 0 : start + 1;
    std::wstring base = name.substr(start, name.find(L'.', start) - start);
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (wchar_t& c : base) c = static_cast<wchar_t>(towupper(c));
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
        base == L"CONOUT$")
        return true;
    return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

std::int64_t unixSeconds(const FILETIME& time, long& nanoseconds) {
    // FILETIME counts 100 ns from 1601; 11644473600 seconds lie before 1970.
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    nanoseconds = static_cast<long>(ticks % 10'000'000) * 100;
    return static_cast<std::int64_t>(ticks / 10'000'000) - 11'644'473'600LL;
}

// What the handle is; a handle that is no file on a disk (a console, a
// pipe, a device) is no regular file, with no identity.
int identifyHandle(HANDLE handle, FileId& id) {
    id = FileId{};
    id.known = false;
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return lastError();
    // A console or a device (NUL) is one; a pipe is not.
    id.deviceFile = type == FILE_TYPE_CHAR;
    if (type != FILE_TYPE_DISK) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return lastError();
    // The 128-bit id where the volume gives one (ReFS's 64-bit index need
    // not be unique), else the 64-bit index. An id of 0 or of all ones
    // (some network shares) tells no file from another.
    FILE_ID_INFO fileId{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &fileId, sizeof fileId)) {
        id.device = fileId.VolumeSerialNumber;
        std::memcpy(&id.inode, fileId.FileId.Identifier, sizeof id.inode);
        std::memcpy(&id.inodeHigh, fileId.FileId.Identifier + sizeof id.inode, sizeof id.inodeHigh);
    } else {
        id.device = info.dwVolumeSerialNumber;
        id.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
        if (id.inode == kAllOnes) id.inodeHigh = kAllOnes;
    }
    id.known = (id.inode | id.inodeHigh) != 0 && (id.inode & id.inodeHigh) != kAllOnes;
    // Windows has no permission bits: a read-only file is read by all, any
    // other read and written.
    id.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    // A reparse point seen as such (opened without following it) is a link
    // only by its tag: a cloud file's placeholder is no link.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    id.symbolicLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                      GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
                      (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
    id.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !id.symbolicLink;
    id.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    id.links = info.nNumberOfLinks;
    id.modifiedSeconds = unixSeconds(info.ftLastWriteTime, id.modifiedNanoseconds);
    return 0;
}

bool isDirectory(const std::wstring& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::wstring wideName(const char* name) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide.data(), length);
    wide.pop_back();  // the NUL
    return wide;
}

void keepStandardStreams() {
    // Files take slots from 3 on: none can take a standard stream's number.
}

void binaryStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
}

namespace {

// Opens an existing file for reading (and `more`), letting others do what
// `share` allows; gives 0, or the errno value (EISDIR for a directory,
// which is not opened so; EBUSY when another program's open forbids this
// one).
int openHandleToRead(const std::wstring& wide, HANDLE& handle, DWORD share = kShareAll, DWORD more = 0) {
    handle = CreateFileW(wide.c_str(), GENERIC_READ | more, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (handle != INVALID_HANDLE_VALUE) return 0;
    if (GetLastError() == ERROR_SHARING_VIOLATION) return EBUSY;
    const int error = lastError();
    return error == EACCES && isDirectory(wide) ? EISDIR : error;
}

int openRegularHandle(const char* name, int& fd, FileId& id, DWORD share, DWORD more) {
    fd = -1;
    const std::wstring wide = wideName(name);
    if (isDeviceName(wide)) return EISDIR;
    HANDLE handle;
    if (const int error = openHandleToRead(wide, handle, share, more); error != 0) return error;
    if (identifyHandle(handle, id) != 0 || !id.regular) {
        CloseHandle(handle);
        return EISDIR;
    }
    fd = slotFor(handle, false);
    return fd < 0 ? EMFILE : 0;
}

// Another program holds the file in a way that forbids the step: one that
// a scanner, a back-up or a viewer often does only for a moment.
bool heldByAnother(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// Makes `step` (true when it worked) again while another program holds the
// file, for about 2 s; gives 0, EBUSY when the file is still held, or the
// errno value of its failure.
template <typename Step>
int retryWhileHeld(Step step) {
    const ULONGLONG until = GetTickCount64() + 2000;
    for (;;) {
        if (step()) return 0;
        const DWORD error = GetLastError();
        if (!heldByAnother(error)) return errorFromSystem(error);
        if (GetTickCount64() >= until) return EBUSY;
        Sleep(50);
    }
}

}  // namespace

int openRegularForRead(const char* name, int& fd, FileId& id) {
    return openRegularHandle(name, fd, id, kShareAll, 0);
}

int openRegularForReadAlone(const char* name, int& fd, FileId& id) {
    // Others may read it, and rename or delete it (as this program's own
    // steps do through other handles), but not write it. Asking for the
    // right to delete it too refuses the open while another program holds
    // the file without letting it be renamed, and keeps any from taking
    // such a hold during the run.
    constexpr DWORD kShareAlone = FILE_SHARE_READ | FILE_SHARE_DELETE;
    const int error = openRegularHandle(name, fd, id, kShareAlone, DELETE);
    // A file the run may read but not delete: its steps fail later, each
    // with its own line.
    return error == EACCES ? openRegularHandle(name, fd, id, kShareAlone, 0) : error;
}

int takeReadLease(int /*fd*/) { return EOPNOTSUPP; }

bool readLeaseHeld(int /*fd*/) { return false; }

int openForReading(const char* name, int& fd) {
    fd = -1;
    const std::wstring wide = wideName(name);
    if (isDeviceName(wide)) return kDeviceName;
    HANDLE handle;
    if (const int error = openHandleToRead(wide, handle); error != 0) return error;
    fd = slotFor(handle, false);
    return fd < 0 ? EMFILE : 0;
}

int identify(int fd, FileId& id) {
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return EBADF;
    return identifyHandle(handle, id);
}

int lookAt(const char* name, bool followLinks, FileId& id) {
    const std::wstring wide = wideName(name);
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // directories too
    if (!followLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    const int error = identifyHandle(handle, id);
    CloseHandle(handle);
    return error;
}

int openDirectory(const char* name, int& fd) {
    fd = -1;
    HANDLE handle = CreateFileW(wideName(name).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    fd = slotFor(handle, true);
    return fd < 0 ? EMFILE : 0;
}

int lockWithoutWaiting(int fd) {
    // A mutex named after the file's volume and index, for every session of
    // the machine: it goes when the program ends, however it ends, and
    // leaves no file behind.
    if (fd < 3 || fd >= kSlots || slots[fd].handle == INVALID_HANDLE_VALUE) return EBADF;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(slots[fd].handle, &info)) return lastError();
    wchar_t name[64];
    std::swprintf(name, sizeof name / sizeof name[0], L"Global\\opernam-lock-%08lx-%08lx%08lx",
                  info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    const DWORD error = GetLastError();
    if (mutex == nullptr) return error == ERROR_ACCESS_DENIED ? EWOULDBLOCK : errorFromSystem(error);
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return EWOULDBLOCK;
    }
    slots[fd].lock = mutex;
    return 0;
}

int openToWrite(const char* name, Create create, unsigned /*mode*/, bool /*withoutWaiting*/, int& fd) {
    // Opening a pipe or a device never waits here. A new file takes its
    // protection from the directory; the access to change it is asked for
    // at its creation, where its maker has it, and only for a file that is
    // to get an access list: some folders refuse it. A symbolic link or
    // junction is opened as itself, only to be refused; any other reparse
    // point (a cloud file's placeholder) is opened again as the file it
    // stands for.
    fd = -1;
    DWORD access = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
    DWORD disposition = OPEN_EXISTING;
    if (create == Create::kIfMissing) disposition = OPEN_ALWAYS;
    if (create == Create::kOnlyNew) disposition = CREATE_NEW;
    if (create == Create::kOnlyNewForAcl) {
        disposition = CREATE_NEW;
        access |= READ_CONTROL | WRITE_DAC;
    }
    const std::wstring wide = wideName(name);
    HANDLE handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        FileId id;
        const bool link = identifyHandle(handle, id) != 0 || id.symbolicLink;
        CloseHandle(handle);
        if (link) return ELOOP;
        handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return lastError();
    }
    fd = slotFor(handle, false);
    return fd < 0 ? EMFILE : 0;
}

int allowWaiting(int /*fd*/) { return 0; }

int giveOwners(int /*fd*/, unsigned /*owner*/, unsigned /*group*/) {
    // Owners here are no numbers: the new file is its maker's.
    return 0;
}

namespace {

// Sets or clears the file's read-only attribute, the one permission bit
// Windows keeps; gives 0 or the errno value.
int setReadOnly(HANDLE handle, bool readOnly) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return lastError();
    DWORD attributes = info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY;
    if (readOnly) attributes |= FILE_ATTRIBUTE_READONLY;
    if (attributes == info.dwFileAttributes) return 0;
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) ? 0 : lastError();
}

bool isReadOnly(const std::wstring& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

int giveMode(int fd, unsigned mode) {
    // A file no one may write is a read-only one; the other bits mean
    // nothing here.
    return setReadOnly(handleOf(fd), (mode & 0222) == 0);
}

namespace {

// True when the handle's volume keeps access lists (NTFS, not FAT).
bool volumeKeepsAcls(HANDLE handle) {
    DWORD flags = 0;
    return GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_PERSISTENT_ACLS) != 0;
}

}  // namespace

long readAccessAcl(int fd, unsigned char* into, std::size_t room) {
    // The file's security descriptor with its access list (DACL), in the
    // self-contained form the system hands out.
    const HANDLE handle = handleOf(fd);
    if (!volumeKeepsAcls(handle)) return 0;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                        nullptr, &descriptor);
    if (error == ERROR_NOT_SUPPORTED) return 0;
    if (error != ERROR_SUCCESS) return -1;
    const DWORD size = GetSecurityDescriptorLength(descriptor);
    long result = -1;
    if (size <= room) {
        std::memcpy(into, descriptor, size);
        result = static_cast<long>(size);
    }
    LocalFree(descriptor);
    return result;
}

int writeAccessAcl(int fd, const unsigned char* bytes, std::size_t size) {
    if (size == 0) return 0;
    auto descriptor = const_cast<unsigned char*>(bytes);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) ||
        !GetSecurityDescriptorControl(descriptor, &control, &revision))
        return EINVAL;
    // Without an access list the file keeps the one it was made with.
    if (!present) return 0;
    // A list that takes nothing from the directory stays so; entries
    // inherited by the old file the new one inherits from the same directory.
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
    what |= (control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                               : UNPROTECTED_DACL_SECURITY_INFORMATION;
    const DWORD error = SetSecurityInfo(handleOf(fd), SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    // Under wine a file system without extended attributes (FAT), where
    // wine keeps the lists, fails so: it holds none, as FAT on Windows.
    if (error == ERROR_GEN_FAILURE) return EOPNOTSUPP;
    return errorFromSystem(error);
}

int removeAccessAcl(int /*fd*/) {
    // A new file's access list is what its folder hands down, the file's
    // whole protection here: there is no mode to fall back on.
    return 0;
}

bool isTerminal(int fd) {
    DWORD mode = 0;
    return GetConsoleMode(handleOf(fd), &mode) != 0;
}

int emptyFile(int fd) {
    const HANDLE handle = handleOf(fd);
    if (GetFileType(handle) != FILE_TYPE_DISK) return 0;
    // A file that is empty already is left alone (under wine on FAT an
    // empty file cut to nothing takes a NUL byte before the next write).
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) return lastError();
    if (size.QuadPart == 0) return 0;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) return lastError();
    return 0;
}

int syncFile(int fd) {
    // A directory's entries, a console, a pipe or a device have nothing to
    // sync here (a pipe's flush would wait for its reader).
    if (fd >= 0 && fd < kSlots && slots[fd].directory) return 0;
    const HANDLE handle = handleOf(fd);
    if (GetFileType(handle) != FILE_TYPE_DISK) return 0;
    if (FlushFileBuffers(handle)) return 0;
    const int error = lastError();
    return error == EOPNOTSUPP ? 0 : error;
}

int measureFile(int fd, std::uint64_t& size) {
    const HANDLE handle = handleOf(fd);
    LARGE_INTEGER end{};
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle, start, &end, FILE_END) || !SetFilePointerEx(handle, start, nullptr, FILE_BEGIN))
        return lastError();
    size = static_cast<std::uint64_t>(end.QuadPart);
    return 0;
}

int readSome(int fd, char* data, std::size_t count, std::size_t& got) {
    got = 0;
    constexpr std::size_t kLargestRead = 1 << 30;
    DWORD n = 0;
    if (ReadFile(handleOf(fd), data, static_cast<DWORD>(count < kLargestRead ? count : kLargestRead), &n, nullptr)) {
        got = n;
        return 0;
    }
    const DWORD error = GetLastError();
    // A pipe whose writer is gone has come to its end.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return errorFromSystem(error);
}

int writeAll(int fd, const char* data, std::size_t count, std::size_t& written) {
    written = 0;
    const HANDLE handle = handleOf(fd);
    // A console takes at most some tens of kilobytes at once.
    constexpr std::size_t kLargestWrite = 32 * 1024;
    while (written < count) {
        const std::size_t take = count - written < kLargestWrite ? count - written : kLargestWrite;
        DWORD n = 0;
        if (!WriteFile(handle, data + written, static_cast<DWORD>(take), &n, nullptr)) return lastError();
        if (n == 0) return 0;
        written += n;
    }
    return 0;
}

int closeFile(int fd) {
    if (fd >= 0 && fd <= 2) {
        const HANDLE handle = handleOf(fd);
        SetStdHandle(fd == 0 ? STD_INPUT_HANDLE : fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, nullptr);
        return CloseHandle(handle) ? 0 : lastError();
    }
    if (fd < 0 || fd >= kSlots) return EBADF;
    Slot& slot = slots[fd];
    if (slot.letGo) {
        slot = Slot{};
        return 0;
    }
    if (slot.handle == INVALID_HANDLE_VALUE) return EBADF;
    if (slot.lock != nullptr) CloseHandle(slot.lock);
    const bool closed = CloseHandle(slot.handle) != 0;
    const int error = closed ? 0 : lastError();
    slot = Slot{};
    return error;
}

int deleteFile(const char* name) {
    const std::wstring wide = wideName(name);
    const int error = retryWhileHeld([&] { return DeleteFileW(wide.c_str()) != 0; });
    if (error == 0) return 0;
    // A directory is refused as on Linux.
    if (error == EACCES && isDirectory(wide)) return EISDIR;
    if (error != EACCES || !isReadOnly(wide)) return error;
    // A read-only file goes as on Linux, where only the folder's permission
    // counts; another name of the same file stays read-only.
    HANDLE handle = CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    BY_HANDLE_FILE_INFORMATION info;
    FILE_DISPOSITION_INFO disposition{TRUE};
    int result = GetFileInformationByHandle(handle, &info) ? setReadOnly(handle, false) : lastError();
    if (result == 0 && !SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
        result = lastError();
    if (result != 0 || info.nNumberOfLinks > 1) setReadOnly(handle, true);
    CloseHandle(handle);
    return result;
}

int linkFile(const char* from, const char* to) {
    const std::wstring wideFrom = wideName(from);
    const std::wstring wideTo = wideName(to);
    DWORD error = ERROR_SUCCESS;
    const int result = retryWhileHeld([&] {
        const bool linked = CreateHardLinkW(wideTo.c_str(), wideFrom.c_str(), nullptr) != 0;
        error = linked ? ERROR_SUCCESS : GetLastError();
        return linked;
    });
    // A volume without hard links says so (FAT: ERROR_INVALID_FUNCTION), or
    // refuses the link as a denied access (a FAT volume under wine, a file
    // the run may not change): EPERM, as the link is refused on Linux.
    return error == ERROR_ACCESS_DENIED ? EPERM : result;
}

int linkOpenFile(int /*fd*/, const char* /*to*/) { return EOPNOTSUPP; }

bool canExchangeNames() { return false; }

int exchangeNames(const char* /*a*/, const char* /*b*/) { return EOPNOTSUPP; }

int renameNoReplace(const char* from, const char* to) {
    const std::wstring wideFrom = wideName(from);
    const std::wstring wideTo = wideName(to);
    const int error = retryWhileHeld([&] { return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_WRITE_THROUGH) != 0; });
    return error;
}

namespace {

// The path the system gives for the open file, or "" when it gives none.
std::wstring pathOf(HANDLE handle) {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleW(handle, path, sizeof path / sizeof path[0], FILE_NAME_NORMALIZED);
    return length > 0 && length < sizeof path / sizeof path[0] ? std::wstring(path, length) : std::wstring();
}

// The path of the file that has the name, or "" when it has none.
std::wstring pathOf(const std::wstring& name) {
    HANDLE handle = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    std::wstring path = pathOf(handle);
    CloseHandle(handle);
    return path;
}

// True when the open file is the one `target` was found under `targetPath`:
// by its id, or, on a volume whose ids tell nothing, by its path.
bool isOpenAs(HANDLE handle, const FileId& target, const std::wstring& targetPath) {
    FileId id;
    if (identifyHandle(handle, id) != 0 || !id.regular) return false;
    if (id.known && target.known) return sameFile(id, target);
    return !targetPath.empty() && CompareStringOrdinal(pathOf(handle).c_str(), -1, targetPath.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

int renameFile(const char* from, const char* to) {
    // Windows replaces no file that is open: a file of this program's that
    // has the name `to` is let go first (it is read no more when replaced).
    FileId target;
    if (lookAt(to, true, target) == 0 && target.regular) {
        const std::wstring targetPath = target.known ? std::wstring() : pathOf(wideName(to));
        for (int fd = 3; fd < kSlots; ++fd) {
            Slot& slot = slots[fd];
            if (slot.handle == INVALID_HANDLE_VALUE || slot.directory) continue;
            if (!isOpenAs(slot.handle, target, targetPath)) continue;
            CloseHandle(slot.handle);
            slot.handle = INVALID_HANDLE_VALUE;
            slot.letGo = true;
        }
    }
    // One call. Windows promises no more than that: the write-through flag
    // is for a move that becomes a copy and a delete.
    const std::wstring wideFrom = wideName(from);
    const std::wstring wideTo = wideName(to);
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    const int error = retryWhileHeld([&] { return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), flags) != 0; });
    if (error != EACCES || !isReadOnly(wideTo)) return error;
    // A read-only file is replaced as on Linux; its other names, if any,
    // lose the attribute.
    HANDLE handle = CreateFileW(wideTo.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return error;
    const bool cleared = setReadOnly(handle, false) == 0;
    CloseHandle(handle);
    if (cleared && MoveFileExW(wideFrom.c_str(), wideTo.c_str(), flags)) return 0;
    const int again = lastError();
    if (cleared) SetFileAttributesW(wideTo.c_str(), GetFileAttributesW(wideTo.c_str()) | FILE_ATTRIBUTE_READONLY);
    return again;
}

}  // namespace host
