// The weeder's rules: the month table, the cut-off month and its key, the
// text operations of the pass, and the judging of one operator line. Only
// buildMonthTable and monthEntry can raise a run-time error; everything
// else here is pure and does no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// One month: its three-letter name ("Jan") and two-digit number text ("01").
struct MonthEntry {
    std::string name;
    std::string numberText;
};

/// Months 1 to 12, month k at index k - 1.
using MonthTable = std::array<MonthEntry, 12>;

/// Fills the table from the constant list of 24 texts (name, number, name,
/// ...). A read past the list's end raises error 4, an index outside 1..12
/// error 9; neither can happen with the list as it is.
MonthTable buildMonthTable();

/// Entry `month` (1 to 12) of the table; any other month raises error 9.
const MonthEntry& monthEntry(const MonthTable& months, int month);

/// A year-and-month key: the two year digits and the month's number text as
/// a text, and its century. Any key of an earlier century orders before
/// every key of a later one.
struct MonthKey {
    int century = 0;  ///< -1 the previous century, 0 the current one, 1 the next
    std::string text;
};

/// The cut-off month, three months before the current one: lines of that
/// month or later are kept.
struct Cutoff {
    int currentYear = 0;    ///< last two digits of the current year
    std::string monthName;  ///< the cut-off month's name, "Sep"
    std::string yearText;   ///< always two digits: "26", "04", "99"
    MonthKey key;           ///< yearText then the month's number text
};

/// The cut-off for a current date of `month` (1 to 12) of `fullYear`. In
/// January to March the cut-off lies in the previous year, and from a year
/// ending in 00 in year 99 of the previous century.
Cutoff computeCutoff(const MonthTable& months, int month, int fullYear);

/// The characters of `text` from column `column` (1-based) on, at most
/// `count` of them; shorter or empty where the text ends first.
std::string_view substring(std::string_view text, int column, int count);

/// True when `a` orders before `b`: byte by byte as unsigned values, the
/// first difference decides, and a text orders before its own extensions.
bool ordersBefore(std::string_view a, std::string_view b);

/// True when key `a` orders before key `b`: by century first, then as text.
bool keyOrdersBefore(const MonthKey& a, const MonthKey& b);

/// A line's key: its year field followed by the month number. A year field
/// of two digits stands for one of the hundred years up to the year after
/// `currentYear` (a line of a machine whose clock is ahead, or of the first
/// days of next year, is recent): above that year it belongs to the
/// previous century, and "00" in year 99 to the next; any other field
/// belongs to the current century.
MonthKey lastConnectKey(std::string_view yearField, std::string_view monthNumber, int currentYear);

/// A count of 0 to 32767 right-aligned in four positions ("  42"); from
/// 10000 on it does not fit and reads "%" then the digits and a blank.
std::string countField(std::int16_t count);

/// What becomes of one operator line, in the order the tests are made.
enum class Outcome {
    kTooOld,         ///< its key orders before the cut-off key
    kBlankCallSign,  ///< columns 1 to 12 are twelve blanks
    kRetained,       ///< copied unchanged to the new list
};

/// The ditch-report line for a line with a blank call sign.
inline constexpr std::string_view kBlankCallSignEntry = "CALLSIGN BLANK - DITCHING RECORD.";

/// One judged line and the pieces of its ditch-report line, each written
/// as one text. For a line too old, `ditchPieces` holds the six pieces of its
/// last-connect entry (call-sign field, " LAST CONNECT - ", month field,
/// " '", year field, "."), pointing into the line; for a blank call sign
/// its first piece is kBlankCallSignEntry and the rest are empty; for a
/// retained line every piece is empty.
struct Judgement {
    Outcome outcome = Outcome::kRetained;
    std::array<std::string_view, 6> ditchPieces{};
};

/// Judges one operator line against the cut-off. `matchedMonthNumber`
/// carries the number text of the last month field that named a month
/// from line to line: a field that names none leaves it as it is.
Judgement judgeLine(std::string_view line, const MonthTable& months, const Cutoff& cutoff,
                    std::string& matchedMonthNumber);
