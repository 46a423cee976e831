// dedupe: copies NEWOPER.STD to NEWOPER.DED, keeping only the first line of
// each run of adjacent lines with the same match key, and shows how many
// lines it read, dropped and wrote.
#include "common/info_option.h"
#include "linefile/linefile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

// The files, named by role, and the numbers they are open under.
const std::string kInputFile = "NEWOPER.STD";
const std::string kOutputFile = "NEWOPER.DED";
constexpr int kInput = 1;
constexpr int kOutput = 2;

// A line's match key is its first 15 bytes, or the whole line when shorter.
constexpr std::size_t kMatchKeyLength = 15;

ProgramInfo programInfo() {
    return {"dedupe", "",
            "Removes repeated lines from the sorted operator list, keeping the first of each run of adjacent "
            "lines whose first " +
                std::to_string(kMatchKeyLength) +
                " characters agree, and shows how many lines it read, dropped and wrote. It reads " + kInputFile +
                " and writes the lines it keeps to " + kOutputFile + ". " + kNoArguments};
}

bool sameMatchKey(std::string_view a, std::string_view b) {
    // Lines of 15 bytes or more, nearly all: one comparison of a known
    // length, which the compiler does in place.
    if (a.size() >= kMatchKeyLength && b.size() >= kMatchKeyLength)
        return std::memcmp(a.data(), b.data(), kMatchKeyLength) == 0;
    return a.substr(0, kMatchKeyLength) == b.substr(0, kMatchKeyLength);
}

void printCount(std::string_view label, std::int16_t count) {
    printText(label);
    printNumber(count);
    printLineEnd();
}

}  // namespace

int main(int argc, char** argv) {
    answerInfoOption(argc, argv, programInfo());
    programStart();
    std::int16_t readCount = 0;
    std::int16_t duplicateCount = 0;
    std::int16_t writtenCount = 0;

    openForInput(kInput, kInputFile, kRecordLength);
    openForOutput(kOutput, kOutputFile, kRecordLength);
    std::string keptLine = readLine(kInput);
    countUp(readCount);
    std::string nextLine;
    while (!atEnd(kInput)) {
        readLine(kInput, nextLine);
        countUp(readCount);
        if (sameMatchKey(nextLine, keptLine)) {
            countUp(duplicateCount);
        } else {
            writeText(kOutput, keptLine);
            endLine(kOutput);
            countUp(writtenCount);
            std::swap(keptLine, nextLine);
        }
    }
    writeText(kOutput, keptLine);
    endLine(kOutput);
    countUp(writtenCount);
    syncOutputs();  // on disk before the report says it is finished

    printLineEnd();
    printCount("Number of records read in     = ", readCount);
    printCount("Number of duplicates          = ", duplicateCount);
    printCount("Number of records written out = ", writtenCount);
    printLineEnd();
    printText("PROGRAM FINISHED.");
    printLineEnd();
    programEnd();
}
