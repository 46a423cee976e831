// The safe replace of OPERNAM.DAT. The sorted records are written under
// OPERNAM.NEW, synced, and then given the name OPERNAM.DAT. OPERNAM.OLD
// becomes a second name (a hard link) of the input itself before the new
// file is written; where the file system has no hard links, the input is
// renamed to it just before the new file takes its name.
//
// Another program may save, append to or hold OPERNAM.DAT meanwhile. Right
// after OPERNAM.OLD is made and again at the last step, both names must
// still stand for the file read, unchanged, or the run halts. Where the
// system swaps two names in one step, the last step swaps the new file in,
// looks at what it displaced and swaps back when that was not the input:
// no moment is left between the last look and the replace. Elsewhere
// (Windows, whose open input keeps other writers out) the input is renamed
// to OPERNAM.OLD, looked at, and the new file given the name only while
// nothing else has it.
#include "callord/replace.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace {

const char* const kChanged = "%s changed while it was read, halting program: run again\n";
const char* const kSaved = "another program saved %s during the run, halting program: run again\n";
// A step that another program's hold refused (Windows).
const char* const kRefusedDelete = "the delete of %s was refused: another program holds it; close it, then run again\n";
const char* const kRefusedLink = "the link of %s was refused: another program holds it; close it, then run again\n";
const char* const kRefusedRename = "the rename of %s was refused: another program holds it; close it, then run again\n";

// How OPERNAM.OLD came to stand for the input.
enum class OldName {
    kLink,    // a second name of it, so OPERNAM.DAT stands for it too until the replace
    kRename,  // no hard links: it is renamed to OPERNAM.OLD just before the replace
    kNone,    // not made (yet); nothing changed
};

// What the names stand for now.
enum class Standing {
    kInput,    // the file read, unchanged
    kChanged,  // the file read, written to by another program meanwhile
    kSaved,    // another file: a program saved one of its own under the name
};

Standing standing(const Run& run, OldName old) {
    if (!namesInput(kDataFile, run.input)) return Standing::kSaved;
    if (old == OldName::kLink && !namesInput(kOldFile, run.input)) return Standing::kSaved;
    return inputUnchanged(run.input) ? Standing::kInput : Standing::kChanged;
}

// Makes OPERNAM.OLD, which must be gone by now, stand for the input.
// Where no names swap (Windows), the input, held open so that no other
// program writes it, is renamed at the end as without hard links.
OldName keepInputAsOld(const Run& run) {
    if (!namesMaySwap()) return nameExists(kOldFile) ? OldName::kNone : OldName::kRename;
    switch (linkInput(run.input, kDataFile, kOldFile)) {
        case LinkResult::kLinked: return OldName::kLink;
        case LinkResult::kNoLinks: return nameExists(kOldFile) ? OldName::kNone : OldName::kRename;
        case LinkResult::kFailed: break;
    }
    if (refusedAsHeld()) tell(Stream::kErr, kRefusedLink, kDataFile);
    return OldName::kNone;
}

// Deletes a name; a failure other than a missing name is said in a line:
// the system's reason, or another program's hold.
bool removeName(const char* name) {
    if (deleteFile(name)) return true;
    if (refusedAsHeld()) tell(Stream::kErr, kRefusedDelete, name);
    else if (lastFailure() != ENOENT)
        tell(Stream::kErr, "delete of %s failed (%s)\n", name, failureText(lastFailure()));
    return lastFailure() == ENOENT;
}

// When the new file is not to take the name: it goes, and so does the
// second name of the input, so that OPERNAM.DAT alone names the input.
void dropNewFile(OldName old) {
    removeName(kNewFile);
    if (old == OldName::kLink) removeName(kOldFile);
}

std::string_view recordBytes(const RecordBlock& block) {
    return {reinterpret_cast<const char*>(block.record.bytes.data()), kRecordSize};
}

// Writes the kept records in table order to the new file, makes them reach
// the disk and closes it; with `shown`, with the progress lines.
void writeSorted(Run& run, bool shown = true) {
    unsigned written = 0;
    for (std::uint16_t i = 0; i < run.kept; ++i) {
        writeOut(run.sorted, recordBytes(*run.table[i]));
        ++written;
        if (shown && written % kProgressStep == 0)
            tell(Stream::kOut, "%3d records written\r", static_cast<int>(written));
    }
    finishOut(run.sorted);
    noteFailure(run.sorted, closeFile(run.sorted.file));
    if (shown) tell(Stream::kOut, "%3d records written\n", static_cast<int>(written));
}

// Writes the new file without a word, for a halt: true when it is whole.
bool writeSortedQuietly(Run& run) {
    if (!createNewFile(run.sorted.file, kNewFile, run.input)) return false;
    writeSorted(run, false);
    if (!run.sorted.failed) return true;
    deleteFile(kNewFile);
    return false;
}

// The new file, whole, kept under a name no run deletes.
void keepSorted() {
    const char* kept = !nameExists(kKeptFile) && renameFile(kNewFile, kKeptFile) ? kKeptFile : kNewFile;
    tell(Stream::kErr, "the records read are kept, sorted, in %s: compare it with %s (opdump), then run again\n", kept,
         kDataFile);
}

// A halt once another program wrote to OPERNAM.DAT or saved a file of its
// own under the name: OPERNAM.DAT stays as that program left it. The
// records read stay in OPERNAM.OLD where it still is the input untouched;
// otherwise the new file, when it was written, is kept. A second name of
// OPERNAM.DAT goes.
int haltOnChange(Run& run, OldName old, Standing now, bool written) {
    tell(Stream::kErr, now == Standing::kSaved ? kSaved : kChanged, kDataFile);
    // An input cut short before the new file was written: the records read
    // may be nowhere else.
    if (!written && now == Standing::kChanged && inputShrunk(run.input)) written = writeSortedQuietly(run);
    const bool inOld = old != OldName::kNone && namesInput(kOldFile, run.input) &&
                       (old == OldName::kRename ? inputSizeUnchanged(run.input) : inputUnchanged(run.input));
    if (written && inOld) deleteFile(kNewFile);
    else if (written) keepSorted();
    if (old == OldName::kLink && sameFile(kDataFile, kOldFile)) deleteFile(kOldFile);
    syncDirectory();
    return kHaltStatus;
}

// Closes the input, now named `inputName` (OP.BAD and the new file are
// closed already), reporting a failed close, and settles the exit code.
int closeAll(Run& run, const char* inputName, bool namesOnDisk) {
    const bool inputClosed = closeFile(run.input);
    if (!inputClosed) tell(Stream::kErr, "close of %s failed\n", inputName);
    if (!inputClosed || run.bad.failed || run.sorted.failed || !namesOnDisk) return kFailedStatus;
    return kCompleteStatus;
}

// The new file took the name: its name and OPERNAM.OLD's reach the disk.
int finished(Run& run) {
    const bool namesOnDisk = syncDirectory();
    if (!namesOnDisk) tell(Stream::kErr, "sync of this directory failed: the new names may not be on disk\n");
    return closeAll(run, kOldFile, namesOnDisk);
}

// Says which step of the replace failed and why: the rename of `name` to
// `to` (or with `deleting` the delete of `name`), refused by another
// program's hold or for the system's reason. The run ends as a failed one.
void tellFailedStep(Run& run, const char* name, const char* to, bool deleting = false) {
    run.sorted.failed = true;
    if (refusedAsHeld()) {
        tell(Stream::kErr, deleting ? kRefusedDelete : kRefusedRename, name);
        return;
    }
    const int error = lastFailure();
    if (deleting)
        tell(Stream::kErr, "delete of %s failed (%s), halting program: %s is untouched\n", name, failureText(error),
             kDataFile);
    else
        tell(Stream::kErr, "rename of %s to %s failed (%s), halting program: %s is untouched\n", name, to,
             failureText(error), kDataFile);
}

// The last step, a rename of the file `name` to `to` (or with `deleting` a
// delete of it), failed with nothing replaced: the input keeps its name
// alone.
int failedReplace(Run& run, OldName old, const char* name = kNewFile, const char* to = kDataFile,
                  bool deleting = false) {
    tellFailedStep(run, name, to, deleting);
    dropNewFile(old);
    return closeAll(run, kDataFile, true);
}

// After the swap OPERNAM.NEW stands for what OPERNAM.DAT did: the input,
// unchanged, loses that name; anything else is swapped back.
int settleSwap(Run& run) {
    const bool displacedInput = namesInput(kNewFile, run.input);
    if (displacedInput && inputUnchanged(run.input)) {
        if (deleteFile(kNewFile)) return finished(run);
        // The input is OPERNAM.OLD, and OPERNAM.NEW too: the next run says to remove that.
        syncDirectory();
        if (kWindowsCommands)
            tell(Stream::kErr, "delete of %s failed: it is a second name of %s; del %s\n", kNewFile, kOldFile, kNewFile);
        else tell(Stream::kErr, "delete of %s failed: it is a second name of %s; rm %s\n", kNewFile, kOldFile, kNewFile);
        closeAll(run, kOldFile, true);
        return kFailedStatus;
    }
    if (swapNames(kNewFile, kDataFile) != SwapResult::kSwapped) {
        if (kWindowsCommands)
            tell(Stream::kErr,
                 "another program changed %s during the run and the swap back failed: its file is %s; del %s, then "
                 "ren %s %s, then run again\n",
                 kDataFile, kNewFile, kDataFile, kNewFile, kDataFile);
        else
            tell(Stream::kErr,
                 "another program changed %s during the run and the swap back failed: its file is %s; mv %s %s, then "
                 "run again\n",
                 kDataFile, kNewFile, kNewFile, kDataFile);
        return kFailedStatus;
    }
    return haltOnChange(run, OldName::kLink, displacedInput ? Standing::kChanged : Standing::kSaved, true);
}

// Without hard links, or without a swap: the input, still open, becomes
// OPERNAM.OLD, then the new file OPERNAM.DAT. What was renamed must be the
// input, unchanged, or it gets its name back; a file another program saved
// under the free name meanwhile stays, the input as OPERNAM.OLD.
int renameInWithoutLinks(Run& run) {
    if (!renameFile(kDataFile, kOldFile)) return failedReplace(run, OldName::kRename, kDataFile, kOldFile);
    // Its time was looked at just before.
    const bool isInput = namesInput(kOldFile, run.input);
    if (!isInput || !inputSizeUnchanged(run.input)) {
        renameToFreeName(kOldFile, kDataFile);
        return haltOnChange(run, OldName::kRename, isInput ? Standing::kChanged : Standing::kSaved, true);
    }
    switch (renameToFreeName(kNewFile, kDataFile)) {
        case FreeRename::kRenamed: return finished(run);
        case FreeRename::kTaken: return haltOnChange(run, OldName::kRename, Standing::kSaved, true);
        case FreeRename::kFailed: break;
    }
    const bool held = refusedAsHeld();
    const int error = lastFailure();
    if (renameToFreeName(kOldFile, kDataFile) == FreeRename::kRenamed || held) {
        if (held) tell(Stream::kErr, kRefusedRename, kNewFile);
        else
            tell(Stream::kErr, "rename of %s to %s failed (%s), halting program: %s is untouched\n", kNewFile,
                 kDataFile, failureText(error), kDataFile);
    } else {
        // The input could not get its name back: the records are in OPERNAM.OLD.
        tell(Stream::kErr, "rename of %s to %s failed (%s)\n", kNewFile, kDataFile, failureText(error));
        if (kWindowsCommands)
            tell(Stream::kErr, "the records are in %s: ren %s %s, then run again\n", kOldFile, kOldFile, kDataFile);
        else tell(Stream::kErr, "the records are in %s: mv %s %s, then run again\n", kOldFile, kOldFile, kDataFile);
    }
    run.sorted.failed = true;
    removeName(kNewFile);
    return closeAll(run, kDataFile, true);
}

// Gives the written file the name OPERNAM.DAT, or drops or keeps it, and
// closes the files: the run's exit code.
int settleNewFile(Run& run, OldName old) {
    // A new file that is not whole never becomes OPERNAM.DAT: the input keeps the name.
    if (run.sorted.failed) {
        dropNewFile(old);
        return closeAll(run, kDataFile, true);
    }
    // Nor does one made from an input that another program changed meanwhile.
    if (const Standing now = standing(run, old); now != Standing::kInput) return haltOnChange(run, old, now, true);
    // A second name is on disk before OPERNAM.DAT stops naming the input.
    if (old == OldName::kLink && !syncDirectory()) {
        dropNewFile(old);
        tell(Stream::kErr, "sync of this directory failed, halting program: %s is untouched\n", kDataFile);
        return closeAll(run, kDataFile, false);
    }
    if (old == OldName::kRename) return renameInWithoutLinks(run);
    switch (swapNames(kNewFile, kDataFile)) {
        case SwapResult::kSwapped: return settleSwap(run);
        case SwapResult::kFailed: return failedReplace(run, old);
        case SwapResult::kCannot: break;
    }
    // No swap on this file system: the second name goes, and the input is
    // renamed as without hard links.
    if (!deleteFile(kOldFile)) return failedReplace(run, old, kOldFile, nullptr, true);
    return renameInWithoutLinks(run);
}

}  // namespace

int replaceRecordFile(Run& run) {
    if (const Standing now = standing(run, OldName::kNone); now != Standing::kInput)
        return haltOnChange(run, OldName::kNone, now, false);
    // An OPERNAM.OLD that cannot go is said, and the link below fails.
    removeName(kOldFile);
    const OldName old = keepInputAsOld(run);
    if (old == OldName::kNone) {
        tell(Stream::kErr, "Can't rename %s to %s, halting program\n", kDataFile, kOldFile);
        return kHaltStatus;
    }
    // The second name is the file read, and OPERNAM.DAT still is too.
    if (const Standing now = standing(run, old); now != Standing::kInput) return haltOnChange(run, old, now, false);
    tell(Stream::kOut, "CALLORD: renaming %s to %s\n", kDataFile, kOldFile);

    if (!createNewFile(run.sorted.file, kNewFile, run.input)) {
        // As after a failed write: the input stays OPERNAM.DAT alone.
        if (old == OldName::kLink) deleteFile(kOldFile);
        tell(Stream::kErr, kCantOpen, kDataFile);
        tell(Stream::kErr,
             "nothing was replaced: %s could not be created and %s is untouched; make room, then run again\n", kNewFile,
             kDataFile);
        return kHaltStatus;
    }
    tell(Stream::kOut, "%d bad calls kicked out and stored in %s for examination\n", run.rejected, kBadFile);
    writeSorted(run);
    return settleNewFile(run, old);
}
