// callord: sorts OPERNAM.DAT by last-connection date, newest first, and
// lists the records with implausible call signs in OP.BAD.
#include "callord/callord.h"
#include "callord/host.h"
#include "common/info_option.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* const kDataFile = "OPERNAM.DAT";
const char* const kOldFile = "OPERNAM.OLD";
const char* const kBadFile = "OP.BAD";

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

constexpr std::uint16_t kTableSize = 16383;
constexpr unsigned kProgressStep = 100;

// Exit codes: a halt, a complete run (the three files closed) and a run
// whose output was not all written.
constexpr int kHaltStatus = 0;
constexpr int kCompleteStatus = 3;
constexpr int kFailedStatus = 255;

// Program-wide state of the run; the blocks live until the program ends.
RecordBlock** recordTable = nullptr;
std::uint16_t kept = 0;
std::int32_t rejected = 0;

std::string format(const char* text, ...) {
    char buffer[256];
    va_list args;
    va_start(args, text);
    std::vsnprintf(buffer, sizeof buffer, text, args);
    va_end(args);
    return buffer;
}

ProgramInfo programInfo() {
    return {"callord", "",
            std::string("Sorts the operator records by last-connection date, newest first, and "
                        "screens out implausible call signs. It reads ") + kDataFile +
                ", keeps it untouched as " + kOldFile + ", and writes the sorted records as a new " +
                kDataFile + " and each rejected one as a line of " + kBadFile + ". " + kNoArguments};
}

// One output file and whether a write to it has failed yet.
struct OutputFile {
    const char* name;
    std::FILE* file = nullptr;
    bool failed = false;
};

// Writes to an output file; the first failure is reported, the run goes on.
void writeOut(OutputFile& out, std::string_view bytes) {
    if (writeBytes(out.file, bytes) || out.failed) return;
    out.failed = true;
    say(stderr, format(kWriteFailed, out.name));
}

// Flushes an output file; a failure not yet reported is reported now.
void flushOut(OutputFile& out) {
    if (flushBytes(out.file) || out.failed) return;
    out.failed = true;
    say(stderr, format(kWriteFailed, out.name));
}

bool newestBefore(const RecordBlock* a, const RecordBlock* b) { return newestFirst(*a, *b) < 0; }

RecordBlock* newBlock() { return static_cast<RecordBlock*>(std::calloc(1, sizeof(RecordBlock))); }

std::string_view recordBytes(const RecordBlock& block) {
    return {reinterpret_cast<const char*>(block.record.bytes.data()), kRecordSize};
}

// True when the file still holds at least one whole record after the cap.
bool wholeRecordLeft(std::FILE* input) {
    OperatorRecord spare;
    return readRecord(input, spare) == ReadResult::kRecord;
}

// Closes the three files in one step and settles the exit code.
int closeAll(std::FILE* input, const OutputFile& bad, const OutputFile& sorted) {
    bool closeFailed = false;
    for (std::FILE* file : {input, bad.file, sorted.file})
        closeFailed = (std::fclose(file) != 0) || closeFailed;
    if (closeFailed || bad.failed || sorted.failed) return kFailedStatus;
    return kCompleteStatus;
}

}  // namespace

int main(int argc, char** argv) {
    answerInfoOption(argc, argv, programInfo());
    ignoreBrokenPipe();

    say(stdout, format(kTitle, kDataFile));
    say(stdout, format(kCopyNote, kDataFile, kOldFile));

    recordTable = static_cast<RecordBlock**>(std::calloc(kTableSize, sizeof(RecordBlock*)));
    if (recordTable == nullptr) {
        say(stderr, kNoTable);
        return kHaltStatus;
    }

    std::FILE* input = openRecordFile(kDataFile);
    if (input == nullptr) {
        say(stderr, format(kCantOpen, kDataFile));
        return kHaltStatus;
    }

    OutputFile bad{kBadFile};
    bad.file = createFile(kBadFile);
    if (bad.file == nullptr) {
        say(stderr, format(kCantOpen, kBadFile));
        return kHaltStatus;
    }

    const int lastYear = lastStandingYear(currentYear());
    recordTable[0] = newBlock();
    if (recordTable[0] == nullptr) say(stderr, format(kNoBlock, 0u));

    while (recordTable[kept] != nullptr) {
        RecordBlock& block = *recordTable[kept];
        const ReadResult read = readRecord(input, block.record);
        if (read == ReadResult::kError) {
            say(stderr, format(kCantRead, kDataFile));
            return kHaltStatus;
        }
        if (read == ReadResult::kEnd) break;

        if (!isPlausibleCall(block.record)) {
            ++rejected;
            writeOut(bad, dosText(badCallLine(kept, block)));
            continue;
        }
        block.slot = kept;
        stampDateKey(block, lastYear);
        ++kept;
        if (kept % kProgressStep == 0) say(stdout, format(kReadProgress, static_cast<int>(kept)));
        if (kept == kTableSize) {
            if (wholeRecordLeft(input)) say(stderr, format(kRecordLimit, unsigned{kTableSize}, kOldFile));
            break;
        }
        recordTable[kept] = newBlock();
        if (recordTable[kept] == nullptr) say(stderr, format(kNoBlock, unsigned{kept}));
    }

    flushOut(bad);  // OP.BAD is complete before anything is renamed
    say(stdout, format(kReadCount, static_cast<int>(kept)));
    say(stdout, kSorting);
    std::sort(recordTable, recordTable + kept, newestBefore);

    deleteFile(kOldFile);
    if (std::rename(kDataFile, kOldFile) != 0) {
        say(stderr, format(kCantRename, kDataFile, kOldFile));
        return kHaltStatus;
    }
    say(stdout, format(kRenaming, kDataFile, kOldFile));

    OutputFile sorted{kDataFile};
    sorted.file = createFile(kDataFile);
    if (sorted.file == nullptr) {
        say(stderr, format(kCantOpen, kDataFile));
        return kHaltStatus;
    }
    say(stdout, format(kBadCount, rejected, kBadFile));

    unsigned written = 0;
    for (std::uint16_t i = 0; i < kept; ++i) {
        writeOut(sorted, recordBytes(*recordTable[i]));
        ++written;
        if (written % kProgressStep == 0) say(stdout, format(kWriteProgress, static_cast<int>(written)));
    }
    flushOut(sorted);
    say(stdout, format(kWriteCount, static_cast<int>(written)));

    return closeAll(input, bad, sorted);
}
