// callord's contact with the host: the clock, files and the two streams.
#pragma once

#include "callord/callord.h"

#include <cstdio>
#include <string_view>

/// Makes a write to a closed pipe fail instead of ending the program, so
/// that a reader that stops early (callord | head) cannot cut the run off
/// between the rename and the new record file.
void ignoreBrokenPipe();

/// The calendar year of the machine's local date.
int currentYear();

/// Opens a regular file for reading its bytes as they are; nullptr when it
/// cannot be opened or is not a regular file (a directory, a device).
std::FILE* openRecordFile(const char* name);

/// What one read of a whole record gave.
enum class ReadResult { kRecord, kEnd, kError };

/// Reads the next 196 bytes into `record`: kRecord, kEnd when fewer than
/// 196 bytes were left (a partial record is not used), kError when the
/// read failed.
ReadResult readRecord(std::FILE* file, OperatorRecord& record);

/// Creates (or empties) a file for writing, fully buffered; a write failure
/// shows at the write that fills the buffer or at the flush. nullptr on
/// failure.
std::FILE* createFile(const char* name);

/// Deletes a file (not a directory); a failure is ignored.
void deleteFile(const char* name);

/// Writes all of `bytes`; false when the write failed or fell short.
bool writeBytes(std::FILE* file, std::string_view bytes);

/// Hands the file's buffered bytes to the system; false when that failed.
bool flushBytes(std::FILE* file);

/// Writes `text` to standard output or standard error as DOS text and
/// flushes it, so a progress line ending in a lone CR shows at once.
void say(std::FILE* stream, std::string_view text);
