// The date key: number reading, month lookup, year window, sort order and
// the sort.
#include "callord/date_key.h"

#include "tests/harness/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using harness::bytesAt;
using harness::operatorRecord;

TEST(ReadNumber, SkipsWhiteSpaceTakesSignAndWrapsIn16Bits) {
    const std::pair<std::string, int> cases[] = {
        {"", 0},
        {"ab", 0},
        {" 5", 5},
        {"05", 5},
        {"5 ", 5},
        {"-3", -3},
        {"+12x", 12},
        {"\t\n\v\f\r 7", 7},
        {"- 3", 0},
        {"1992", 1992},
        {"65535", -1},
        {"65536", 0},
        {"99999", 99999 - 2 * 65536},
        {"19921", 19921},
        {"-32768", -32768},
        {"000000000000001988", 1988},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(readNumber(text), value) << '"' << text << '"';
}

TEST(MonthNumber, MatchesExactNamesAndDefaultsToJanuary) {
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(monthNumber(MonthNames[m - 1]), m);
    for (const char* text : {"MAR", "mar", "Ma", "", "March"}) EXPECT_EQ(monthNumber(text), 1) << text;
}

struct DateCase {
    std::string field;   // bytes from offset 40
    DateKey key;         // with the window ending in 2000
    std::string stored;  // the 11 bytes at offset 40 afterwards
};

TEST(StampDateKey, KeysAndNormalisesTheDate) {
    const DateCase cases[] = {
        {"15-Mar-1992", 920315, "15-Mar-1992"},
        {"15 Mar 1992", 920315, "15-Mar-1992"},
        {"15/Mar/1992", 920315, "15-Mar-1992"},
        {"15-MAR-1992", 920115, "15-MAR-1992"},
        {"15-mar-1992", 920115, "15-mar-1992"},
        {"15-Mar-1987", 900315, "15-Mar-1990"},
        {"15-Mar-2001", 900315, "15-Mar-1990"},
        {"01-Jan-1988", 880101, "01-Jan-1988"},
        {"31-Dec-2000", 1001231, "31-Dec-2000"},
        {"01-Jan-2000", 1000101, "01-Jan-2000"},
        {std::string(11, ' '), 900100, "  -   -1990"},
        {" 5-Jun-1995", 950605, " 5-Jun-1995"},
        {"5 -Jun-1995", 950605, "5 -Jun-1995"},
        {"AB-Jun-1995", 950600, "AB-Jun-1995"},
        {"-3-Jun-1995", 950597, "-3-Jun-1995"},
        {"15-Mar-19921", 900315, "15-Mar-1990"},  // a fifth digit joins the year
        {std::string("15-M\0r-1992", 11), 920115, std::string("15-M\0r-1992", 11)},
        {std::string("1\0-Mar-1992", 11), 920301, std::string("1\0-Mar-1992", 11)},
        {"15-Mar-  1992", 920315, "15-Mar-  19"},  // blanks before the year digits
        {"15-Mar-", 900315, "15-Mar-1990"},        // no year digits: 0 is outside
    };
    for (const auto& c : cases) {
        RecordBlock block{};
        block.record = operatorRecord({.date = c.field});
        block.record.bytes[kRecordSize - 1] = 0x77;
        stampDateKey(block, 2000);
        EXPECT_EQ(block.dateKey, c.key) << '"' << c.field << '"';
        EXPECT_EQ(bytesAt(block.record, kDateOffset, 11), c.stored) << '"' << c.field << '"';
        EXPECT_EQ(block.record.bytes[kRecordSize - 1], 0x77);
    }
}

TEST(StampDateKey, WindowEndsAtTheGivenYear) {
    const struct {
        int lastYear;
        std::string year;
        std::string stored;
    } cases[] = {
        {2026, "2026", "2026"}, {2026, "2027", "1990"}, {2026, "2001", "2001"},
        {2000, "2001", "1990"}, {2026, "1988", "1988"}, {2026, "1987", "1990"},
    };
    for (const auto& c : cases) {
        RecordBlock block{};
        block.record = operatorRecord({.date = "01-Feb-" + c.year});
        stampDateKey(block, c.lastYear);
        EXPECT_EQ(bytesAt(block.record, kYearOffset, 4), c.stored) << c.year << " in " << c.lastYear;
        EXPECT_EQ(block.dateKey, (std::stoi(c.stored) - 1900) * 10000 + 201);
    }
}

// The window reaches one year past the later of the clock's year and the
// release's, so that neither a record of early next year nor a clock that
// is behind or has reset (the year 2000, 1970, or none at all) has a real
// date rewritten.
TEST(StampDateKey, WindowReachesAYearPastTheClockAndTheRelease) {
    EXPECT_GE(kReleaseYear, 2026);
    EXPECT_EQ(lastStandingYear(kReleaseYear), kReleaseYear + 1);
    EXPECT_EQ(lastStandingYear(kReleaseYear + 5), kReleaseYear + 6);
    for (int clock : {0, 1970, 2000, kReleaseYear - 1}) EXPECT_EQ(lastStandingYear(clock), kReleaseYear + 1) << clock;
}

TEST(StampDateKey, YearDigitsRunningToTheRecordEndStopThere) {
    // 149 digits from offset 47 to the end; the value wraps in 16 bits and
    // lies outside the window, so the year becomes 1990.
    RecordBlock block{};
    block.record = operatorRecord({.date = "07-Jul-" + std::string(kRecordSize, '1')});
    stampDateKey(block, 2026);
    EXPECT_EQ(block.dateKey, 900707);
    EXPECT_EQ(bytesAt(block.record, kDateOffset, 12), "07-Jul-19901");
}

TEST(NewestFirst, LargerKeyComesFirst) {
    RecordBlock older{}, newer{};
    older.dateKey = 991231;
    newer.dateKey = 1000101;
    EXPECT_EQ(newestFirst(older, newer), 1);
    EXPECT_EQ(newestFirst(newer, older), -1);
    EXPECT_EQ(newestFirst(newer, newer), 0);
    RecordBlock negative{};
    negative.dateKey = -5;
    EXPECT_EQ(newestFirst(negative, older), 1);
}

TEST(NewestFirst, EqualKeysKeepTheInputOrder) {
    RecordBlock first{}, second{};
    first.dateKey = second.dateKey = 920315;
    first.slot = 7;
    second.slot = 8;
    EXPECT_EQ(newestFirst(first, second), -1);
    EXPECT_EQ(newestFirst(second, first), 1);
    EXPECT_EQ(newestFirst(second, second), 0);
    // The key decides before the slot.
    second.dateKey = 920316;
    EXPECT_EQ(newestFirst(second, first), -1);
}

// Fills `count` blocks with keys from a few values (many ties, negative
// and seven-digit keys among them) and slots 0.., in a shuffled table or,
// as a run makes it, in slot order.
std::vector<RecordBlock*> shuffledTable(std::vector<RecordBlock>& blocks, std::mt19937& rng, bool shuffled = true) {
    const DateKey keys[] = {-32768, -3, 0, 900100, 920315, 920316, 991231, 1000101, 1261231, 2147483645};
    std::vector<RecordBlock*> table;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].slot = static_cast<std::uint16_t>(i);
        blocks[i].dateKey = keys[rng() % std::size(keys)] + static_cast<DateKey>(rng() % 3);
        table.push_back(&blocks[i]);
    }
    if (shuffled) std::shuffle(table.begin(), table.end(), rng);
    return table;
}

TEST(SortNewestFirst, GivesTheOrderOfNewestFirstAndMovesOnlyReferences) {
    std::mt19937 rng(21);
    for (const bool shuffled : {true, false}) {
        for (const std::size_t count :
             {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{300}, std::size_t{16383}}) {
            SCOPED_TRACE(testing::Message() << count << (shuffled ? " shuffled" : " in slot order"));
            std::vector<RecordBlock> blocks(count);
            std::vector<RecordBlock*> table = shuffledTable(blocks, rng, shuffled);
            const std::vector<RecordBlock> before = blocks;
            std::vector<RecordBlock*> expected = table;
            std::sort(expected.begin(), expected.end(),
                      [](const RecordBlock* a, const RecordBlock* b) { return newestFirst(*a, *b) < 0; });

            sortNewestFirst(table.data(), table.size());
            EXPECT_TRUE(table == expected);
            for (std::size_t i = 0; i < count; ++i) {
                EXPECT_EQ(blocks[i].slot, before[i].slot);
                EXPECT_EQ(blocks[i].dateKey, before[i].dateKey);
            }
        }
    }
}

TEST(SortNewestFirst, LeavesEntriesBeyondTheCountAlone) {
    std::mt19937 rng(4);
    std::vector<RecordBlock> blocks(50);
    std::vector<RecordBlock*> table = shuffledTable(blocks, rng);
    const std::vector<RecordBlock*> tail(table.begin() + 20, table.end());
    sortNewestFirst(table.data(), 20);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), table.begin() + 20));
    EXPECT_TRUE(std::is_sorted(table.begin(), table.begin() + 20,
                               [](const RecordBlock* a, const RecordBlock* b) { return newestFirst(*a, *b) < 0; }));
}

// A date field of bytes that the rules treat in every way: digits, blanks,
// signs, NULs, letters, month names right and wrong, digit runs that go
// on past the year and to the record's end.
OperatorRecord randomDateField(std::mt19937& rng) {
    static const std::string pieces[] = {"0", "1", "9", "5", " ", "\t", "+", "-", "/", std::string(1, '\0'),
                                         "A", "x", "\xC4", "Jan", "Dec", "MAR", "Ma", "19", "2026", "1988"};
    OperatorRecord record;
    record.bytes.fill('Q');
    std::size_t at = kDateOffset;
    while (at < kRecordSize && (at < kDateOffset + 14 || rng() % 8 != 0)) {
        const std::string& piece = rng() % 3 == 0 ? pieces[rng() % std::size(pieces)] : pieces[rng() % 4];
        for (std::size_t i = 0; i < piece.size() && at < kRecordSize; ++i) record.bytes[at++] = piece[i];
    }
    // Half of them in the plain form, with other bytes after the year.
    if (rng() % 2 == 0) {
        const unsigned day = 10 + rng() % 90;
        const unsigned month = rng() % 12;
        const unsigned year = 1980 + rng() % 60;
        const std::string plain =
            std::to_string(day) + "-" + std::string(MonthNames[month]) + "-" + std::to_string(year);
        std::copy(plain.begin(), plain.end(), record.bytes.begin() + kDateOffset);
    }
    return record;
}

TEST(StampDateKey, TheShortWayGivesTheBytesAndKeyOfTheRules) {
    std::mt19937 rng(1992);
    int plain = 0;
    for (int n = 0; n < 20000; ++n) {
        RecordBlock shortWay{};
        shortWay.record = randomDateField(rng);
        RecordBlock byRules = shortWay;
        const int lastYear = n % 2 ? 2000 : 2026;
        stampDateKey(shortWay, lastYear);
        stampDateKeyByRules(byRules, lastYear);
        ASSERT_EQ(shortWay.dateKey, byRules.dateKey) << bytesAt(byRules.record, kDateOffset, 16);
        ASSERT_TRUE(shortWay.record.bytes == byRules.record.bytes) << bytesAt(byRules.record, kDateOffset, 16);
        const std::string year = bytesAt(byRules.record, kYearOffset, 5);
        plain += std::all_of(year.begin(), year.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }) &&
                 (year[4] < '0' || year[4] > '9');
    }
    // Both ways were taken often.
    EXPECT_GT(plain, 5000);
    EXPECT_LT(plain, 15000);
}

}  // namespace
