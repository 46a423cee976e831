// callord: sorts OPERNAM.DAT by last-connection date, newest first, and
// lists the records with implausible call signs in OP.BAD.
//
// OPERNAM.DAT only ever names a whole file. The sorted records are written
// under OPERNAM.NEW, synced, and then renamed to OPERNAM.DAT. OPERNAM.OLD
// becomes a second name (a hard link) of the input at the step that renamed
// it; where the file system has no hard links, the input is renamed to it
// just before the new file takes its name. One run at a time holds the
// directory's lock, and a leftover OPERNAM.NEW stops the next run before it
// changes anything.
#include "callord/callord.h"
#include "callord/host.h"
#include "common/info_option.h"
#include "host/host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const char* const kDataFile = "OPERNAM.DAT";
const char* const kOldFile = "OPERNAM.OLD";
const char* const kBadFile = "OP.BAD";
// The new record file until it is complete and on disk.
const char* const kNewFile = "OPERNAM.NEW";

// Every text callord writes, as format strings; the file names come in
// through %s.
const char* const kTitle = "CALLORD sorts %s by date and removes many bad calls.\n";
const char* const kCopyNote = "CALLORD leaves an untouched copy of %s as %s\n";
const char* const kNoTable = "can't allocate array\n";
const char* const kCantOpen = "Can't open %s, halting program\n";
const char* const kCantRead = "Can't read %s, halting program\n";
const char* const kNoBlock = "out of memory: calloc failed %u\n";
const char* const kReadProgress = "%3d valid records read\r";
const char* const kNoMemory =
    "out of memory, halting program: %s and %s are untouched; free some memory, then run again\n";
const char* const kRecordLimit =
    "record limit of %u reached, halting program: %s and %s are untouched; remove records, then run again\n";
const char* const kReadCount = "%3d records read\n";
const char* const kSorting = "sorting...\n";
const char* const kCantRename = "Can't rename %s to %s, halting program\n";
const char* const kRenaming = "CALLORD: renaming %s to %s\n";
const char* const kBadCount = "%d bad calls kicked out and stored in %s for examination\n";
const char* const kWriteProgress = "%3d records written\r";
const char* const kWriteCount = "%3d records written\n";
const char* const kWriteFailed = "write to %s failed\n";
const char* const kCloseFailed = "close of %s failed\n";
const char* const kBusy = "another CALLORD is running in this directory, halting program\n";
const char* const kNoDirectory =
    "can't open this directory to lock and sync it (no read permission), halting program\n";
const char* const kCantLook = "can't look for %s, halting program\n";
const char* const kEmptyInput = "%s is empty and %s is not, halting program\n";
// The input and the back-up are one file: what removes the second name.
const char* const kSameFile = "%s and %s are the same file, halting program: rm %s, then run again\n";
const char* const kInputIsLink = "%s is a link to %s, halting program: mv %s %s, then run again\n";
const char* const kBothLinks = "%s and %s are links to the same file, halting program\n";
const char* const kChanged = "%s changed while it was read, halting program: run again\n";
const char* const kDirectoryUnsynced = "sync of this directory failed, halting program: %s is untouched\n";
const char* const kNamesUnsynced = "sync of this directory failed: the new names may not be on disk\n";
// What a leftover new file means, by what else is there.
const char* const kLeftDataWhole = "interrupted run, %s is whole: rm %s, then run again\n";
const char* const kLeftOldLinked = "interrupted run, %s is whole: rm %s %s, then run again\n";
const char* const kLeftInOld = "interrupted run: mv %s %s; rm %s; then run again\n";
const char* const kLeftAlone = "interrupted run, and no %s or %s: %s may hold the records\n";

constexpr std::uint16_t kTableSize = 16383;
constexpr unsigned kProgressStep = 100;

// Exit codes: a halt, a complete run (the three files closed) and a run
// whose output was not all written.
constexpr int kHaltStatus = 0;
constexpr int kCompleteStatus = 3;
constexpr int kFailedStatus = 255;

// Program-wide state of the run; the blocks live until the program ends.
// The files' buffers are here too, so that nothing after the reading
// needs memory it may not get (the sort only goes faster with some).
RecordBlock** recordTable = nullptr;
std::uint16_t kept = 0;
std::int32_t rejected = 0;
RecordInput input;
BufferedOutput badBuffer;
BufferedOutput sortedBuffer;
// OPERNAM.OLD is a second name of the input (not yet renamed to it).
bool oldIsLink = false;
// OPERNAM.DAT names the new file.
bool committed = false;
// Takes each record read after the table is full; it is never kept, so
// its key stays 0.
RecordBlock spareBlock;

// Formats a message and writes it to a console stream as DOS text.
void tell(Stream stream, const char* text, ...) {
    char buffer[256];
    va_list args;
    va_start(args, text);
    const int length = std::vsnprintf(buffer, sizeof buffer, text, args);
    va_end(args);
    const std::size_t size = length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof buffer - 1);
    writeStream(stream, dosText({buffer, size}).view());
}

ProgramInfo programInfo() {
    return {"callord", "",
            std::string("Sorts the operator records by last-connection date, newest first, and "
                        "screens out implausible call signs. It reads ") +
                kDataFile + ", keeps it untouched as " + kOldFile + ", and writes the sorted records as a new " +
                kDataFile + " and each rejected one as a line of " + kBadFile + ". " + kNoArguments};
}

// One output file and whether a write to it has failed yet.
struct OutputFile {
    const char* name;  // the name a failure report gives
    BufferedOutput& file;
    bool failed = false;
};

// The first failure of an output file is reported; the run goes on.
void noteFailure(OutputFile& out, bool ok) {
    if (ok || out.failed) return;
    out.failed = true;
    tell(Stream::kErr, kWriteFailed, out.name);
}

// After a failed write nothing more goes to the file: it ends where it was whole.
void writeOut(OutputFile& out, std::string_view bytes) {
    if (!out.failed) noteFailure(out, writeBytes(out.file, bytes));
}

// Hands the file's last bytes to the system and makes them reach the disk.
void finishOut(OutputFile& out) {
    if (!out.failed) noteFailure(out, flushBytes(out.file));
    if (!out.failed) noteFailure(out, syncFile(out.file));
}

std::string_view recordBytes(const RecordBlock& block) {
    return {reinterpret_cast<const char*>(block.record.bytes.data()), kRecordSize};
}

// Lists a rejected record in OP.BAD.
void listBadCall(OutputFile& bad, const RecordBlock& block) {
    ++rejected;
    writeOut(bad, dosText(badCallLine(kept, block).view()).view());
}

// What reading the rest of the input after the full table found.
enum class Rest { kAllRejected, kOneToKeep, kReadFailed };

// Reads on to the end after the table is full, listing every rejected
// record, until one that would be kept.
Rest screenTheRest(OutputFile& bad) {
    for (;;) {
        const ReadResult read = readRecord(input, spareBlock.record);
        if (read == ReadResult::kError) return Rest::kReadFailed;
        if (read == ReadResult::kEnd) return Rest::kAllRejected;
        if (isPlausibleCall(spareBlock.record)) return Rest::kOneToKeep;
        listBadCall(bad, spareBlock);
    }
}

// A block that cannot be allocated halts the run: OP.BAD's lines reach the
// disk and the record files stay as they were.
int haltOutOfMemory(OutputFile& bad) {
    tell(Stream::kErr, kNoBlock, unsigned{kept});
    finishOut(bad);
    tell(Stream::kErr, kNoMemory, kDataFile, kOldFile);
    return kHaltStatus;
}

// Halts before any change when OPERNAM.OLD is the input itself, saying
// which name to remove; false when it is another file.
bool haltOnOldIsInput(const OtherFile& old) {
    if (!old.isInput) return false;
    if (!isSymbolicLink(kDataFile)) tell(Stream::kErr, kSameFile, kDataFile, kOldFile, kOldFile);
    else if (!isSymbolicLink(kOldFile)) tell(Stream::kErr, kInputIsLink, kDataFile, kOldFile, kOldFile, kDataFile);
    else tell(Stream::kErr, kBothLinks, kDataFile, kOldFile);
    return true;
}

// A new file left by a run that never ended: says what the keeper has and
// the commands that bring the records back.
void tellLeftover() {
    // Cut off while OPERNAM.OLD was a second name of the input: both go.
    if (nameExists(kDataFile) && !isSymbolicLink(kDataFile) && sameFile(kDataFile, kOldFile))
        tell(Stream::kErr, kLeftOldLinked, kDataFile, kNewFile, kOldFile);
    else if (nameExists(kDataFile)) tell(Stream::kErr, kLeftDataWhole, kDataFile, kNewFile);
    else if (nameExists(kOldFile)) tell(Stream::kErr, kLeftInOld, kOldFile, kDataFile, kNewFile);
    else tell(Stream::kErr, kLeftAlone, kDataFile, kOldFile, kNewFile);
}

// The rename of the input to OPERNAM.OLD: a second name, so that
// OPERNAM.DAT stands for the input until the new file replaces it. Without
// hard links the rename itself waits for renameNewFile, and OPERNAM.OLD
// must be gone by now.
bool keepInputAsOld() {
    const LinkResult linked = linkFile(kDataFile, kOldFile);
    oldIsLink = linked == LinkResult::kLinked;
    if (linked == LinkResult::kNoLinks) return !nameExists(kOldFile);
    return oldIsLink;
}

// When the new file cannot be created, the records are left in OPERNAM.OLD
// alone, so that "mv OPERNAM.OLD OPERNAM.DAT" puts them back.
void leaveRecordsInOld() {
    if (oldIsLink) deleteFile(kDataFile);
    else renameFile(kDataFile, kOldFile);
}

// When the new file is not to take the name: it goes, and so does the
// second name of the input, so that OPERNAM.DAT alone names the input.
void dropNewFile() {
    deleteFile(kNewFile);
    if (oldIsLink) deleteFile(kOldFile);
}

// Gives the complete new file the name OPERNAM.DAT. Without hard links the
// input becomes OPERNAM.OLD first, and gets its name back when the second
// rename fails.
bool renameNewFile() {
    if (!oldIsLink && !renameFile(kDataFile, kOldFile)) return false;
    if (!renameFile(kNewFile, kDataFile)) {
        if (!oldIsLink) renameFile(kOldFile, kDataFile);
        return false;
    }
    committed = true;
    return true;
}

// Closes the input and OP.BAD (the new file is closed before its rename),
// reporting a failed close, and settles the exit code.
int closeAll(OutputFile& bad, const OutputFile& sorted, bool namesOnDisk) {
    const bool inputClosed = closeFile(input);
    if (!inputClosed) tell(Stream::kErr, kCloseFailed, committed ? kOldFile : kDataFile);
    noteFailure(bad, closeFile(bad.file));
    if (!inputClosed || bad.failed || sorted.failed || !namesOnDisk) return kFailedStatus;
    return kCompleteStatus;
}

// Keeps the input as OPERNAM.OLD, writes the sorted records as the new
// OPERNAM.DAT and closes the files: the run's exit code.
int replaceRecordFile(OutputFile& bad) {
    if (!inputUnchanged(input)) {
        tell(Stream::kErr, kChanged, kDataFile);
        return kHaltStatus;
    }
    deleteFile(kOldFile);
    if (!keepInputAsOld()) {
        tell(Stream::kErr, kCantRename, kDataFile, kOldFile);
        return kHaltStatus;
    }
    tell(Stream::kOut, kRenaming, kDataFile, kOldFile);

    OutputFile sorted{kDataFile, sortedBuffer};
    if (!createNewFile(sorted.file, kNewFile, input)) {
        leaveRecordsInOld();
        tell(Stream::kErr, kCantOpen, kDataFile);
        return kHaltStatus;
    }
    tell(Stream::kOut, kBadCount, rejected, kBadFile);

    unsigned written = 0;
    for (std::uint16_t i = 0; i < kept; ++i) {
        writeOut(sorted, recordBytes(*recordTable[i]));
        ++written;
        if (written % kProgressStep == 0) tell(Stream::kOut, kWriteProgress, static_cast<int>(written));
    }
    finishOut(sorted);
    noteFailure(sorted, closeFile(sorted.file));
    tell(Stream::kOut, kWriteCount, static_cast<int>(written));

    // A new file that is not whole never becomes OPERNAM.DAT: the input keeps the name.
    if (sorted.failed) {
        dropNewFile();
        return closeAll(bad, sorted, true);
    }
    // Nor does one made from an input that changed meanwhile (a record added).
    if (!inputUnchanged(input)) {
        dropNewFile();
        tell(Stream::kErr, kChanged, kDataFile);
        return kHaltStatus;
    }
    // A second name is on disk before OPERNAM.DAT stops naming the input.
    if (oldIsLink && !syncDirectory()) {
        dropNewFile();
        tell(Stream::kErr, kDirectoryUnsynced, kDataFile);
        return closeAll(bad, sorted, false);
    }
    noteFailure(sorted, renameNewFile());
    if (sorted.failed) {
        dropNewFile();
        return closeAll(bad, sorted, true);
    }
    const bool namesOnDisk = syncDirectory();
    if (!namesOnDisk) tell(Stream::kErr, kNamesUnsynced);
    return closeAll(bad, sorted, namesOnDisk);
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

    tell(Stream::kOut, kTitle, kDataFile);
    tell(Stream::kOut, kCopyNote, kDataFile, kOldFile);
    const LockResult lock = lockDirectory();
    if (lock == LockResult::kBusy) {
        tell(Stream::kErr, kBusy);
        return kHaltStatus;
    }
    if (lock == LockResult::kNoDirectory) {
        tell(Stream::kErr, kNoDirectory);
        return kHaltStatus;
    }

    recordTable = static_cast<RecordBlock**>(std::calloc(kTableSize, sizeof(RecordBlock*)));
    if (recordTable == nullptr) {
        tell(Stream::kErr, kNoTable);
        return kHaltStatus;
    }

    const Presence leftover = findName(kNewFile);
    if (leftover == Presence::kUnknown) {
        tell(Stream::kErr, kCantLook, kNewFile);
        return kHaltStatus;
    }
    if (leftover == Presence::kPresent) {
        tell(Stream::kErr, kCantOpen, kDataFile);
        tellLeftover();
        return kHaltStatus;
    }
    if (!openRecordFile(input, kDataFile)) {
        tell(Stream::kErr, kCantOpen, kDataFile);
        return kHaltStatus;
    }
    // Nothing is changed for a back-up that is the input itself, or that
    // an empty input would replace.
    const OtherFile old = lookAtOther(kOldFile, input);
    if (haltOnOldIsInput(old)) return kHaltStatus;
    if (inputEmpty(input) && old.holdsData) {
        tell(Stream::kErr, kEmptyInput, kDataFile, kOldFile);
        return kHaltStatus;
    }

    OutputFile bad{kBadFile, badBuffer};
    if (!openListFile(bad.file, kBadFile, input)) {
        tell(Stream::kErr, kCantOpen, kBadFile);
        return kHaltStatus;
    }

    // Every record not kept is listed in OP.BAD: a record that finds no
    // room, in memory or in the table, halts the run with nothing changed.
    const int lastYear = lastStandingYear(currentYear());
    recordTable[0] = newRecordBlock();
    if (recordTable[0] == nullptr) return haltOutOfMemory(bad);

    for (;;) {
        RecordBlock& block = *recordTable[kept];
        const ReadResult read = readRecord(input, block.record);
        if (read == ReadResult::kError) {
            tell(Stream::kErr, kCantRead, kDataFile);
            return kHaltStatus;
        }
        if (read == ReadResult::kEnd) break;

        if (!isPlausibleCall(block.record)) {
            listBadCall(bad, block);
            continue;
        }
        block.slot = kept;
        stampDateKey(block, lastYear);
        ++kept;
        if (kept % kProgressStep == 0) tell(Stream::kOut, kReadProgress, static_cast<int>(kept));
        if (kept == kTableSize) {
            const Rest rest = screenTheRest(bad);
            if (rest == Rest::kReadFailed) {
                tell(Stream::kErr, kCantRead, kDataFile);
                return kHaltStatus;
            }
            if (rest == Rest::kOneToKeep) {
                finishOut(bad);
                tell(Stream::kErr, kRecordLimit, unsigned{kTableSize}, kDataFile, kOldFile);
                return kHaltStatus;
            }
            break;
        }
        recordTable[kept] = newRecordBlock();
        if (recordTable[kept] == nullptr) return haltOutOfMemory(bad);
    }

    finishOut(bad);  // OP.BAD is complete and on disk before anything is renamed
    tell(Stream::kOut, kReadCount, static_cast<int>(kept));
    tell(Stream::kOut, kSorting);
    sortNewestFirst(recordTable, kept);

    // From here on a signal to stop waits until the files are settled.
    holdStopSignals();
    const int status = replaceRecordFile(bad);
    releaseStopSignals();
    return status;
}
