// The numbered run-time error report: every failure of the layer ends the
// program through it.
#pragma once

#include <cstdint>

/// Where in the program a failing call stands: the source line of the call.
/// Every operation that can fail takes it as a defaulted last argument, so
/// the report names the caller's line, not the layer's.
struct Where {
    /// The line of the call whose default argument this is.
    static constexpr Where current(unsigned line = __builtin_LINE()) { return Where{line}; }
    constexpr unsigned line() const { return line_; }
    unsigned line_;
};

/// The run-time error numbers the two programs can raise.
enum RunErrorNumber : std::uint16_t {
    kNoDataLeft = 4,   ///< read from the constant data list past its end
    kBadArgument = 5,  ///< an argument an operation cannot use
    kOverflow = 6,     ///< 16-bit result outside -32768..32767
    kOutOfMemory = 7,  ///< the system has no memory for the operation
    kBadIndex = 9,     ///< table index outside its bounds
    kDivisionByZero = 11,
    kNoTextRoom = 14,  ///< no room for a line's text or a file's block
    kPrinterOutOfPaper = 27,
    kFileError = 51,  ///< any other file or device failure
    kFileNotOpen = 52,
    kFileNotFound = 53,
    kBadFileMode = 54,
    kFileAlreadyOpen = 55,
    kUnknownUnit = 57,
    kDiskFull = 61,
    kInputPastEnd = 62,
    kEmptyFileName = 64,
    kTooManyFiles = 67,
    kWriteProtected = 70,
    kDriveNotReady = 71,
    kDeviceIoError = 72,
    kNotSameDevice = 74,
    kAccessDenied = 75,
    kPathNotFound = 76,
};

/// Writes the error report "Error <n>  at pgm-ctr: <line> " on a new console
/// line, then ends the program through the end set by `setRunErrorEnd`
/// (`programStart` sets `programEnd`), or with exit status 0 without one.
[[noreturn]] void raiseRunError(std::uint16_t error, Where where = Where::current());

/// Sets what ends the program after an error report.
void setRunErrorEnd(void (*end)());
