// callord: sorts OPERNAM.DAT by last-connection date, newest first, and
// lists the records with implausible call signs in OP.BAD.
//
// One run at a time holds the directory's lock, and a leftover OPERNAM.NEW
// stops the next run before it changes anything. The records are read and
// screened here; replace.cc puts the sorted ones in OPERNAM.DAT's place.
#include "callord/callord.h"
#include "callord/directory.h"
#include "callord/replace.h"
#include "callord/run.h"
#include "common/info_option.h"
#include "host/host.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The calendar year of the machine's local date; 0 when it cannot be told.
int currentYear() {
    host::LocalDate today;
    return host::localToday(today) ? today.year : 0;
}

constexpr std::uint16_t kTableSize = 16383;

// Takes the directory's lock for the rest of the run; false, reported,
// when another run holds it or the directory cannot be opened.
bool lockRun() {
    int openError = 0;
    const LockResult lock = lockDirectory(openError);
    if (lock == LockResult::kBusy) {
        tell(Stream::kErr, kAnotherRun);
        return false;
    }
    if (lock == LockResult::kNoDirectory) {
        tell(Stream::kErr, kCantLockDirectory, openError == EACCES ? kNoReadPermission : failureText(openError));
        return false;
    }
    return true;
}

// A new file left by a run that never ended: says what the keeper has and
// the commands that bring the records back.
void tellLeftover() {
    // Cut off while OPERNAM.OLD was a second name of the input: both go.
    if (nameExists(kDataFile) && !isSymbolicLink(kDataFile) && sameFile(kDataFile, kOldFile)) {
        if (kWindowsCommands) tell(Stream::kErr, kLeftoverAndSecondNameWindows, kDataFile, kNewFile, kOldFile);
        else tell(Stream::kErr, kLeftoverAndSecondName, kDataFile, kNewFile, kOldFile);
    } else if (nameExists(kDataFile)) {
        if (kWindowsCommands) tell(Stream::kErr, kLeftoverWindows, kDataFile, kNewFile);
        else tell(Stream::kErr, kLeftover, kDataFile, kNewFile);
    } else if (nameExists(kOldFile)) {
        if (kWindowsCommands) tell(Stream::kErr, kLeftoverInputAsOldWindows, kOldFile, kDataFile, kNewFile);
        else tell(Stream::kErr, kLeftoverInputAsOld, kOldFile, kDataFile, kNewFile);
    } else tell(Stream::kErr, kLeftoverAlone, kDataFile, kOldFile, kNewFile);
}

// Halts before any change when OPERNAM.OLD is the input itself, saying
// which name to remove; false when it is another file.
bool haltOnOldIsInput(const OtherFile& old) {
    if (!old.isInput) return false;
    if (!isSymbolicLink(kDataFile)) {
        if (kWindowsCommands) tell(Stream::kErr, kSameFileWindows, kDataFile, kOldFile, kOldFile);
        else tell(Stream::kErr, kSameFile, kDataFile, kOldFile, kOldFile);
    } else if (!isSymbolicLink(kOldFile)) {
        if (kWindowsCommands)
            tell(Stream::kErr, kLinkToOldWindows, kDataFile, kOldFile, kDataFile, kOldFile, kDataFile);
        else tell(Stream::kErr, kLinkToOld, kDataFile, kOldFile, kOldFile, kDataFile);
    } else if (kWindowsCommands) {
        tell(Stream::kErr, kLinksToOneFileWindows, kDataFile, kOldFile, kOldFile);
    } else {
        tell(Stream::kErr, kLinksToOneFile, kDataFile, kOldFile, kOldFile);
    }
    return true;
}

// An input with no record to keep beside a back-up that holds one: nothing
// replaces the back-up. Always false.
bool haltNothingToKeep() {
    if (kWindowsCommands)
        tell(Stream::kErr, kNothingToKeepWindows, kDataFile, kOldFile, kDataFile, kOldFile, kDataFile);
    else tell(Stream::kErr, kNothingToKeep, kDataFile, kOldFile, kOldFile, kDataFile);
    return false;
}

// Opens OPERNAM.DAT for reading; false, reported, when it cannot be, or
// when a run left OPERNAM.NEW. Nothing is changed for a back-up that is
// the input itself, or that an empty input would replace.
bool openInput(Run& run) {
    const Presence leftover = findName(kNewFile);
    if (leftover == Presence::kUnknown) {
        tell(Stream::kErr, kCantLookFor, kNewFile);
        return false;
    }
    if (leftover == Presence::kPresent) {
        tell(Stream::kErr, kCantOpen, kDataFile);
        tellLeftover();
        return false;
    }
    switch (openRecordFile(run.input, kDataFile)) {
        case InputOpen::kOpened: break;
        case InputOpen::kHeldForWriting: tell(Stream::kErr, kHeldForWriting, kDataFile); return false;
        case InputOpen::kFailed: tell(Stream::kErr, kCantOpen, kDataFile); return false;
    }
    const OtherFile old = lookAtOther(kOldFile, run.input);
    if (haltOnOldIsInput(old)) return false;
    if (inputEmpty(run.input) && old.holdsData) {
        if (kWindowsCommands)
            tell(Stream::kErr, kEmptyInputWindows, kDataFile, kOldFile, kDataFile, kOldFile, kDataFile);
        else tell(Stream::kErr, kEmptyInput, kDataFile, kOldFile, kOldFile, kDataFile);
        return false;
    }
    // Less than one whole record (a save cut short) never replaces a back-up that holds one.
    run.oldHoldsRecord = old.holdsRecord;
    if (!inputEmpty(run.input) && inputSize(run.input) < kRecordSize && old.holdsRecord) return haltNothingToKeep();
    // A writer that has the file open now could change it under the run.
    if (!leaseInput(run.input)) {
        tell(Stream::kErr, kHeldForWriting, kDataFile);
        return false;
    }
    return true;
}

// Lists a rejected record in OP.BAD.
void listBadCall(Run& run, const RecordBlock& block) {
    ++run.rejected;
    writeOut(run.bad, dosText(badCallLine(run.kept, block).view()).view());
}

// A block that cannot be allocated halts the run: OP.BAD's lines reach the
// disk and the record files stay as they were. Always false.
bool haltOutOfMemory(Run& run) {
    tell(Stream::kErr, kCallocFailed, unsigned{run.kept});
    finishOut(run.bad);
    tell(Stream::kErr, kOutOfMemory, kDataFile, kOldFile);
    return false;
}

// Reads on to the end after the table is full, listing every rejected
// record; false, reported, when a read fails or a record would be kept.
bool screenTheRest(Run& run) {
    for (;;) {
        const ReadResult read = readRecord(run.input, run.spare.record);
        if (read == ReadResult::kError) {
            tell(Stream::kErr, kCantRead, kDataFile);
            return false;
        }
        if (read == ReadResult::kEnd) return true;
        if (isPlausibleCall(run.spare.record)) {
            finishOut(run.bad);
            tell(Stream::kErr, kRecordLimit, unsigned{kTableSize}, kDataFile, kOldFile);
            return false;
        }
        listBadCall(run, run.spare);
    }
}

// Reads every record, dating each kept one in a block of the table and
// listing each other one in OP.BAD; false, reported, when the run halts:
// a read failed, or a record found no room, in memory or in the table.
bool readRecords(Run& run) {
    const int lastYear = lastStandingYear(currentYear());
    run.table[0] = newRecordBlock();
    if (run.table[0] == nullptr) return haltOutOfMemory(run);

    for (;;) {
        RecordBlock& block = *run.table[run.kept];
        const ReadResult read = readRecord(run.input, block.record);
        if (read == ReadResult::kError) {
            tell(Stream::kErr, kCantRead, kDataFile);
            return false;
        }
        if (read == ReadResult::kEnd) return true;

        if (!isPlausibleCall(block.record)) {
            listBadCall(run, block);
            continue;
        }
        block.slot = run.kept;
        stampDateKey(block, lastYear);
        ++run.kept;
        if (run.kept % kProgressStep == 0) tell(Stream::kOut, kValidRecordsRead, static_cast<int>(run.kept));
        if (run.kept == kTableSize) return screenTheRest(run);
        run.table[run.kept] = newRecordBlock();
        if (run.table[run.kept] == nullptr) return haltOutOfMemory(run);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The texts are built only when asked for: a plain run allocates nothing here.
    if (argc == 2) answerInfoOption(argc, argv, programInfo());
    // No file callord opens can take a standard stream's number and receive
    // the console text.
    host::keepStandardStreams();
    // A reader that stops early (callord | head) cannot cut the run off.
    host::ignoreBrokenPipe();

    tell(Stream::kOut, kOpeningSorts, kDataFile);
    tell(Stream::kOut, kOpeningLeaves, kDataFile, kOldFile);
    if (!lockRun()) return kHaltStatus;

    static Run run;  // with the files' buffers, kept until the program ends
    run.table = static_cast<RecordBlock**>(std::calloc(kTableSize, sizeof(RecordBlock*)));
    if (run.table == nullptr) {
        tell(Stream::kErr, kCantAllocate);
        return kHaltStatus;
    }
    if (!openInput(run)) return kHaltStatus;
    if (!openListFile(run.bad.file, kBadFile, run.input)) {
        tell(Stream::kErr, kCantOpen, kBadFile);
        return kHaltStatus;
    }
    if (!readRecords(run)) return kHaltStatus;

    // OP.BAD is complete and on disk before anything is renamed, or nothing is.
    finishOut(run.bad);
    noteFailure(run.bad, closeFile(run.bad.file));
    if (run.bad.failed) {
        tell(Stream::kErr, kBadListNotWhole, kBadFile, kDataFile, kOldFile);
        return kFailedStatus;
    }
    if (run.kept == 0 && run.oldHoldsRecord) {
        haltNothingToKeep();
        return kHaltStatus;
    }
    tell(Stream::kOut, kRecordsRead, static_cast<int>(run.kept));
    tell(Stream::kOut, kSorting);
    sortNewestFirst(run.table, run.kept);

    // From here on a signal to stop waits until the files are settled.
    holdStopSignals();
    const int status = replaceRecordFile(run);
    releaseStopSignals();
    return status;
}
