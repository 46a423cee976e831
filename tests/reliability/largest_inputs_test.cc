// The largest inputs each program takes run to the end; one line or record
// more meets the limit with the file states it must leave.
#include "tests/faults/fault_run.h"
#include "tests/faults/test_files.h"
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs weedout, dedupe and callord on generated files that hold exactly as much as each takes,
// then on files past that, and compares what they write with expected text built alongside the
// input. Line and record text depends only on an index, so a test can rebuild any line it expects.
// The helpers for weedout and callord fill a scratch directory, run the program and copy its files
// into strings for the tests to check. Exit status does not tell a full run from a stopped one
// here, so the tests also read the error text.
constexpr int kMaxLines = 32767;
constexpr int kMaxKept = 16383;
using faults::kRecordSize;
const char* const kToday = "2026-06-15 12:00:00";

// ---- weedout ----------------------------------------------------------------

// Operator line `i`: every third one last connected in 1995 (ditched in
// June 2026), the others in May 2026 (retained).
std::string weedLine(int i) {
    char call[16];
    std::snprintf(call, sizeof call, "QA%dB%05d", i % 10, i);
    std::string line(130, ' ');
    line.replace(0, std::char_traits<char>::length(call), call);
    // Both replacements put in as many characters as they take out, so the line stays 130 long,
    // with the last two digits of the year at offsets 124 and 125.
    line.replace(118, 8, i % 3 == 0 ? "Feb-1995" : "May-2026");
    return line;
}

struct WeedRun {
    harness::RunResult result;
    std::string input, kept, report;
    // Both grow in input order. The report's heading and summary are left to the tests, because a
    // stopped run has no summary.
    std::string expectedKept, expectedEntries;
};

// weedout on a header and `lines` operator lines; the expected outputs
// cover the first `judged` of them.
WeedRun runWeedout(int lines, int judged) {
    WeedRun w;
    const std::string header = "CALL SIGN    NAME                         LAST CONNECT";
    w.input = header + "\r\n";
    // The header is copied through like a retained line but is not counted, so the file holds one
    // line more than the number the report gives.
    w.expectedKept = w.input;
    for (int i = 1; i <= lines; ++i) {
        const std::string line = weedLine(i);
        w.input += line + "\r\n";
        // Lines past `judged` go into the input alone. 32768 % 3 is 2, so the line beyond the
        // limit is of the retained kind and would show in NEWOPER.ASC if it were judged.
        if (i > judged) continue;
        if (i % 3 == 0) w.expectedEntries += line.substr(0, 12) + " LAST CONNECT - Feb '95.\r\n";
        else w.expectedKept += line + "\r\n";
    }
    harness::ScratchDir dir;
    dir.write("OPERNAM.ASC", w.input);
    harness::RunOptions options;
    // Which lines are too old depends on today's date, so the clock is fixed; otherwise the May
    // 2026 lines would in time be ditched too.
    options.fakeTime = kToday;
    w.result = harness::runProgram(harness::programPath("weedout"), dir.path(), options);
    w.kept = dir.read("NEWOPER.ASC");
    w.report = dir.read("DITCH.SUM");
    EXPECT_EQ(dir.read("OPERNAM.ASC"), w.input);
    return w;
}

// The cut-off month follows from the faked date in June 2026, so this text has to change together
// with kToday.
const std::string kWeedHeading =
    "RECORDS LAST UPDATED BEFORE Mar 26 WILL BE DITCHED.\r\n"
    "===================================================\r\n"
    " \r\n";

TEST(LargestInputs, WeedoutTakes32767LinesAfterTheFirst) {
    SKIP_WITHOUT_FAKETIME();
    const WeedRun w = runWeedout(kMaxLines, kMaxLines);
    EXPECT_EQ(w.result.status, 0);
    EXPECT_EQ(w.result.err.find("Error"), std::string::npos) << w.result.err;
    EXPECT_NE(w.result.err.find("Program ended."), std::string::npos);
    EXPECT_EQ(w.kept, w.expectedKept);
    // 32767 / 3 gives 10922 ditched lines, which leaves 21845. The percent signs are literal text
    // of the report.
    EXPECT_EQ(w.report, kWeedHeading + w.expectedEntries +
                            " \r\n"
                            "SUMMARY:-\r\n"
                            "NUMBER OF RECORDS READ IN        = %32767 \r\n"
                            "NUMBER OF RECORDS DITCHED        = %10922 \r\n"
                            "NUMBER OF RECORDS RETAINED       = %21845 \r\n"
                            "NUMBER OF RECORDS IN NEW OPERNAM = %21845 \r\n");
}

// The 32768th line after the first stops the run before it is judged: no
// summary, nothing written for that line.
TEST(LargestInputs, WeedoutStopsWithError6AtThe32768thLineAfterTheFirst) {
    SKIP_WITHOUT_FAKETIME();
    const WeedRun w = runWeedout(kMaxLines + 1, kMaxLines);
    // A stop at the limit also exits with 0; the error number and the absent closing line are what
    // show it.
    EXPECT_EQ(w.result.status, 0);
    std::size_t at = 0;
    EXPECT_EQ(faults::reportedError(w.result.err, at), 6) << w.result.err;
    EXPECT_EQ(w.result.err.find("Program ended."), std::string::npos);
    EXPECT_EQ(w.kept, w.expectedKept);
    EXPECT_EQ(w.report, kWeedHeading + w.expectedEntries);
}

// ---- dedupe -----------------------------------------------------------------

// Lines in pairs that share their first 15 bytes: line 2k and 2k+1.
std::string dedupeLine(int i) {
    char line[64];
    std::snprintf(line, sizeof line, "QA1B-%010d copy %d", i / 2, i % 2);
    return line;
}

TEST(LargestInputs, DedupeTakes32767Lines) {
    std::string input, expected;
    for (int i = 0; i < kMaxLines; ++i) {
        input += dedupeLine(i) + "\r\n";
        // The first line of a pair is the one kept. The last index, 32766, is even and has no
        // partner, hence 16384 lines written and 16383 duplicates.
        if (i % 2 == 0) expected += dedupeLine(i) + "\r\n";
    }
    harness::ScratchDir dir;
    dir.write("NEWOPER.STD", input);
    const harness::RunResult r = harness::runProgram(harness::programPath("dedupe"), dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("NEWOPER.DED"), expected);
    EXPECT_EQ(r.err,
              "\r\n"
              "Number of records read in     =  32767 \r\n"
              "Number of duplicates          =  16383 \r\n"
              "Number of records written out =  16384 \r\n"
              "\r\n"
              "PROGRAM FINISHED.\r\n");
}

// The 32768th line stops the run right after it is read: the kept line
// still pending (line 32767) is not written.
TEST(LargestInputs, DedupeStopsWithError6AtThe32768thLine) {
    std::string input, expected;
    for (int i = 0; i <= kMaxLines; ++i) {
        input += dedupeLine(i) + "\r\n";
        // The bound leaves out index 32766, the line still pending at the stop, so the last line
        // expected is index 32764.
        if (i % 2 == 0 && i < kMaxLines - 1) expected += dedupeLine(i) + "\r\n";
    }
    harness::ScratchDir dir;
    dir.write("NEWOPER.STD", input);
    const harness::RunResult r = harness::runProgram(harness::programPath("dedupe"), dir.path());
    EXPECT_EQ(r.status, 0);
    std::size_t at = 0;
    EXPECT_EQ(faults::reportedError(r.err, at), 6) << r.err;
    EXPECT_EQ(r.err.find("Number of"), std::string::npos);
    EXPECT_EQ(dir.read("NEWOPER.DED"), expected);
}

// ---- callord ----------------------------------------------------------------

struct CallordRun {
    harness::RunResult result;
    std::string input, sorted, old, bad;
};

// callord puts its result under the name of its input, so `sorted` is read from the same file that
// `input` was written to. The files are read before the scratch directory goes out of scope.
CallordRun runCallord(const std::string& input) {
    harness::ScratchDir dir;
    dir.write("OPERNAM.DAT", input);
    CallordRun c;
    c.input = input;
    c.result = harness::runProgram(harness::programPath("callord"), dir.path());
    c.sorted = dir.read("OPERNAM.DAT");
    c.old = dir.read("OPERNAM.OLD");
    c.bad = dir.read("OP.BAD");
    return c;
}

std::string goodRecord(int i) { return faults::makeRecord("QA1BC", "15-Mar-1992", static_cast<unsigned>(i)); }
// Only the lower-case call sets this apart from goodRecord, so that alone is what gets it
// rejected.
std::string badRecord(int i) { return faults::makeRecord("qa1bc", "15-Mar-1992", static_cast<unsigned>(i)); }

std::vector<std::string> recordsOf(const std::string& bytes) {
    std::vector<std::string> records;
    // Bytes after the last whole record are dropped. Sorting makes the comparison blind to output
    // order, yet a lost, doubled or altered record still shows.
    for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize)
        records.push_back(bytes.substr(at, kRecordSize));
    std::sort(records.begin(), records.end());
    return records;
}

const std::string kLimitNote = "record limit of 16383 reached: the records after it are only in OPERNAM.OLD\r\n";

TEST(LargestInputs, CallordKeeps16383RecordsWithoutANote) {
    std::string input;
    for (int i = 0; i < kMaxKept; ++i) input += goodRecord(i);
    const CallordRun c = runCallord(input);
    EXPECT_EQ(c.result.status, 3);
    // A table filled exactly to its limit with nothing after it is not an overflow, so the limit
    // note must not appear.
    EXPECT_EQ(c.result.err, "");
    EXPECT_EQ(c.old, input);
    EXPECT_EQ(recordsOf(c.sorted), recordsOf(input));
    EXPECT_NE(c.result.out.find("16383 records read\r\n"), std::string::npos);
    EXPECT_NE(c.result.out.find("16383 records written\r\n"), std::string::npos);
}

// More passing records than the table holds, bad calls among them: reading
// stops at the 16383rd kept one, and what follows stays in OPERNAM.OLD only.
TEST(LargestInputs, CallordStopsReadingAtTheRecordLimit) {
    std::string input, kept;
    int badBefore = 0;
    for (int i = 0; i < kMaxKept; ++i) {
        // Bad records go in before good ones 0, 16 and so on up to 16368, 1024 in all. They must
        // not use up places in the table.
        if (i % 16 == 0) {
            input += badRecord(i);
            ++badBefore;
        }
        input += goodRecord(i);
        kept += goodRecord(i);
    }
    // Nothing here may be processed: the extra bad record must not add a line to OP.BAD, while all
    // of it, the 50 stray bytes included, must still be in OPERNAM.OLD.
    input += goodRecord(kMaxKept) + badRecord(kMaxKept) + std::string(50, 'x');
    const CallordRun c = runCallord(input);
    EXPECT_EQ(c.result.status, 3);
    EXPECT_EQ(c.result.err, kLimitNote);
    EXPECT_EQ(c.old, input);
    EXPECT_EQ(recordsOf(c.sorted), recordsOf(kept));
    EXPECT_EQ(std::count(c.bad.begin(), c.bad.end(), '\n'), badBefore);
    EXPECT_NE(c.result.out.find(std::to_string(badBefore) + " bad calls kicked out"), std::string::npos);
    EXPECT_NE(c.result.out.find("16383 records written\r\n"), std::string::npos);
}

// More than 32767 bad calls are counted right.
TEST(LargestInputs, CallordCounts32768BadCalls) {
    std::string input;
    // Indexes 0 to 32767 make 32768 records, one more than a signed 16-bit counter can hold.
    for (int i = 0; i <= kMaxLines; ++i) input += badRecord(i);
    const CallordRun c = runCallord(input);
    EXPECT_EQ(c.result.status, 3);
    EXPECT_EQ(c.old, input);
    // With no record kept the new file is empty, and the run still ends with its usual status.
    EXPECT_EQ(c.sorted, "");
    EXPECT_EQ(std::count(c.bad.begin(), c.bad.end(), '\n'), kMaxLines + 1);
    EXPECT_NE(c.result.out.find("32768 bad calls kicked out and stored in OP.BAD for examination\r\n"),
              std::string::npos);
}

}  // namespace
