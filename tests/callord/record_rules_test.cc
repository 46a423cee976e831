// The rules of one record alone: call-sign screen, date key, bad-call line.
#include "callord/callord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// A record of NUL bytes with `text` placed at `offset`, cut at the record's end.
OperatorRecord recordWith(std::size_t offset, std::string_view text, OperatorRecord record = {}) {
    text = text.substr(0, kRecordSize - offset);
    std::copy(text.begin(), text.end(), record.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return record;
}

std::string bytesAt(const OperatorRecord& record, std::size_t offset, std::size_t length) {
    return {reinterpret_cast<const char*>(record.bytes.data()) + offset, length};
}

struct CallCase {
    std::string call;
    bool passes;
};

TEST(CallScreen, PassesOnlyPlausibleCalls) {
    const CallCase cases[] = {
        {"QA1BC", true},
        {"QA1BC/P", true},
        {"QA1BC-9", true},
        {"Q.1/", true},
        {"Q1A2", true},
        {"1-2-", true},
        {"QA1BCDEFGHIJKLMNOPQRSTUVWXYZ/ABCDEF", true},  // no upper length limit
        {"", false},
        {"QA1", false},
        {"QABC", false},
        {"----", false},
        {"QA12BC", false},
        {"QA1BC-10", false},
        {"qa1bc", false},
        {"QA1 BC", false},
        {"QA1BC\xC4", false},
        {"QA1BC\x7F", false},
        {"QA1:BC", false},  // 0x3A, just past the digits
        {"QA1@BC", false},  // 0x40, just before the letters
        {"QA1[BC", false},  // 0x5B, just past the letters
        {"QA1\tBC", false},
        {"QA1\nBC", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPlausibleCall(recordWith(kCallOffset, c.call)), c.passes) << '"' << c.call << '"';
}

TEST(CallScreen, CallWithoutNulIsScreenedUpToTheRecordEnd) {
    // No NUL anywhere after offset 1: the call is the 194 bytes to the end.
    EXPECT_TRUE(isPlausibleCall(recordWith(kCallOffset, std::string(97 * 2, 'A').replace(1, 1, "1"))));
    EXPECT_EQ(callSign(recordWith(kCallOffset, std::string(200, 'Q'))).size(), kRecordSize - kCallOffset);
    // A bad byte in the last place still rejects it.
    EXPECT_FALSE(isPlausibleCall(recordWith(kCallOffset, "QA1" + std::string(190, 'B') + "b")));
}

TEST(ReadNumber, SkipsWhiteSpaceTakesSignAndWrapsIn16Bits) {
    const std::pair<std::string, int> cases[] = {
        {"", 0},          {"ab", 0},         {" 5", 5},       {"05", 5},       {"5 ", 5},
        {"-3", -3},       {"+12x", 12},      {"\t\n\v\f\r 7", 7}, {"- 3", 0},  {"1992", 1992},
        {"65535", -1},    {"65536", 0},      {"99999", 99999 - 2 * 65536}, {"19921", 19921}, {"-32768", -32768},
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
        {"15-Mar-", 900315, "15-Mar-1990"},      // no year digits: 0 is outside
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

TEST(BadCallLine, LaysOutCountCallDateAndKey) {
    RecordBlock block{};
    block.record = recordWith(kDateOffset, "15/Mar/1992", recordWith(kCallOffset, "qa1bc"));
    EXPECT_EQ(badCallLine(7, block).view(), "   7          qa1bc  15/Mar/1992   0\n");
    EXPECT_EQ(badCallLine(12345, RecordBlock{}).view(), "12345" + std::string(1 + 14 + 2 + 12 + 2, ' ') + "0\n");

    RecordBlock wide{};
    wide.record = recordWith(kDateOffset, "1-1-1", recordWith(kCallOffset, "QA1BC/QB2CD/QC3D"));
    EXPECT_EQ(badCallLine(0, wide).view(), "   0 QA1BC/QB2CD/QC3D  1-1-1         0\n");
}

TEST(DosText, EveryLfBecomesCrLf) {
    EXPECT_EQ(dosText("a\nb\r\n\rc\n\n").view(), "a\r\nb\r\r\n\rc\r\n\r\n");
    EXPECT_EQ(dosText("").view(), "");
}

TEST(FixedText, HoldsTheLongestBadCallLineAsDosText) {
    // No NUL anywhere and every byte an LF: the call sign and the date text
    // run to the record's end, and each LF takes two bytes.
    RecordBlock block{};
    block.record.bytes.fill('\n');
    block.dateKey = -2147483647 - 1;
    const std::string line(badCallLine(16383, block).view());
    EXPECT_EQ(line, "16383 " + std::string(194, '\n') + "  " + std::string(156, '\n') + "  -2147483648\n");
    const FixedText dos = dosText(line);
    EXPECT_EQ(dos.view().size(), line.size() + 194 + 156 + 1);
    EXPECT_EQ(dos.view().substr(dos.view().size() - 3), "8\r\n");
}

}  // namespace
