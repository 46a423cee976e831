// Every text callord writes on the console, as format strings, in the
// order a run can write them; the file names come in through %s.
#pragma once

// The opening lines.
inline constexpr const char* kTitle = "CALLORD sorts %s by date and removes many bad calls.\n";
inline constexpr const char* kCopyNote = "CALLORD leaves an untouched copy of %s as %s\n";

// Halts before anything is read.
inline constexpr const char* kBusy = "another CALLORD is running in this directory, halting program\n";
inline constexpr const char* kNoDirectory =
    "can't open this directory to lock and sync it (no read permission), halting program\n";
inline constexpr const char* kNoTable = "can't allocate array\n";
inline constexpr const char* kCantLook = "can't look for %s, halting program\n";
inline constexpr const char* kCantOpen = "Can't open %s, halting program\n";
// What a leftover new file means, by what else is there.
inline constexpr const char* kLeftDataWhole = "interrupted run, %s is whole: rm %s, then run again\n";
inline constexpr const char* kLeftOldLinked = "interrupted run, %s is whole: rm %s %s, then run again\n";
inline constexpr const char* kLeftInOld = "interrupted run: mv %s %s; rm %s; then run again\n";
inline constexpr const char* kLeftAlone = "interrupted run, and no %s or %s: %s may hold the records\n";
// The input and the back-up are one file: what removes the second name.
inline constexpr const char* kSameFile = "%s and %s are the same file, halting program: rm %s, then run again\n";
inline constexpr const char* kInputIsLink = "%s is a link to %s, halting program: mv %s %s, then run again\n";
inline constexpr const char* kBothLinks = "%s and %s are links to the same file, halting program\n";
inline constexpr const char* kEmptyInput = "%s is empty and %s is not, halting program\n";

// The reading and the sort.
inline constexpr const char* kReadProgress = "%3d valid records read\r";
inline constexpr const char* kCantRead = "Can't read %s, halting program\n";
inline constexpr const char* kNoBlock = "out of memory: calloc failed %u\n";
inline constexpr const char* kNoMemory =
    "out of memory, halting program: %s and %s are untouched; free some memory, then run again\n";
inline constexpr const char* kRecordLimit =
    "record limit of %u reached, halting program: %s and %s are untouched; remove records, then run again\n";
inline constexpr const char* kReadCount = "%3d records read\n";
inline constexpr const char* kSorting = "sorting...\n";

// The replace of the record file.
inline constexpr const char* kChanged = "%s changed while it was read, halting program: run again\n";
inline constexpr const char* kCantRename = "Can't rename %s to %s, halting program\n";
inline constexpr const char* kRenaming = "CALLORD: renaming %s to %s\n";
inline constexpr const char* kBadCount = "%d bad calls kicked out and stored in %s for examination\n";
inline constexpr const char* kWriteProgress = "%3d records written\r";
inline constexpr const char* kWriteCount = "%3d records written\n";
inline constexpr const char* kWriteFailed = "write to %s failed\n";
inline constexpr const char* kDirectoryUnsynced = "sync of this directory failed, halting program: %s is untouched\n";
inline constexpr const char* kNamesUnsynced = "sync of this directory failed: the new names may not be on disk\n";
inline constexpr const char* kCloseFailed = "close of %s failed\n";
