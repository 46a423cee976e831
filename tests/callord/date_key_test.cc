// The date key: number reading, month lookup, year window, sort order.
#include "callord/date_key.h"

#include "tests/callord/test_records.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using callord_tests::bytesAt;
using callord_tests::recordWith;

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
        block.record = recordWith(kDateOffset, c.field);
        block.record.bytes[kRecordSize - 1] = 0x77;
        stampDateKey(block, kLastYearAtLeast);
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
        block.record = recordWith(kDateOffset, "01-Feb-" + c.year);
        stampDateKey(block, c.lastYear);
        EXPECT_EQ(bytesAt(block.record, kYearOffset, 4), c.stored) << c.year << " in " << c.lastYear;
        EXPECT_EQ(block.dateKey, (std::stoi(c.stored) - 1900) * 10000 + 201);
    }
    EXPECT_EQ(lastStandingYear(1995), 2000);
    EXPECT_EQ(lastStandingYear(2026), 2026);
}

TEST(StampDateKey, YearDigitsRunningToTheRecordEndStopThere) {
    // 149 digits from offset 47 to the end; the value wraps in 16 bits and
    // lies outside the window, so the year becomes 1990.
    RecordBlock block{};
    block.record = recordWith(kDateOffset, "07-Jul-" + std::string(kRecordSize, '1'));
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

TEST(NewestFirst, EqualDatesKeepTheirInputOrder) {
    RecordBlock first{}, second{};
    first.dateKey = second.dateKey = 920315;
    first.slot = 4;
    second.slot = 700;
    EXPECT_EQ(newestFirst(first, second), -1);
    EXPECT_EQ(newestFirst(second, first), 1);
    EXPECT_EQ(newestFirst(second, second), 0);
    RecordBlock older{};
    older.dateKey = 920314;
    older.slot = 0;
    EXPECT_EQ(newestFirst(older, second), 1);
}

}  // namespace
