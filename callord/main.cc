// callord: sorts OPERNAM.DAT by last-connection date, newest first, and
// lists the records with implausible call signs in OP.BAD.
//
// One run at a time holds the directory's lock, and a leftover OPERNAM.NEW
// stops the next run before it changes anything. The records are read and
// screened here; replace.cc puts the sorted ones in OPERNAM.DAT's place.
#include "callord/callord.h"
#include "callord/host.h"
#include "callord/replace.h"
#include "callord/run.h"
#include "common/info_option.h"
#include "host/host.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::uint16_t kTableSize = 16383;

const char* const kCantRead = "Can't read %s, halting program\n";
const char* const kHeldForWriting = "another program has %s open for writing: close it, then run again\n";

ProgramInfo programInfo() {
    return {"callord", "",
            std::string("Sorts the operator records by last-connection date, newest first, and "
                        "screens out implausible call signs. It reads ") +
                kDataFile + ", keeps it untouched as " + kOldFile + ", and writes the sorted records as a new " +
                kDataFile + " and each rejected one as a line of " + kBadFile + ". " + kNoArguments};
}

// Takes the directory's lock for the rest of the run; false, reported,
// when another run holds it or the directory cannot be opened.
bool lockRun() {
    int openError = 0;
    const LockResult lock = lockDirectory(openError);
    if (lock == LockResult::kBusy) {
        tell(Stream::kErr, "another CALLORD is running in this directory, halting program\n");
        return false;
    }
    if (lock == LockResult::kNoDirectory) {
        tell(Stream::kErr, "can't open this directory to lock and sync it (%s), halting program\n",
             openError == EACCES ? "no read permission" : failureText(openError));
        return false;
    }
    return true;
}

// A new file left by a run that never ended: says what the keeper has and
// the commands that bring the records back.
void tellLeftover() {
    // Cut off while OPERNAM.OLD was a second name of the input: both go.
    if (nameExists(kDataFile) && !isSymbolicLink(kDataFile) && sameFile(kDataFile, kOldFile)) {
        if (kWindowsCommands)
            tell(Stream::kErr, "interrupted run, %s is whole: del %s, then del %s, then run again\n", kDataFile,
                 kNewFile, kOldFile);
        else
            tell(Stream::kErr, "interrupted run, %s is whole: rm %s %s, then run again\n", kDataFile, kNewFile,
                 kOldFile);
    } else if (nameExists(kDataFile)) {
        if (kWindowsCommands)
            tell(Stream::kErr, "interrupted run, %s is whole: del %s, then run again\n", kDataFile, kNewFile);
        else tell(Stream::kErr, "interrupted run, %s is whole: rm %s, then run again\n", kDataFile, kNewFile);
    } else if (nameExists(kOldFile)) {
        if (kWindowsCommands)
            tell(Stream::kErr, "interrupted run: ren %s %s, then del %s, then run again\n", kOldFile, kDataFile,
                 kNewFile);
        else tell(Stream::kErr, "interrupted run: mv %s %s; rm %s; then run again\n", kOldFile, kDataFile, kNewFile);
    } else
        tell(Stream::kErr, "interrupted run, and no %s or %s: %s may hold the records\n", kDataFile, kOldFile,
             kNewFile);
}

// Halts before any change when OPERNAM.OLD is the input itself, saying
// which name to remove; false when it is another file.
bool haltOnOldIsInput(const OtherFile& old) {
    if (!old.isInput) return false;
    if (!isSymbolicLink(kDataFile)) {
        if (kWindowsCommands)
            tell(Stream::kErr, "%s and %s are the same file, halting program: del %s, then run again\n", kDataFile,
                 kOldFile, kOldFile);
        else
            tell(Stream::kErr, "%s and %s are the same file, halting program: rm %s, then run again\n", kDataFile,
                 kOldFile, kOldFile);
    } else if (!isSymbolicLink(kOldFile)) {
        if (kWindowsCommands)
            tell(Stream::kErr, "%s is a link to %s, halting program: del %s, then ren %s %s, then run again\n",
                 kDataFile, kOldFile, kDataFile, kOldFile, kDataFile);
        else
            tell(Stream::kErr, "%s is a link to %s, halting program: mv %s %s, then run again\n", kDataFile, kOldFile,
                 kOldFile, kDataFile);
    } else if (kWindowsCommands) {
        tell(Stream::kErr, "%s and %s are links to the same file, halting program: del %s, then run again\n",
             kDataFile, kOldFile, kOldFile);
    } else {
        tell(Stream::kErr, "%s and %s are links to the same file, halting program: rm %s, then run again\n", kDataFile,
             kOldFile, kOldFile);
    }
    return true;
}

// An input with no record to keep beside a back-up that holds one: nothing
// replaces the back-up. Always false.
bool haltNothingToKeep() {
    if (kWindowsCommands)
        tell(Stream::kErr,
             "%s holds no record to keep and %s does, halting program: del %s, then copy %s %s, then run again\n",
             kDataFile, kOldFile, kDataFile, kOldFile, kDataFile);
    else
        tell(Stream::kErr, "%s holds no record to keep and %s does, halting program: cp %s %s, then run again\n",
             kDataFile, kOldFile, kOldFile, kDataFile);
    return false;
}

// Opens OPERNAM.DAT for reading; false, reported, when it cannot be, or
// when a run left OPERNAM.NEW. Nothing is changed for a back-up that is
// the input itself, or that an empty input would replace.
bool openInput(Run& run) {
    const Presence leftover = findName(kNewFile);
    if (leftover == Presence::kUnknown) {
        tell(Stream::kErr, "can't look for %s, halting program\n", kNewFile);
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
            tell(Stream::kErr, "%s is empty and %s is not, halting program: del %s, then copy %s %s, then run again\n",
                 kDataFile, kOldFile, kDataFile, kOldFile, kDataFile);
        else
            tell(Stream::kErr, "%s is empty and %s is not, halting program: cp %s %s, then run again\n", kDataFile,
                 kOldFile, kOldFile, kDataFile);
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
    tell(Stream::kErr, "out of memory: calloc failed %u\n", unsigned{run.kept});
    finishOut(run.bad);
    tell(Stream::kErr, "out of memory, halting program: %s and %s are untouched; free some memory, then run again\n",
         kDataFile, kOldFile);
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
            tell(Stream::kErr,
                 "record limit of %u reached, halting program: %s and %s are untouched; "
                 "remove records, then run again\n",
                 unsigned{kTableSize}, kDataFile, kOldFile);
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
        if (run.kept % kProgressStep == 0) tell(Stream::kOut, "%3d valid records read\r", static_cast<int>(run.kept));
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

    tell(Stream::kOut, "CALLORD sorts %s by date and removes many bad calls.\n", kDataFile);
    tell(Stream::kOut, "CALLORD leaves an untouched copy of %s as %s\n", kDataFile, kOldFile);
    if (!lockRun()) return kHaltStatus;

    static Run run;  // with the files' buffers, kept until the program ends
    run.table = static_cast<RecordBlock**>(std::calloc(kTableSize, sizeof(RecordBlock*)));
    if (run.table == nullptr) {
        tell(Stream::kErr, "can't allocate array\n");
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
        tell(Stream::kErr, "%s is not whole, halting program: %s and %s are untouched; make room, then run again\n",
             kBadFile, kDataFile, kOldFile);
        return kFailedStatus;
    }
    if (run.kept == 0 && run.oldHoldsRecord) {
        haltNothingToKeep();
        return kHaltStatus;
    }
    tell(Stream::kOut, "%3d records read\n", static_cast<int>(run.kept));
    tell(Stream::kOut, "sorting...\n");
    sortNewestFirst(run.table, run.kept);

    // From here on a signal to stop waits until the files are settled.
    holdStopSignals();
    const int status = replaceRecordFile(run);
    releaseStopSignals();
    return status;
}
