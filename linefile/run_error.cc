// The error numbers of system failures and the numbered error report.
#include "linefile/run_error.h"

#include "host/host.h"
#include "linefile/internal.h"

#include <cerrno>
#include <cstdlib>

namespace {

void (*runErrorEnd)() = nullptr;

}  // namespace

std::uint16_t runErrorForSystem(int systemError) {
    switch (systemError) {
        case ENOENT: return kFileNotFound;
        case ENOTDIR: return kPathNotFound;
        case EMFILE:
        case ENFILE: return kTooManyFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ELOOP:   // a symbolic link where a file is written
        case EAGAIN:  // a device that would hold a write
        case ETXTBSY: return kAccessDenied;
        case EXDEV: return kNotSameDevice;
        case ENOMEM: return kOutOfMemory;
        case EROFS: return kWriteProtected;
        case ENXIO:
        case ENODEV: return kDriveNotReady;
        case EIO: return kDeviceIoError;
        case ENOSPC:
        case host::kQuotaFull:
        case EFBIG: return kDiskFull;
        default: return kFileError;
    }
}

std::string errorReportText(std::uint16_t error, std::uint32_t location) {
    // Both numbers in the number form: a blank for the sign, the digits, a blank.
    return "Error " + std::to_string(error) + "  at pgm-ctr: " + std::to_string(location) + ' ';
}

void raiseRunError(std::uint16_t error, Where where) {
    consoleReport(errorReportText(error, where.line()));
    if (runErrorEnd != nullptr) runErrorEnd();
    std::exit(0);
}

void setRunErrorEnd(void (*end)()) { runErrorEnd = end; }
