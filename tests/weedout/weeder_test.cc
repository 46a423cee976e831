/*
 * Checks the functions that decide whether an operator line is kept or ditched, using tables of
 * worked cases and no files. The month table feeds computeCutoff, and judgeLine then holds a line
 * against that cut-off, first by its date key and then by its call sign. The month number last
 * matched lives in a string the caller passes in, so a verdict can depend on the lines judged
 * before. Tests of single lines therefore start a new string per row, while the sequence tests
 * share one and depend on the order of their lines.
 */
#include "weedout/weeder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An operator line with the call-sign field at columns 1-12, the month at
// 119-121 and the year's last two digits at 125-126, as the export lays it out.
std::string operatorLine(std::string_view callSign, std::string_view month, std::string_view year) {
    // The call sign may have at most 12 characters: with 13 the unsigned subtraction wraps round
    // and the string constructor throws. "G4ABC" gets 7 blanks.
    std::string line(std::string(callSign) + std::string(12 - callSign.size(), ' '));
    line += "Operator name and town";
    // Padding to 115 puts the day and its hyphen in columns 116-118, so the month starts at column
    // 119 whatever the text before it.
    line.resize(115, ' ');
    line += "12-";
    line += month;
    // The century in the line is fixed at "19" even for rows meant as 2026 or 2100. The expected
    // outcomes rest on the two digits after it, so a row with "26" reads 1926 here and still
    // counts as 2026.
    line += "-19";
    line += year;
    line += "   17";
    return line;
}

TEST(MonthTable, HoldsNamesAndTwoDigitNumbers) {
    const MonthTable months = buildMonthTable();
    // The numbers are text with a leading zero because they are joined to a two-digit year to form
    // a key: "92" and "03" give "9203", which sorts by date when compared as text.
    const char* const expected[12][2] = {{"Jan", "01"}, {"Feb", "02"}, {"Mar", "03"}, {"Apr", "04"},
                                         {"May", "05"}, {"Jun", "06"}, {"Jul", "07"}, {"Aug", "08"},
                                         {"Sep", "09"}, {"Oct", "10"}, {"Nov", "11"}, {"Dec", "12"}};
    // Table entries are numbered from 1 like calendar months, the expected array from 0, hence the
    // k - 1.
    for (int k = 1; k <= 12; ++k) {
        EXPECT_EQ(monthEntry(months, k).name, expected[k - 1][0]);
        EXPECT_EQ(monthEntry(months, k).numberText, expected[k - 1][1]);
    }
}

TEST(Cutoff, IsThreeMonthsBackWithATwoDigitYearAndItsCentury) {
    struct Row {
        int month, year;
        const char* name;
        const char* yearText;
        const char* key;
        // Century of the cut-off relative to the current date: 0 for the same one, -1 when going
        // back three months crosses it. January 2100 leads to October 2099, whose "9910" would
        // otherwise sort after "0001" of January 2100.
        int century;
    };
    const Row rows[] = {
        {6, 1992, "Mar", "92", "9203", 0},                                      // the banner's own date
        {4, 1992, "Jan", "92", "9201", 0},  {3, 1992, "Dec", "91", "9112", 0},  // January to March: previous year
        {1, 1993, "Oct", "92", "9210", 0},  {12, 2026, "Sep", "26", "2609", 0},
        {2, 2004, "Nov", "03", "0311", 0},  // leading zero
        {1, 2010, "Oct", "09", "0910", 0},  {1, 2001, "Oct", "00", "0010", 0},
        {1, 2100, "Oct", "99", "9910", -1},  // back into the previous century
        {3, 2100, "Dec", "99", "9912", -1}, {4, 2100, "Jan", "00", "0001", 0},
    };
    const MonthTable months = buildMonthTable();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.month) + "/" + std::to_string(r.year));
        const Cutoff c = computeCutoff(months, r.month, r.year);
        // This is the year of the current date, not of the cut-off: for January 1993 it is 93
        // while yearText is "92".
        EXPECT_EQ(c.currentYear, r.year % 100);
        EXPECT_EQ(c.monthName, r.name);
        EXPECT_EQ(c.yearText, r.yearText);
        EXPECT_EQ(c.key.text, r.key);
        EXPECT_EQ(c.key.century, r.century);
    }
}

// Columns count from 1, and a count that runs past the end is cut short. A start beyond the text
// gives an empty result, as for column 9 of "ABCDE", where the standard substr would throw; short
// operator lines depend on this.
TEST(Substring, StopsWhereTheTextEnds) {
    struct Row {
        const char* text;
        int column, count;
        const char* expected;
    };
    const Row rows[] = {
        {"ABCDE", 1, 3, "ABC"}, {"ABCDE", 2, 10, "BCDE"}, {"ABCDE", 5, 1, "E"}, {"ABCDE", 6, 1, ""},
        {"ABCDE", 9, 2, ""},    {"ABCDE", 3, 0, ""},      {"", 1, 12, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(substring(r.text, r.column, r.count), r.expected) << r.text << " " << r.column;
}

// The order is strict, so equal texts give false, which is what keeps a line whose key equals the
// cut-off. Length matters only when one text begins the other: "92" comes before "9203", but "9"
// comes before "A" by its byte. The rows with 0x80 and 0xFF would come out the other way if bytes
// were compared as signed.
TEST(OrdersBefore, ComparesUnsignedBytesShorterFirst) {
    struct Row {
        std::string a, b;
        bool before;
    };
    const Row rows[] = {
        {"9202", "9203", true}, {"9203", "9203", false}, {"9203", "9202", false}, {"92", "9203", true},
        {"9203", "92", false},  {"", "", false},         {"", "0", true},         {" ", "0", true},
        {"9", "A", true},       {"Z", "a", true},        {"\x80", "A", false},    {"A", "\xff", true},
    };
    for (const Row& r : rows) EXPECT_EQ(ordersBefore(r.a, r.b), r.before) << r.a << " / " << r.b;
}

// Up to 9999 a count is right-aligned in four positions. From 10000 on it no longer fits and is
// written with a "%" in front and a blank behind. The last row is the largest value the 16-bit
// type holds.
TEST(CountField, FourPositionsOrPercentForm) {
    const std::pair<std::int16_t, const char*> rows[] = {
        {0, "   0"}, {5, "   5"}, {42, "  42"}, {999, " 999"}, {9999, "9999"}, {10000, "%10000 "}, {32767, "%32767 "},
    };
    for (const auto& [count, text] : rows) EXPECT_EQ(countField(count), text) << count;
}

// One line judged on its own against the cut-off of a current date, with the
// month number carried in from an earlier line.
TEST(JudgeLine, OutcomesByKeyThenCallSign) {
    struct Row {
        int month, year;      // current date
        const char* carried;  // month number left by earlier lines
        std::string line;
        Outcome outcome;
    };
    // The rows fix how two digits become a year: up to one above the current year they belong to
    // the current century, beyond that to the one before. In 2026 "27" is next year, but "28" is
    // 1928. At the turn of a century next year wraps, so in 2099 "00" means 2100. A year that is
    // not two digits is compared as plain text in the current century.
    const Row rows[] = {
        // June 1992: cut-off March 1992.
        {6, 1992, "", operatorLine("G4ABC", "Mar", "92"), Outcome::kRetained},  // equal key
        {6, 1992, "", operatorLine("G4ABC", "Feb", "92"), Outcome::kTooOld},    // a month older
        {6, 1992, "", operatorLine("G4ABC", "Dec", "91"), Outcome::kTooOld},
        {6, 1992, "", operatorLine("", "Jun", "92"), Outcome::kBlankCallSign},
        {6, 1992, "", operatorLine("", "Jan", "92"), Outcome::kTooOld},           // age first
        {6, 1992, "", operatorLine("G4ABC", "Apr", "00"), Outcome::kTooOld},      // "00" as text
        {6, 1992, "", operatorLine("G4ABC", "JUN", "92"), Outcome::kTooOld},      // key "92" alone
        {6, 1992, "06", operatorLine("G4ABC", "JUN", "92"), Outcome::kRetained},  // carried "06"
        {6, 1992, "06", operatorLine("G4ABC", "   ", "91"), Outcome::kTooOld},
        // April 1992: cut-off January 1992, across the year.
        {4, 1992, "", operatorLine("G4ABC", "Jan", "92"), Outcome::kRetained},
        {4, 1992, "", operatorLine("G4ABC", "Dec", "91"), Outcome::kTooOld},
        // December 2026: cut-off September 2026.
        {12, 2026, "", operatorLine("G4ABC", "Sep", "26"), Outcome::kRetained},
        {12, 2026, "", operatorLine("G4ABC", "Aug", "26"), Outcome::kTooOld},
        {12, 2026, "", operatorLine("G4ABC", "Dec", "95"), Outcome::kTooOld},    // 1995
        {12, 2026, "", operatorLine("G4ABC", "Jan", "27"), Outcome::kRetained},  // next year: a clock behind
        {12, 2026, "", operatorLine("G4ABC", "Dec", "27"), Outcome::kRetained},
        {12, 2026, "", operatorLine("G4ABC", "Jan", "28"), Outcome::kTooOld},  // 1928
        {12, 2026, "", operatorLine("G4ABC", "Dec", "99"), Outcome::kTooOld},
        {12, 2026, "", operatorLine("G4ABC", "Dec", "00"), Outcome::kTooOld},
        {12, 2026, "12", operatorLine("G4ABC", "Dec", "ab"), Outcome::kRetained},  // "ab12" > "2609"
        {12, 2026, "", operatorLine("", "Oct", "26"), Outcome::kBlankCallSign},
        // February 2004: cut-off November 2003.
        {2, 2004, "", operatorLine("G4ABC", "Nov", "03"), Outcome::kRetained},
        {2, 2004, "", operatorLine("G4ABC", "Oct", "03"), Outcome::kTooOld},
        {2, 2004, "", operatorLine("G4ABC", "Jan", "04"), Outcome::kRetained},
        {2, 2004, "", operatorLine("G4ABC", "Dec", "99"), Outcome::kTooOld},
        {2, 2004, "", operatorLine("G4ABC", "Dec", "05"), Outcome::kRetained},  // next year
        {2, 2004, "", operatorLine("G4ABC", "Jan", "06"), Outcome::kTooOld},    // 1906
        // January 2100: cut-off October 2099, a key of the previous century.
        {1, 2100, "", operatorLine("G4ABC", "Oct", "99"), Outcome::kRetained},
        {1, 2100, "", operatorLine("G4ABC", "Sep", "99"), Outcome::kTooOld},
        {1, 2100, "", operatorLine("G4ABC", "Jan", "00"), Outcome::kRetained},
        {1, 2100, "", operatorLine("G4ABC", "Jan", "01"), Outcome::kRetained},  // next year
        {1, 2100, "", operatorLine("G4ABC", "Jan", "02"), Outcome::kTooOld},    // 2002
        {1, 2100, "", operatorLine("G4ABC", "Jan", "  "), Outcome::kRetained},  // not digits
        // December 2099: "00" is next year, 2100; "01" is 2001.
        {12, 2099, "", operatorLine("G4ABC", "Jan", "00"), Outcome::kRetained},
        {12, 2099, "", operatorLine("G4ABC", "Dec", "01"), Outcome::kTooOld},
        {12, 2099, "", operatorLine("G4ABC", "Sep", "99"), Outcome::kRetained},
        {1, 2100, "", operatorLine("", "Nov", "99"), Outcome::kBlankCallSign},
    };
    const MonthTable months = buildMonthTable();
    for (const Row& r : rows) {
        // These fixed offsets need full-length lines, since substr throws when it starts beyond
        // the end. Offsets 118 and 124 are columns 119 and 125.
        SCOPED_TRACE(std::to_string(r.month) + "/" + std::to_string(r.year) + " [" + r.line.substr(0, 12) + "|" +
                     r.line.substr(118, 3) + "|" + r.line.substr(124, 2) + "] carried " + r.carried);
        // judgeLine writes the month it matches back into this string, so a new copy per row keeps
        // one row from affecting the next.
        std::string matched = r.carried;
        EXPECT_EQ(judgeLine(r.line, months, computeCutoff(months, r.month, r.year), matched).outcome, r.outcome);
    }
}

TEST(JudgeLine, ShortLinesTakeWhatTheyHold) {
    struct Row {
        int month, year;  // current date
        std::string line;
        const char* carried;
        Outcome outcome;
    };
    // The cuts below fall inside the date: 125 bytes keep one year digit, 124 none, 120 only "Ma"
    // of the month, and 118 stop just before it.
    const std::string full = operatorLine("G4ABC", "Mar", "92");
    // A missing piece shortens the key instead of being filled in. "903" is older than "9203"
    // because "0" sorts before "2" in the second place, and an empty key sorts before any cut-off.
    // The call sign counts as blank only with twelve blanks present, so an empty line is not blank
    // either.
    const Row rows[] = {
        {6, 1992, full.substr(0, 125), "", Outcome::kTooOld},    // year "9": key "903"
        {6, 1992, full.substr(0, 124), "", Outcome::kTooOld},    // no year: key "03"
        {6, 1992, full.substr(0, 120), "03", Outcome::kTooOld},  // month "Ma" names none
        {6, 1992, full.substr(0, 118), "", Outcome::kTooOld},    // key empty
        {6, 1992, "", "", Outcome::kTooOld},
        // Against a cut-off of the previous century every such key is recent,
        // so the call-sign test decides: 11 blanks are not a blank call sign.
        {1, 2100, "           ", "", Outcome::kRetained},
        {1, 2100, "            ", "", Outcome::kBlankCallSign},
        {1, 2100, "", "", Outcome::kRetained},
    };
    const MonthTable months = buildMonthTable();
    for (const Row& r : rows) {
        std::string matched = r.carried;
        const Judgement j = judgeLine(r.line, months, computeCutoff(months, r.month, r.year), matched);
        EXPECT_EQ(j.outcome, r.outcome) << r.line.size() << " bytes in " << r.year;
    }
}

TEST(JudgeLine, UnmatchedMonthKeepsTheLastMatch) {
    const MonthTable months = buildMonthTable();
    const Cutoff cutoff = computeCutoff(months, 6, 1992);
    // Declared outside the loop on purpose: the lines share it, so reordering them changes the
    // expected outcomes.
    std::string matched;
    // The "jan" line shows that matching is case-sensitive: a match would give "9201" and ditch
    // it, while the carried "05" keeps it. The "Feb" line shows that a match is stored even when
    // its line is ditched, which the "123" line then inherits.
    const std::vector<std::pair<std::string, Outcome>> lines = {
        {operatorLine("G4AAA", "JUN", "92"), Outcome::kTooOld},    // nothing matched yet: "92"
        {operatorLine("G4BBB", "May", "92"), Outcome::kRetained},  // now "05"
        {operatorLine("G4CCC", "jan", "92"), Outcome::kRetained},  // "9205"
        {operatorLine("G4DDD", "Feb", "92"), Outcome::kTooOld},    // now "02"
        {operatorLine("G4EEE", "123", "92"), Outcome::kTooOld},    // "9202"
    };
    // The carried number after the line of the same index, not before it.
    const char* const carried[] = {"", "05", "05", "02", "02"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(judgeLine(lines[i].first, months, cutoff, matched).outcome, lines[i].second) << i;
        EXPECT_EQ(matched, carried[i]) << i;
    }
}

// A judgement's ditch-report line as weedout writes it: its pieces one
// after the other, without the line end.
std::string ditchText(const Judgement& judgement) {
    // A retained line has no text in its pieces, so the result is then empty.
    std::string text;
    for (std::string_view piece : judgement.ditchPieces) text.append(piece);
    return text;
}

TEST(DitchText, EntryShowsTheFieldsAsRead) {
    const MonthTable months = buildMonthTable();
    const Cutoff cutoff = computeCutoff(months, 6, 1992);
    // Shared by the calls below. After the two April lines it holds "04", so the empty line gets
    // the key "04", sorts before "9203" and is reported as too old with its fields empty.
    std::string matched;
    // The temporary line lives until the end of the full expression, so pieces that refer to its
    // bytes can still be read while ditchText joins them.
    EXPECT_EQ(ditchText(judgeLine(operatorLine("ABCDEFGHIJKL", "Jan", "92"), months, cutoff, matched)),
              "ABCDEFGHIJKL LAST CONNECT - Jan '92.");
    // The call sign is shown as the whole 12-column field: nine blanks of padding and the one
    // before "LAST" make ten.
    EXPECT_EQ(ditchText(judgeLine(operatorLine("G4X", "Jan", "92"), months, cutoff, matched)),
              "G4X          LAST CONNECT - Jan '92.");
    // April is recent enough to pass the age test. With a month before March this line would get
    // the "LAST CONNECT" text instead, because age is judged first.
    EXPECT_EQ(ditchText(judgeLine(operatorLine("", "Apr", "92"), months, cutoff, matched)),
              "CALLSIGN BLANK - DITCHING RECORD.");
    EXPECT_EQ(ditchText(judgeLine(operatorLine("G4X", "Apr", "92"), months, cutoff, matched)), "");
    // Short lines: the pieces they lack are simply missing.
    EXPECT_EQ(ditchText(judgeLine("", months, cutoff, matched)), " LAST CONNECT -  '.");
    // Whole, this line would be retained, as its key equals the cut-off. Losing the last year
    // digit makes the key "903", so it is ditched and the report shows the single digit.
    EXPECT_EQ(ditchText(judgeLine(operatorLine("G4ABC", "Mar", "92").substr(0, 125), months, cutoff, matched)),
              "G4ABC        LAST CONNECT - Mar '9.");
}

}  // namespace
