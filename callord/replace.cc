// The safe replace of OPERNAM.DAT. The sorted records are written under
// OPERNAM.NEW, synced, and then renamed to OPERNAM.DAT. OPERNAM.OLD becomes
// a second name (a hard link) of the input before the new file is written;
// where the file system has no hard links, the input is renamed to it just
// before the new file takes its name.
#include "callord/replace.h"

#include <cstdint>
#include <string_view>

namespace {

const char* const kChanged = "%s changed while it was read, halting program: run again\n";

// How OPERNAM.OLD came to stand for the input.
enum class OldName {
    kLink,    // a second name of it, so OPERNAM.DAT stands for it too until the replace
    kRename,  // no hard links: it is renamed to OPERNAM.OLD just before the replace
    kNone,    // neither can be made; nothing changed
};

// Makes OPERNAM.OLD, which must be gone by now, stand for the input.
OldName keepInputAsOld() {
    switch (linkFile(kDataFile, kOldFile)) {
        case LinkResult::kLinked: return OldName::kLink;
        case LinkResult::kNoLinks: return nameExists(kOldFile) ? OldName::kNone : OldName::kRename;
        case LinkResult::kFailed: break;
    }
    return OldName::kNone;
}

// When the new file cannot be created, the records are left in OPERNAM.OLD
// alone, so that "mv OPERNAM.OLD OPERNAM.DAT" puts them back.
void leaveRecordsInOld(OldName old) {
    if (old == OldName::kLink) deleteFile(kDataFile);
    else renameFile(kDataFile, kOldFile);
}

// When the new file is not to take the name: it goes, and so does the
// second name of the input, so that OPERNAM.DAT alone names the input.
void dropNewFile(OldName old) {
    deleteFile(kNewFile);
    if (old == OldName::kLink) deleteFile(kOldFile);
}

// Gives the complete new file the name OPERNAM.DAT. Without hard links the
// input becomes OPERNAM.OLD first, and gets its name back when the second
// rename fails.
bool renameNewFile(OldName old) {
    if (old == OldName::kRename && !renameFile(kDataFile, kOldFile)) return false;
    if (!renameFile(kNewFile, kDataFile)) {
        if (old == OldName::kRename) renameFile(kOldFile, kDataFile);
        return false;
    }
    return true;
}

std::string_view recordBytes(const RecordBlock& block) {
    return {reinterpret_cast<const char*>(block.record.bytes.data()), kRecordSize};
}

// Writes the kept records in table order to the new file, makes them reach
// the disk and closes it.
void writeSorted(Run& run) {
    unsigned written = 0;
    for (std::uint16_t i = 0; i < run.kept; ++i) {
        writeOut(run.sorted, recordBytes(*run.table[i]));
        ++written;
        if (written % kProgressStep == 0) tell(Stream::kOut, "%3d records written\r", static_cast<int>(written));
    }
    finishOut(run.sorted);
    noteFailure(run.sorted, closeFile(run.sorted.file));
    tell(Stream::kOut, "%3d records written\n", static_cast<int>(written));
}

// Closes the input, now named `inputName`, and OP.BAD (the new file is
// closed before its rename), reporting a failed close, and settles the
// exit code.
int closeAll(Run& run, const char* inputName, bool namesOnDisk) {
    const bool inputClosed = closeFile(run.input);
    if (!inputClosed) tell(Stream::kErr, "close of %s failed\n", inputName);
    noteFailure(run.bad, closeFile(run.bad.file));
    if (!inputClosed || run.bad.failed || run.sorted.failed || !namesOnDisk) return kFailedStatus;
    return kCompleteStatus;
}

// Gives the written file the name OPERNAM.DAT, or drops it, and closes the
// files: the run's exit code.
int settleNewFile(Run& run, OldName old) {
    // A new file that is not whole never becomes OPERNAM.DAT: the input keeps the name.
    if (run.sorted.failed) {
        dropNewFile(old);
        return closeAll(run, kDataFile, true);
    }
    // Nor does one made from an input that changed meanwhile (a record added).
    if (!inputUnchanged(run.input)) {
        dropNewFile(old);
        tell(Stream::kErr, kChanged, kDataFile);
        return kHaltStatus;
    }
    // A second name is on disk before OPERNAM.DAT stops naming the input.
    if (old == OldName::kLink && !syncDirectory()) {
        dropNewFile(old);
        tell(Stream::kErr, "sync of this directory failed, halting program: %s is untouched\n", kDataFile);
        return closeAll(run, kDataFile, false);
    }
    noteFailure(run.sorted, renameNewFile(old));
    if (run.sorted.failed) {
        dropNewFile(old);
        return closeAll(run, kDataFile, true);
    }
    const bool namesOnDisk = syncDirectory();
    if (!namesOnDisk) tell(Stream::kErr, "sync of this directory failed: the new names may not be on disk\n");
    return closeAll(run, kOldFile, namesOnDisk);
}

}  // namespace

int replaceRecordFile(Run& run) {
    if (!inputUnchanged(run.input)) {
        tell(Stream::kErr, kChanged, kDataFile);
        return kHaltStatus;
    }
    deleteFile(kOldFile);
    const OldName old = keepInputAsOld();
    if (old == OldName::kNone) {
        tell(Stream::kErr, "Can't rename %s to %s, halting program\n", kDataFile, kOldFile);
        return kHaltStatus;
    }
    tell(Stream::kOut, "CALLORD: renaming %s to %s\n", kDataFile, kOldFile);

    if (!createNewFile(run.sorted.file, kNewFile, run.input)) {
        leaveRecordsInOld(old);
        tell(Stream::kErr, kCantOpen, kDataFile);
        if (!nameExists(kDataFile))
            tell(Stream::kErr, "the records are in %s: mv %s %s, then run again\n", kOldFile, kOldFile, kDataFile);
        return kHaltStatus;
    }
    tell(Stream::kOut, "%d bad calls kicked out and stored in %s for examination\n", run.rejected, kBadFile);
    writeSorted(run);
    return settleNewFile(run, old);
}
