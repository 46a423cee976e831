// What the benchmark's generator and its runner agree on: the input files,
// their sizes and the fixed date at which weedout is run.
#pragma once

#include "callord/callord.h"

#include <cstddef>

namespace bench {

/// The three input files, as the programs name them.
inline constexpr const char* kStdFile = "NEWOPER.STD";
inline constexpr const char* kAscFile = "OPERNAM.ASC";
inline constexpr const char* kDatFile = "OPERNAM.DAT";
/// The text export of the records of kDatFile, one line per record, date first.
inline constexpr const char* kDatTextFile = "OPERNAM.TXT";

/// The most lines dedupe reads without overflowing its read count.
inline constexpr int kStdLines = 32767;
/// Lines of kStdFile that repeat the first 15 bytes of the line before: a fifth.
inline constexpr int kStdRepeats = kStdLines / 5;
/// The most lines weedout counts after the header line.
inline constexpr int kAscLines = 32767;
/// The most records callord keeps.
inline constexpr int kMostKept = 16383;
/// Records with implausible call signs after the last kept one: callord
/// reads on to the end and lists them, since one more to keep would halt it.
inline constexpr int kDatPastLimit = 417;
/// Records with implausible call signs, spread among the ones callord reads.
inline constexpr int kDatBadCalls = 400;
/// Bytes in one record of kDatFile, as callord reads them.
using ::kRecordSize;

/// The local time weedout runs at, for libfaketime: cut-off March 1995.
inline constexpr const char* kRunDate = "1995-06-15 12:00:00";
/// The cut-off key, month name and year text that date gives.
inline constexpr const char* kCutoffKey = "9503";
inline constexpr const char* kCutoffMonthName = "Mar";
inline constexpr const char* kCutoffYearText = "95";

}  // namespace bench
