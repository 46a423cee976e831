// The system calls shared by callord and the line-file layer: what each
// does, and what it gives on failure. The callers decide what a failure
// means; nothing here writes a message.
#pragma once

#include <sys/stat.h>

#include <cstddef>

namespace host {

// ---- files ------------------------------------------------------------------

/// Opens `name` as open(2) does, again after an interrupted open; gives the
/// descriptor, or -1 with errno set.
int openRetrying(const char* name, int flags, unsigned mode = 0);

/// Opens an existing regular file for reading without waiting on a FIFO or
/// a device, and notes in `info` what it is; gives 0, open's error code, or
/// EISDIR (with `fd` -1) for anything that is not a regular file.
int openRegularForRead(const char* name, int& fd, struct stat& info);

/// Writes all `count` bytes, on after interrupted or partial writes; gives 0,
/// or the system's error code. `written` tells how many were stored: short
/// with 0 given when the system stores nothing.
int writeAll(int fd, const char* data, std::size_t count, std::size_t& written);

// ---- clock --------------------------------------------------------------------

/// A day of the local calendar.
struct LocalDate {
    int year = 1900;  ///< the full year (2026)
    int month = 1;    ///< 1 to 12
    int day = 1;      ///< 1 to 31
};

/// Today's local date; false, with `date` left as it was, when the system
/// cannot tell it.
bool localToday(LocalDate& date);

/// Milliseconds of a clock that only goes forward, for timing waits.
long long monotonicMilliseconds();

// ---- signals ------------------------------------------------------------------

/// Makes a write to a closed pipe fail with EPIPE instead of ending the
/// program, for the rest of the run.
void ignoreBrokenPipe();

}  // namespace host
