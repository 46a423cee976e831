// Line files under small file numbers: input read by the line rules, output
// handed to the system at once.
#pragma once

#include "linefile/run_error.h"

#include <string>
#include <string_view>

/// The record length both programs open every file with; it has no effect
/// on line files.
inline constexpr int kRecordLength = 128;

/// Opens an existing file for reading under `fileNumber` and reads its first
/// 128-byte block. Fails with 55 when the number is in use, 53 when the file
/// does not exist, 75 when it is reached through a symbolic link of another
/// account than the running one and the file's owner, else with the number
/// of the system's refusal.
/// `recordLength` has no effect on line files and is not looked at (both
/// programs pass kRecordLength).
void openForInput(int fileNumber, const std::string& name, int recordLength, Where where = Where::current());

/// Creates `name` for writing, or empties an existing file, which keeps its
/// own permission bits. A new file gets none that an open input lacks (the
/// owner's write bit aside), less the umask (or as the folder's default ACL
/// gives them): 0666 less the umask when no input is open; it carries no
/// ACL. Fails with 55 when the number is in use, with 75 when the name is a
/// symbolic link, a FIFO, or a file with a second name (the input under
/// another name too), which is then left untouched, else with the number of
/// the system's refusal. A device is written without waiting: a write it
/// would hold fails with 75.
void openForOutput(int fileNumber, const std::string& name, int recordLength, Where where = Where::current());

/// The next line of an input file, without its line end: at most 255 bytes.
/// A CR ends a line and the LFs after it are skipped; the end mark 1Ah ends
/// the input. Fails with 62 when nothing is left before the end.
std::string readLine(int fileNumber, Where where = Where::current());

/// readLine into `line`, whose room is kept for the next line: a loop that
/// reads every line into one string allocates once.
void readLine(int fileNumber, std::string& line, Where where = Where::current());

/// True when nothing is left to read in the input file.
bool atEnd(int fileNumber, Where where = Where::current());

/// Hands the text's bytes to the system in one unbuffered write. Fails with
/// 61 when the system stores none of them (disk full). An empty text writes
/// nothing.
void writeText(int fileNumber, std::string_view text, Where where = Where::current());

/// Writes the line end CR LF in one write, with the rule of `writeText`.
void endLine(int fileNumber, Where where = Where::current());

/// Makes the bytes of every output file reach the disk, first opened first,
/// and then, when an output was created, the current folder's entries (a
/// folder that cannot be opened is left to the system). A file that cannot
/// be synced at all (a device) counts as synced. Fails
/// with the number of the system's refusal, as a write does: 72 for a
/// device error, 61 for a full disk.
void syncOutputs(Where where = Where::current());

/// Closes every open file, first opened first; failures are ignored.
void closeAll();
