// Every text callord writes to its console, by name: the lines of
// standard output, then those of standard error, as formats for tell. A
// line whose advice names commands has a second form ending in Windows,
// with the commands of a Command Prompt (del, ren, copy).
#pragma once

#include "callord/streams.h"
#include "common/info_option.h"

/// Formats a text and writes it to a console stream as DOS text.
void tell(Stream stream, const char* text, ...);

/// What --help and --version say of callord; built only when asked for.
ProgramInfo programInfo();

// clang-format off

// ---- the opening lines
inline constexpr const char* kOpeningSorts = "CALLORD sorts %s by date and removes many bad calls.\n";
// Takes the input, then the back-up. tell is a plain variadic function, so the compiler need not
// notice an argument that is missing, out of order or of the wrong type: a format and its calls
// change together.
inline constexpr const char* kOpeningLeaves = "CALLORD leaves an untouched copy of %s as %s\n";

// ---- progress and counts
inline constexpr const char* kValidRecordsRead = "%3d valid records read\r";
// %3d needs an int, so a 16-bit or unsigned count is cast first. It pads to three columns and
// widens beyond them: 7 gets two leading spaces, 1500 prints whole.
inline constexpr const char* kRecordsRead = "%3d records read\n";
inline constexpr const char* kSorting = "sorting...\n";
inline constexpr const char* kRenaming = "CALLORD: renaming %s to %s\n";
inline constexpr const char* kBadCallsKicked = "%d bad calls kicked out and stored in %s for examination\n";
// The \r without \n returns the cursor to the start of the line, so the next count overwrites this
// one. The final line below has the same wording and width and covers it completely.
inline constexpr const char* kRecordsWrittenSoFar = "%3d records written\r";
inline constexpr const char* kRecordsWritten = "%3d records written\n";

// ---- standard error: the lock and the start
inline constexpr const char* kAnotherRun = "another CALLORD is running in this directory, halting program\n";
// The argument is a reason, not a file name: the text below for EACCES, the system's error text
// otherwise.
inline constexpr const char* kCantLockDirectory = "can't open this directory to lock and sync it (%s), halting program\n";
// A fragment set inside the line above, hence no newline and no capital.
inline constexpr const char* kNoReadPermission = "no read permission";
inline constexpr const char* kCantAllocate = "can't allocate array\n";
inline constexpr const char* kCantOpen = "Can't open %s, halting program\n";
// For a look-up that gave no answer. That halts the run just as a file found does, because a
// leftover may hold the only sorted records.
inline constexpr const char* kCantLookFor = "can't look for %s, halting program\n";
inline constexpr const char* kCantRead = "Can't read %s, halting program\n";
// Fits two moments: the open finds a writer, or the lease taken after the back-up checks is
// refused.
inline constexpr const char* kHeldForWriting = "another program has %s open for writing: close it, then run again\n";

// ---- a run that never ended, and a back-up that is the input
inline constexpr const char* kLeftoverAndSecondName = "interrupted run, %s is whole: rm %s %s, then run again\n";
// Takes the input, the new file, the back-up. Both deletes are right only while the back-up is a
// second name of the input, whose data then stays under the first name.
inline constexpr const char* kLeftoverAndSecondNameWindows = "interrupted run, %s is whole: del %s, then del %s, then run again\n";
// Takes the input, then the new file. The back-up is not named, since here it is a file of its own
// and must stay.
inline constexpr const char* kLeftover = "interrupted run, %s is whole: rm %s, then run again\n";
inline constexpr const char* kLeftoverWindows = "interrupted run, %s is whole: del %s, then run again\n";
// Takes the back-up, the input, the new file: the input's name is gone and its records stand under
// the back-up's.
inline constexpr const char* kLeftoverInputAsOld = "interrupted run: mv %s %s; rm %s; then run again\n";
inline constexpr const char* kLeftoverInputAsOldWindows = "interrupted run: ren %s %s, then del %s, then run again\n";
// Says "may" because the interrupted run could have stopped before the new file was complete.
inline constexpr const char* kLeftoverAlone = "interrupted run, and no %s or %s: %s may hold the records\n";
// Takes the input, then the back-up twice. Removing one of two hard links leaves the data under
// the other.
inline constexpr const char* kSameFile = "%s and %s are the same file, halting program: rm %s, then run again\n";
inline constexpr const char* kSameFileWindows = "%s and %s are the same file, halting program: del %s, then run again\n";
// Here the input is only a symbolic link and the back-up the real file, so mv puts the file in the
// link's place. Deleting the back-up would lose the records.
inline constexpr const char* kLinkToOld = "%s is a link to %s, halting program: mv %s %s, then run again\n";
// ren does not overwrite an existing name, so the link is deleted first and the format takes five
// names where the mv form takes four.
inline constexpr const char* kLinkToOldWindows = "%s is a link to %s, halting program: del %s, then ren %s %s, then run again\n";
inline constexpr const char* kLinksToOneFile = "%s and %s are links to the same file, halting program: rm %s, then run again\n";
inline constexpr const char* kLinksToOneFileWindows = "%s and %s are links to the same file, halting program: del %s, then run again\n";
// Fits an input shorter than one record and also one whose records were all rejected, when the
// back-up holds a record.
inline constexpr const char* kNothingToKeep = "%s holds no record to keep and %s does, halting program: cp %s %s, then run again\n";
inline constexpr const char* kNothingToKeepWindows = "%s holds no record to keep and %s does, halting program: del %s, then copy %s %s, then run again\n";
// For an input of zero bytes, tested before the record check above; here any data in the back-up
// is enough to halt.
inline constexpr const char* kEmptyInput = "%s is empty and %s is not, halting program: cp %s %s, then run again\n";
inline constexpr const char* kEmptyInputWindows = "%s is empty and %s is not, halting program: del %s, then copy %s %s, then run again\n";

// ---- reading
inline constexpr const char* kCallocFailed = "out of memory: calloc failed %u\n";
inline constexpr const char* kOutOfMemory = "out of memory, halting program: %s and %s are untouched; free some memory, then run again\n";
// A table filled with exactly 16383 records is still sorted. This line appears only when a further
// plausible record turns up; rejected ones after the limit are just listed.
inline constexpr const char* kRecordLimit = "record limit of %u reached, halting program: %s and %s are untouched; remove records, then run again\n";
inline constexpr const char* kWriteFailed = "write to %s failed\n";
// Takes the list, the input, the back-up. It belongs before any rename, while both record files
// are still untouched.
inline constexpr const char* kBadListNotWhole = "%s is not whole, halting program: %s and %s are untouched; make room, then run again\n";

// ---- the replace
inline constexpr const char* kChanged = "%s changed while it was read, halting program: run again\n";
inline constexpr const char* kSaved = "another program saved %s during the run, halting program: run again\n";
inline constexpr const char* kRefusedDelete = "the delete of %s was refused: another program holds it; close it, then run again\n";
inline constexpr const char* kRefusedLink = "the link of %s was refused: another program holds it; close it, then run again\n";
inline constexpr const char* kRefusedRename = "the rename of %s was refused: another program holds it; close it, then run again\n";
inline constexpr const char* kCantRename = "Can't rename %s to %s, halting program\n";
inline constexpr const char* kNothingReplaced = "nothing was replaced: %s could not be created and %s is untouched; make room, then run again\n";
// The sorted file comes first, then the one to compare it with. opdump prints one line per record,
// which makes the two comparable as text.
inline constexpr const char* kKeptSorted = "the records read are kept, sorted, in %s: compare it with %s (opdump), then run again\n";
inline constexpr const char* kDeleteFailed = "delete of %s failed (%s)\n";
// Takes the file, the reason, then the file left untouched. That last promise is what separates
// the Halt forms from the plain ones, so use them only where it holds.
inline constexpr const char* kDeleteFailedHalt = "delete of %s failed (%s), halting program: %s is untouched\n";
inline constexpr const char* kRenameFailed = "rename of %s to %s failed (%s)\n";
inline constexpr const char* kRenameFailedHalt = "rename of %s to %s failed (%s), halting program: %s is untouched\n";
inline constexpr const char* kRecordsInOld = "the records are in %s: mv %s %s, then run again\n";
// Same three arguments in the same order as the mv form, so one argument list serves both.
inline constexpr const char* kRecordsInOldWindows = "the records are in %s: ren %s %s, then run again\n";
inline constexpr const char* kNewIsSecondName = "delete of %s failed: it is a second name of %s; rm %s\n";
inline constexpr const char* kNewIsSecondNameWindows = "delete of %s failed: it is a second name of %s; del %s\n";
inline constexpr const char* kSwapBackFailed = "another program changed %s during the run and the swap back failed: its file is %s; mv %s %s, then run again\n";
// One name more than the mv form, for the del that clears the target before ren. With five
// 11-character names it comes to 168 characters, within the 255 that tell keeps.
inline constexpr const char* kSwapBackFailedWindows = "another program changed %s during the run and the swap back failed: its file is %s; del %s, then ren %s %s, then run again\n";
inline constexpr const char* kDirectorySyncHalt = "sync of this directory failed, halting program: %s is untouched\n";
// Takes no argument, unlike the line above, and promises no untouched file: the names have already
// changed.
inline constexpr const char* kDirectorySyncFailed = "sync of this directory failed: the new names may not be on disk\n";
inline constexpr const char* kCloseFailed = "close of %s failed\n";
// clang-format on
