// dedupe: copies NEWOPER.STD to NEWOPER.DED, keeping only the first line of
// each run of adjacent lines with the same match key, and shows how many
// lines it read, dropped and wrote.
#include "common/info_option.h"
#include "linefile/linefile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace {

const std::string kStdFile = "NEWOPER.STD";
const std::string kDedFile = "NEWOPER.DED";
constexpr int kStdNumber = 1;
constexpr int kDedNumber = 2;
constexpr int kRecordLength = 128;

// A line's match key is its first 15 bytes, or the whole line when shorter.
constexpr std::size_t kMatchKeyLength = 15;

ProgramInfo programInfo() {
    return {"dedupe", "",
            "Removes repeated lines from the sorted operator list, keeping the first of "
            "each run of adjacent lines whose first " + std::to_string(kMatchKeyLength) +
            " characters agree, and shows how many lines it read, dropped and wrote. It "
            "reads " + kStdFile + " and writes the lines it keeps to " + kDedFile + ". " +
            kNoArguments};
}

bool sameMatchKey(std::string_view a, std::string_view b) {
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

    openForInput(kStdNumber, kStdFile, kRecordLength);
    openForOutput(kDedNumber, kDedFile, kRecordLength);
    std::string keptLine = readLine(kStdNumber);
    countUp(readCount);
    while (!atEnd(kStdNumber)) {
        std::string nextLine = readLine(kStdNumber);
        countUp(readCount);
        if (sameMatchKey(nextLine, keptLine)) {
            countUp(duplicateCount);
        } else {
            writeText(kDedNumber, keptLine);
            endLine(kDedNumber);
            countUp(writtenCount);
            keptLine = std::move(nextLine);
        }
    }
    writeText(kDedNumber, keptLine);
    endLine(kDedNumber);
    countUp(writtenCount);

    printLineEnd();
    printCount("Number of records read in     = ", readCount);
    printCount("Number of duplicates          = ", duplicateCount);
    printCount("Number of records written out = ", writtenCount);
    printLineEnd();
    printText("PROGRAM FINISHED.");
    printLineEnd();
    programEnd();
}
