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
const char* const kRecordLimit = "record limit of %u reached: the records after it are only in %s\n";
const char* const kReadCount = "%3d records read\n";
const char* const kSorting = "sorting...\n";
const char* const kCantRename = "Can't rename %s to %s, halting program\n";
const char* const kRenaming = "CALLORD: renaming %s to %s\n";
const char* const kBadCount = "%d bad calls kicked out and stored in %s for examination\n";
const char* const kWriteProgress = "%3d records written\r";
const char* const kWriteCount = "%3d records written\n";
const char* const kWriteFailed = "write to %s failed\n";
const char* const kBusy = "another CALLORD is running in this directory, halting program\n";
// What a leftover new file means, by what else is there.
const char* const kLeftDataWhole = "interrupted run, %s is whole: rm %s, then run again\n";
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

// Formats a message and writes it to a console stream as DOS text.
void tell(Stream stream, const char* text, ...) {
    char buffer[256];
    va_list args;
    va_start(args, text);
    const int length = std::vsnprintf(buffer, sizeof buffer, text, args);
    va_end(args);
    const std::size_t size = length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof buffer - 1);
    say(stream, dosText({buffer, size}).view());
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

void writeOut(OutputFile& out, std::string_view bytes) { noteFailure(out, writeBytes(out.file, bytes)); }

// Hands the file's last bytes to the system and makes them reach the disk.
void finishOut(OutputFile& out) {
    noteFailure(out, flushBytes(out.file));
    noteFailure(out, syncFile(out.file));
}

std::string_view recordBytes(const RecordBlock& block) {
    return {reinterpret_cast<const char*>(block.record.bytes.data()), kRecordSize};
}

// True when the file still holds at least one whole record after the cap.
bool wholeRecordLeft() {
    OperatorRecord spare;
    return readRecord(input, spare) == ReadResult::kRecord;
}

// A new file left by a run that never ended: says what the keeper has and
// the commands that bring the records back.
void tellLeftover() {
    if (nameExists(kDataFile)) tell(Stream::kErr, kLeftDataWhole, kDataFile, kNewFile);
    else if (nameExists(kOldFile)) tell(Stream::kErr, kLeftInOld, kOldFile, kDataFile, kNewFile);
    else tell(Stream::kErr, kLeftAlone, kDataFile, kOldFile, kNewFile);
}

// The rename of the input to OPERNAM.OLD: a second name, so that
// OPERNAM.DAT stands for the input until the new file replaces it. Without
// hard links the rename itself waits for commitNewFile, and OPERNAM.OLD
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

// Gives the complete new file the name OPERNAM.DAT and puts the names on
// disk. Without hard links the input becomes OPERNAM.OLD first, and gets its
// name back when the second rename fails.
bool commitNewFile() {
    // A second name is on disk before OPERNAM.DAT stops naming the input.
    if (oldIsLink) syncDirectory();
    else if (!renameFile(kDataFile, kOldFile)) return false;
    if (!renameFile(kNewFile, kDataFile)) {
        if (!oldIsLink) renameFile(kOldFile, kDataFile);
        return false;
    }
    syncDirectory();
    return true;
}

// Closes the input and OP.BAD (the new file is closed before its rename)
// and settles the exit code.
int closeAll(const OutputFile& bad, const OutputFile& sorted) {
    const bool inputClosed = closeFile(input);
    const bool badClosed = closeFile(bad.file);
    if (!inputClosed || !badClosed || bad.failed || sorted.failed) return kFailedStatus;
    return kCompleteStatus;
}

// Keeps the input as OPERNAM.OLD, writes the sorted records as the new
// OPERNAM.DAT and closes the files: the run's exit code.
int replaceRecordFile(const OutputFile& bad) {
    deleteFile(kOldFile);
    if (!keepInputAsOld()) {
        tell(Stream::kErr, kCantRename, kDataFile, kOldFile);
        return kHaltStatus;
    }
    tell(Stream::kOut, kRenaming, kDataFile, kOldFile);

    OutputFile sorted{kDataFile, sortedBuffer};
    if (!createNewFile(sorted.file, kNewFile)) {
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
    if (!sorted.failed) noteFailure(sorted, commitNewFile());
    if (sorted.failed) deleteFile(kNewFile);
    return closeAll(bad, sorted);
}

}  // namespace

int main(int argc, char** argv) {
    // The texts are built only when asked for: a plain run allocates nothing here.
    if (argc == 2) answerInfoOption(argc, argv, programInfo());
    keepStandardStreams();
    ignoreBrokenPipe();

    tell(Stream::kOut, kTitle, kDataFile);
    tell(Stream::kOut, kCopyNote, kDataFile, kOldFile);
    if (lockDirectory() == LockResult::kBusy) {
        tell(Stream::kErr, kBusy);
        return kHaltStatus;
    }

    recordTable = static_cast<RecordBlock**>(std::calloc(kTableSize, sizeof(RecordBlock*)));
    if (recordTable == nullptr) {
        tell(Stream::kErr, kNoTable);
        return kHaltStatus;
    }

    if (nameExists(kNewFile)) {
        tell(Stream::kErr, kCantOpen, kDataFile);
        tellLeftover();
        return kHaltStatus;
    }
    if (!openRecordFile(input, kDataFile)) {
        tell(Stream::kErr, kCantOpen, kDataFile);
        return kHaltStatus;
    }

    OutputFile bad{kBadFile, badBuffer};
    if (!openListFile(bad.file, kBadFile, input)) {
        tell(Stream::kErr, kCantOpen, kBadFile);
        return kHaltStatus;
    }

    const int lastYear = lastStandingYear(currentYear());
    recordTable[0] = newRecordBlock();
    if (recordTable[0] == nullptr) tell(Stream::kErr, kNoBlock, 0u);

    while (recordTable[kept] != nullptr) {
        RecordBlock& block = *recordTable[kept];
        const ReadResult read = readRecord(input, block.record);
        if (read == ReadResult::kError) {
            tell(Stream::kErr, kCantRead, kDataFile);
            return kHaltStatus;
        }
        if (read == ReadResult::kEnd) break;

        if (!isPlausibleCall(block.record)) {
            ++rejected;
            writeOut(bad, dosText(badCallLine(kept, block).view()).view());
            continue;
        }
        block.slot = kept;
        stampDateKey(block, lastYear);
        ++kept;
        if (kept % kProgressStep == 0) tell(Stream::kOut, kReadProgress, static_cast<int>(kept));
        if (kept == kTableSize) {
            if (wholeRecordLeft()) tell(Stream::kErr, kRecordLimit, unsigned{kTableSize}, kOldFile);
            break;
        }
        recordTable[kept] = newRecordBlock();
        if (recordTable[kept] == nullptr) tell(Stream::kErr, kNoBlock, unsigned{kept});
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
