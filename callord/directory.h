// The run's directory: its lock and sync, the look-ups of names, and the
// deletes, links, swaps and renames of callord's replace, each failure's
// error kept for the line that names it.
#pragma once

#include "callord/record_input.h"

/// What taking the run's lock gave.
enum class LockResult {
    kLocked,       ///< this run holds it until the program ends
    kBusy,         ///< another run holds it
    kNoLocks,      ///< the directory cannot be locked (no lock is held); it can be synced
    kNoDirectory,  ///< the directory cannot be opened (no read permission, say): no lock, no sync
};

/// Opens the current directory and takes an advisory lock on it for the
/// rest of the run (it leaves no file behind), without waiting for it.
/// Linux has no way to open a directory with search permission alone that
/// flock and fsync accept (they refuse an O_PATH descriptor), so a
/// directory without read permission gives kNoDirectory; `openError` is
/// then the open's error code (EACCES there), else 0.
LockResult lockDirectory(int& openError);

/// Hands the current directory's entries (the last renames) to the disk;
/// false when that failed. A file system that cannot sync a directory
/// (EINVAL, ENOTSUP, EROFS and the like) counts as synced.
bool syncDirectory();

/// What looking for a name gave.
enum class Presence {
    kMissing,  ///< nothing has the name
    kPresent,  ///< something has it (a file, a directory, a link)
    kUnknown,  ///< the look failed (a disk fault, no search permission)
};

/// Looks for a name without following a symbolic link.
Presence findName(const char* name);

/// True when anything at all has that name, or the look failed.
bool nameExists(const char* name);

/// True when the name is a symbolic link.
bool isSymbolicLink(const char* name);

/// True when both names stand for one file (after links), by device and inode.
bool sameFile(const char* a, const char* b);

/// Deletes a file (not a directory); false when it could not.
bool deleteFile(const char* name);

/// True when the last delete, link or rename that failed was refused
/// because another program holds the file (Windows, after 2 s of tries).
bool refusedAsHeld();

/// The error code of the last delete, link or rename that failed (ENOENT
/// when nothing had the name), for the line that names it.
int lastFailure();

/// What making a second name for a file gave.
enum class LinkResult {
    kLinked,   ///< `to` now names the same file as `from`
    kNoLinks,  ///< the file system has no hard links for it; nothing changed
    kFailed,   ///< another failure (`to` exists, a disk fault); nothing changed
};

/// Gives the file `from` the second name `to`.
LinkResult linkFile(const char* from, const char* to);

/// Gives the open input itself the second name `to`, whatever `name`
/// stands for by now; where the system cannot name an open file, links
/// `name`, which the caller then checks.
LinkResult linkInput(const RecordInput& input, const char* name, const char* to);

/// What swapping two names gave.
enum class SwapResult {
    kSwapped,  ///< each name stands for what the other did
    kCannot,   ///< the system or file system has no such step; nothing changed
    kFailed,   ///< another failure; nothing changed
};

/// Swaps the names `a` and `b` in one step.
SwapResult swapNames(const char* a, const char* b);

/// False where the system swaps no names (Windows): a second name of the
/// input would then only have to go again before the replace.
bool namesMaySwap();

/// What giving a file a name nothing may have gave.
enum class FreeRename { kRenamed, kTaken, kFailed };

/// Gives the file `from` the name `to` unless something has it (kTaken:
/// nothing changed).
FreeRename renameToFreeName(const char* from, const char* to);

/// Gives the file `from` the name `to` in one step, replacing a file of
/// that name; false when it could not.
bool renameFile(const char* from, const char* to);

/// A failure's error code in words for a console line, the system's own
/// text ("Too many open files").
const char* failureText(int error);
