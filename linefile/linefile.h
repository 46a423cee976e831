// The line-file and console layer shared by weedout and dedupe: line files
// under small file numbers, console text at the cursor, the start and end
// sequences, the break key and the numbered run-time error report.
//
// No operation here hands a failure back: every failure writes the error
// report and ends the program with exit status 0.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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
    kNoDataLeft = 4,        ///< read from the constant data list past its end
    kBadArgument = 5,       ///< an argument an operation cannot use
    kOverflow = 6,          ///< 16-bit result outside -32768..32767
    kOutOfMemory = 7,       ///< the system has no memory for the operation
    kBadIndex = 9,          ///< table index outside its bounds
    kDivisionByZero = 11,
    kNoTextRoom = 14,       ///< no room for a line's text or a file's block
    kPrinterOutOfPaper = 27,
    kFileError = 51,        ///< any other file or device failure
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

// ---- line files ------------------------------------------------------------

/// The record length both programs open every file with; it has no effect
/// on line files.
inline constexpr int kRecordLength = 128;

/// Opens an existing file for reading under `fileNumber` and reads its first
/// 128-byte block. Fails with 55 when the number is in use, 53 when the file
/// does not exist, else with the number of the system's refusal.
/// `recordLength` has no effect on line files (both programs pass kRecordLength).
void openForInput(int fileNumber, const std::string& name, int recordLength,
                  Where where = Where::current());

/// Creates `name` for writing, emptying an existing file, mode 0666 less the
/// umask. Fails with 55 when the number is in use, else with the number of
/// the system's refusal.
void openForOutput(int fileNumber, const std::string& name, int recordLength,
                   Where where = Where::current());

/// The next line of an input file, without its line end: at most 255 bytes.
/// A CR ends a line and the LFs after it are skipped; the end mark 1Ah ends
/// the input. Fails with 62 when nothing is left before the end.
std::string readLine(int fileNumber, Where where = Where::current());

/// True when nothing is left to read in the input file.
bool atEnd(int fileNumber, Where where = Where::current());

/// Hands the text's bytes to the system in one unbuffered write. Fails with
/// 61 when the system stores none of them (disk full). An empty text writes
/// nothing.
void writeText(int fileNumber, std::string_view text, Where where = Where::current());

/// Writes the line end CR LF in one write, with the rule of `writeText`.
void endLine(int fileNumber, Where where = Where::current());

/// Closes every open file, first opened first; failures are ignored.
void closeAll();

// ---- console ---------------------------------------------------------------

/// Shows the text at the cursor, after `checkBreak`. A text that fits on a
/// screen line but not on the rest of the current one starts on the next.
void printText(std::string_view text);

/// Moves the cursor to column 1 of the next line (no `checkBreak`).
void printLineEnd();

/// Shows `numberText` of the number and one blank, by the rule of `printText`.
void printNumber(std::int16_t number);

/// A blank for zero and positive numbers or "-" for negative ones, then the
/// decimal digits without leading zeros: 42 gives " 42", -7 gives "-7".
std::string numberText(std::int16_t number);

// ---- start, end, errors, break ---------------------------------------------

/// Takes over the console at the cursor and installs the break handler; then
/// runs `checkBreak`. Call first in `main`.
void programStart();

/// Closes every file, puts the terminal and the handlers back as they were,
/// and ends the process with exit status 0.
[[noreturn]] void programEnd();

/// Writes the error report "Error <n>  at pgm-ctr: <line> " on a new console
/// line, then runs `programEnd`.
[[noreturn]] void raiseRunError(std::uint16_t error, Where where = Where::current());

/// Ends the program silently through `programEnd` when the break key (Ctrl+C)
/// was pressed since the last test, discarding the keys typed ahead.
void checkBreak();

// ---- checked arithmetic and tables -----------------------------------------

/// Adds 1 to a 16-bit counter; past 32767 it raises error 6 instead.
void countUp(std::int16_t& counter, Where where = Where::current());

/// `a + b` as a 16-bit result; outside -32768..32767 it raises error 6.
std::int16_t checkedAdd(std::int16_t a, std::int16_t b, Where where = Where::current());

/// Gives `index` when it lies in `low..high`, else raises error 9.
int checkedIndex(int index, int low, int high, Where where = Where::current());

/// A constant data list read from the front, one item at a time.
class DataList {
public:
    DataList(std::initializer_list<std::string_view> items) : items_(items) {}
    /// The next item; past the last one it raises error 4.
    std::string_view next(Where where = Where::current());

private:
    std::vector<std::string_view> items_;
    std::size_t read_ = 0;
};
