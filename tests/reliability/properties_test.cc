// The invariants of callord and weedout on many random files from fixed
// seeds: nothing lost, nothing written twice, counts that add up.
#include "callord/callord.h"
#include "tests/harness/program_run.h"
#include "tests/harness/records.h"
#include "tests/reliability/random_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using reliability::GeneratedRecord;
using reliability::uniform;

// Generates random inputs, runs the real program on each, and checks how output relates to input
// instead of comparing with stored files. For callord the generator also tells each record's key
// and whether it should be kept, from which the test works out the expected order and the list of
// rejects. For weedout it gives only lines, so the test pairs them one by one with retained lines
// or ditch entries. Each seed starts a fresh generator and is named in the trace, so a failure can
// be reproduced, and the clock is faked to keep results independent of the day.
const char* const kToday = "2026-06-15 12:00:00";

// The lines of a CR LF text, without their line ends; a last line without
// one is a failure.
std::vector<std::string> crlfLines(const std::string& text) {
    // Only the pair CR LF ends a line, so a lone CR or LF stays in the text. The failure for an
    // unfinished last line does not stop the test; the lines before it are still returned.
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CR LF at the end";
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The bytes of a record other than the separators and year text that
// stamping may change.
std::string unstamped(std::string record) {
    // Masking keeps the record's length, so a record taken from the input and the same one after
    // stamping become equal strings and can serve as one map key.
    record[kFirstSeparatorOffset] = record[kSecondSeparatorOffset] = '?';
    record.replace(kYearOffset, 4, 4, '?');
    return record;
}

std::int32_t keyOf(const std::map<std::string, std::int32_t>& keys, const std::string& record) {
    // `at` throws for a record that was never kept, so an altered record fails the test instead of
    // passing with a key of zero.
    return keys.at(unstamped(record));
}

TEST(CallordProperties, KeepsTheInputAndWritesEachRecordOnceNewestFirst) {
    SKIP_WITHOUT_FAKETIME();
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const std::vector<GeneratedRecord> records = reliability::randomRecords(rng, uniform(rng, 0, 400));
        std::string input;
        for (const auto& r : records) input += r.bytes;
        // On a draw of zero the file ends in a fragment of at most kRecordSize - 1 bytes. It must
        // survive in OPERNAM.OLD but produce neither a record nor an OP.BAD line.
        input += std::string(
            static_cast<std::size_t>(uniform(rng, 0, 2) == 0 ? uniform(rng, 1, static_cast<int>(kRecordSize) - 1) : 0),
            'z');

        harness::ScratchDir dir;
        dir.write("OPERNAM.DAT", input);
        harness::RunOptions options;
        options.fakeTime = kToday;
        const harness::RunResult r = harness::runProgram(harness::programPath("callord"), dir.path(), options);
        ASSERT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir.read("OPERNAM.OLD"), input);

        // Each kept record exactly once, stamped, by key newest first.
        std::map<std::string, std::int32_t> keys;
        std::vector<std::string> kept;
        unsigned keptBefore = 0;
        std::string badLines;
        for (const auto& g : records) {
            if (g.plausible) {
                kept.push_back(unstamped(g.bytes));
                // Keys are found by masked bytes, so records that matched outside the stamped
                // fields would share the key stored last.
                keys[unstamped(g.bytes)] = g.key;
                ++keptBefore;
            } else {
                // An OP.BAD line carries the number of records kept before the rejected one, so
                // the count has to be taken in input order, in this same pass.
                badLines += harness::opBadLine(keptBefore, g.call, g.date);
            }
        }
        const std::string sorted = dir.read("OPERNAM.DAT");
        // This has to stop the test on a mismatch: the loop below cuts whole records and indexes
        // into them, which a short last piece would not allow.
        ASSERT_EQ(sorted.size(), kept.size() * kRecordSize);
        std::vector<std::string> written;
        for (std::size_t at = 0; at < sorted.size(); at += kRecordSize) {
            const std::string record = sorted.substr(at, kRecordSize);
            EXPECT_EQ(record[kFirstSeparatorOffset], kDateSeparator);
            EXPECT_EQ(record[kSecondSeparatorOffset], kDateSeparator);
            written.push_back(unstamped(record));
            if (at > 0) {
                // Neighbours may have equal keys, so this is not a strict comparison; the order
                // among equals is checked by the stable sort below.
                EXPECT_GE(keyOf(keys, sorted.substr(at - kRecordSize, kRecordSize)), keyOf(keys, record));
            }
        }
        // Records of equal dates in their input order: the whole file is
        // the stable sort of the kept records, the same on every platform.
        std::vector<std::string> expected = kept;
        // The strict comparison treats equal keys as equivalent, and the stable sort then leaves
        // those records in input order.
        std::stable_sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
            return keys.at(a) > keys.at(b);
        });
        EXPECT_EQ(written, expected);
        // Compared again without regard to order: if only the check above fails, the records are
        // all there but misplaced; if this fails too, one was lost, doubled or changed.
        std::sort(written.begin(), written.end());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(written, kept);

        // Each rejected record listed once, in input order.
        EXPECT_EQ(dir.read("OP.BAD"), badLines);
        const std::string rejectedText = std::to_string(records.size() - keptBefore) + " bad calls kicked out";
        EXPECT_NE(r.out.find(rejectedText), std::string::npos) << r.out;
    }
}

// Columns `column` to `column + count - 1` of a line, as far as it reaches.
std::string field(const std::string& line, std::size_t column, std::size_t count) {
    // Columns count from 1. With Feb-1995 in columns 119 to 126, field(line, 119, 3) is Feb and
    // field(line, 125, 2) is 95. A line that ends earlier gives a shorter or empty text.
    return column - 1 < line.size() ? line.substr(column - 1, count) : "";
}

// The four counts at the end of the ditch report.
std::vector<int> summaryCounts(const std::vector<std::string>& report) {
    std::vector<int> counts;
    // A report of fewer than four lines is read from its start, which keeps the unsigned
    // subtraction from wrapping; the caller then finds fewer than four counts.
    for (std::size_t i = report.size() >= 4 ? report.size() - 4 : 0; i < report.size(); ++i) {
        const std::string& line = report[i];
        const std::size_t at = line.find("= ");
        if (at == std::string::npos) return {};
        std::string digits;
        // Picks out digits only, so "= %10922 " gives 10922 despite the percent sign and the
        // blank.
        for (char c : line.substr(at + 2))
            if (c >= '0' && c <= '9') digits += c;
        counts.push_back(std::stoi(digits));
    }
    return counts;
}

TEST(WeedoutProperties, EveryLineIsRetainedOrHasItsDitchEntryAndTheCountsAddUp) {
    SKIP_WITHOUT_FAKETIME();
    const char* const dates[] = {kToday, "2026-01-10 09:00:00", "2004-03-01 12:00:00", "2100-02-01 12:00:00"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::vector<std::string> lines{"CALL SIGN    NAME                         LAST CONNECT"};
        const int count = uniform(rng, 0, 300);
        for (int i = 0; i < count; ++i) lines.push_back(reliability::randomOperatorLine(rng));
        std::string input;
        for (const auto& line : lines) input += line + "\r\n";

        harness::ScratchDir dir;
        dir.write("OPERNAM.ASC", input);
        harness::RunOptions options;
        // The remainder spreads the 40 seeds evenly, ten to each date, so the cut-off is tried in
        // different years and centuries.
        options.fakeTime = dates[seed % 4];
        const harness::RunResult r = harness::runProgram(harness::programPath("weedout"), dir.path(), options);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.err.find("Error"), std::string::npos) << r.err;
        EXPECT_EQ(dir.read("OPERNAM.ASC"), input);

        const std::vector<std::string> kept = crlfLines(dir.read("NEWOPER.ASC"));
        const std::vector<std::string> report = crlfLines(dir.read("DITCH.SUM"));
        // Nine lines are the heading and summary of a report without entries. Fewer would make the
        // subtraction for `entries` wrap to a huge number.
        ASSERT_GE(report.size(), 9u);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept[0], lines[0]);
        const std::vector<int> counts = summaryCounts(report);
        ASSERT_EQ(counts.size(), 4u);
        const std::size_t entries = report.size() - 9;  // heading 3, summary 6
        EXPECT_EQ(counts[0], count);
        // The counts are, in order, read, ditched, retained and in the new file; the header line
        // is in none of them, hence kept.size() - 1 below.
        EXPECT_EQ(counts[1] + counts[2], counts[0]);
        EXPECT_EQ(counts[2], counts[3]);
        EXPECT_EQ(static_cast<std::size_t>(counts[1]), entries);
        EXPECT_EQ(static_cast<std::size_t>(counts[2]), kept.size() - 1);

        // In input order, each line is the next retained one or has the next entry.
        std::size_t k = 1, e = 3;
        // `k` starts after the header and `e` after the three heading lines. Each input line moves
        // exactly one of them on, so a line dropped, doubled or out of order breaks the match.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (k < kept.size() && kept[k] == line) {
                ++k;
                continue;
            }
            // Stops before `e` can run into the summary lines, which are no ditch entries.
            ASSERT_LT(e, 3 + entries) << "line " << i << " is neither retained nor ditched: " << line;
            const std::string& entry = report[e++];
            const std::string call = field(line, 1, 12);
            // The entry has to repeat this line's own call, month and two-digit year, which ties
            // it to the line and not just to the total.
            const bool tooOld =
                entry == call + " LAST CONNECT - " + field(line, 119, 3) + " '" + field(line, 125, 2) + ".";
            const bool blank = call == std::string(12, ' ') && entry == "CALLSIGN BLANK - DITCHING RECORD.";
            EXPECT_TRUE(tooOld || blank) << "line " << i << ": " << line << "\nentry: " << entry;
        }
        // Both must have reached their ends; a remainder would be a retained line or an entry that
        // no input line accounts for.
        EXPECT_EQ(k, kept.size());
        EXPECT_EQ(e, 3 + entries);
    }
}

}  // namespace
