// weedout: drops from the operator list OPERNAM.ASC every line not updated
// for three months or more, or with a blank call sign, and lists each line
// it drops, with a summary of counts, in the ditch report DITCH.SUM.
#include "common/info_option.h"
#include "linefile/linefile.h"
#include "weedout/today.h"
#include "weedout/weeder.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The files, named by role.
const std::string kInputFile = "OPERNAM.ASC";
const std::string kNewListFile = "NEWOPER.ASC";
const std::string kDitchFile = "DITCH.SUM";

ProgramInfo programInfo() {
    return {"weedout", "",
            "Drops from the operator list every line not updated for three months or more, or with a blank "
            "call sign. It reads " +
                kInputFile + ", and writes its first line and the lines it keeps to " + kNewListFile +
                " and each line it drops, with a summary of counts, to " + kDitchFile + ". " + kNoArguments};
}

// The numbers the files are open under.
constexpr int kInput = 1;
constexpr int kNewList = 2;
constexpr int kDitch = 3;

void printBanner() {
    printLineEnd();
    for (std::string_view line : {
             "**********************************************************************",
             "*                                                                    *",
             "*  TOLVA PROGRAM TO WEED OUT ENTRIES IN ASCII FILE PRODUCED FROM     *",
             "*  OPERNAM.DAT WHICH HAVE NOT BEEN UPDATED FOR 3 MONTHS OR MORE.     *",
             "*                 VERSION 1.2 DATED 11 JUN 1992                      *",
             "*                                                                    *",
             "**********************************************************************",
         }) {
        printText(line);
        printLineEnd();
    }
    printLineEnd();
}

void writeHeading(const Cutoff& cutoff) {
    writeText(kDitch, "RECORDS LAST UPDATED BEFORE ");
    writeText(kDitch, cutoff.monthName);
    writeText(kDitch, " ");
    writeText(kDitch, cutoff.yearText);
    writeText(kDitch, " WILL BE DITCHED.");
    endLine(kDitch);
    writeText(kDitch, "===================================================");
    endLine(kDitch);
    writeText(kDitch, " ");
    endLine(kDitch);
}

void writeCountLine(std::string_view label, std::int16_t count) {
    writeText(kDitch, label);
    writeText(kDitch, countField(count));
    endLine(kDitch);
}

void writeSummary(std::int16_t readIn, std::int16_t ditched, std::int16_t retained) {
    writeText(kDitch, " ");
    endLine(kDitch);
    writeText(kDitch, "SUMMARY:-");
    endLine(kDitch);
    writeCountLine("NUMBER OF RECORDS READ IN        = ", readIn);
    writeCountLine("NUMBER OF RECORDS DITCHED        = ", ditched);
    writeCountLine("NUMBER OF RECORDS RETAINED       = ", retained);
    writeCountLine("NUMBER OF RECORDS IN NEW OPERNAM = ", retained);
}

}  // namespace

int main(int argc, char** argv) {
    answerInfoOption(argc, argv, programInfo());
    programStart();
    printBanner();
    const MonthTable months = buildMonthTable();
    const CalendarMonth today = currentMonth();
    const Cutoff cutoff = computeCutoff(months, today.month, today.year);

    openForInput(kInput, kInputFile, kRecordLength);
    openForOutput(kNewList, kNewListFile, kRecordLength);
    openForOutput(kDitch, kDitchFile, kRecordLength);
    writeHeading(cutoff);
    writeText(kNewList, readLine(kInput));  // the first line is copied unexamined
    endLine(kNewList);

    std::int16_t readIn = 0, ditched = 0, retained = 0;
    std::string matchedMonthNumber;
    std::string line;
    while (!atEnd(kInput)) {
        readLine(kInput, line);
        countUp(readIn);
        const Judgement judgement = judgeLine(line, months, cutoff, matchedMonthNumber);
        if (judgement.outcome == Outcome::kRetained) {
            writeText(kNewList, line);
            endLine(kNewList);
            countUp(retained);
        } else {
            // Too old or a blank call sign: the entry's pieces (empty ones
            // write nothing).
            for (std::string_view piece : judgement.ditchPieces) writeText(kDitch, piece);
            endLine(kDitch);
            countUp(ditched);
        }
    }
    writeSummary(readIn, ditched, retained);
    syncOutputs();  // both files on disk before the closing line says so

    printText("Program ended.");
    printLineEnd();
    programEnd();
}
