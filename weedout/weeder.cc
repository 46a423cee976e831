// The weeder's rules: the month table, the cut-off, and the judging of one
// operator line.
#include "weedout/weeder.h"

#include "linefile/checked.h"

#include <cstring>
#include <string>

namespace {

// Columns count from 1, as substring takes them. The month field is columns 119 to 121 and the
// year field 125 to 126, so a line under 126 characters gives a shortened or empty year.
constexpr int kCallSignColumn = 1;
constexpr int kCallSignWidth = 12;
constexpr int kMonthColumn = 119;
constexpr int kMonthWidth = 3;
constexpr int kYearColumn = 125;
constexpr int kYearWidth = 2;

// Must stay exactly kCallSignWidth long: equality includes the length, so a field cut short by the
// line's end does not match even when it is all blanks.
constexpr std::string_view kBlankCallSign = "            ";  // twelve blanks
constexpr std::string_view kLastConnect = " LAST CONNECT - ";
constexpr std::string_view kYearMark = " '";
constexpr std::string_view kEntryEnd = ".";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// a == b; for the three bytes of a month name a comparison the compiler
// does in place.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The size test above has to come first: memcmp reads three bytes from each side, and a month
    // field at the end of a short line may hold fewer.
    if (a.size() == kMonthWidth) return std::memcmp(a.data(), b.data(), kMonthWidth) == 0;
    return a == b;
}

}  // namespace

MonthTable buildMonthTable() {
    DataList data{"Jan", "01", "Feb", "02", "Mar", "03", "Apr", "04", "May", "05", "Jun", "06",
                  "Jul", "07", "Aug", "08", "Sep", "09", "Oct", "10", "Nov", "11", "Dec", "12"};
    MonthTable months;
    for (int k = 1; k <= 12; ++k) {
        MonthEntry& entry = months[checkedIndex(k, 1, 12) - 1];
        // Name before number, as the list alternates them; swapped reads would put "01" into name.
        entry.name = data.next();
        entry.numberText = data.next();
    }
    return months;
}

const MonthEntry& monthEntry(const MonthTable& months, int month) { return months[checkedIndex(month, 1, 12) - 1]; }

Cutoff computeCutoff(const MonthTable& months, int month, int fullYear) {
    Cutoff cutoff;
    cutoff.currentYear = fullYear % 100;
    int cutoffMonth = month - 3;
    int cutoffYear = cutoff.currentYear;
    if (cutoffMonth <= 0) {
        cutoffMonth += 12;
        cutoffYear -= 1;
    }
    // January to March of a year ending in 00: back into the previous century.
    if (cutoffYear < 0) {
        cutoffYear = 99;
        // January 2100 gives key "9910". Without the earlier century it would order after "0001",
        // and a line of that same January would count as too old.
        cutoff.key.century = -1;
    }
    const MonthEntry& entry = monthEntry(months, cutoffMonth);
    cutoff.monthName = entry.name;
    cutoff.yearText = {static_cast<char>('0' + cutoffYear / 10), static_cast<char>('0' + cutoffYear % 10)};
    cutoff.key.text = cutoff.yearText + entry.numberText;
    return cutoff;
}

std::string_view substring(std::string_view text, int column, int count) {
    const auto start = static_cast<std::size_t>(column - 1);
    if (start >= text.size()) return {};
    return text.substr(start, static_cast<std::size_t>(count));
}

bool ordersBefore(std::string_view a, std::string_view b) {
    // char_traits<char> compares bytes as unsigned values, shorter first on a tie.
    return a.compare(b) < 0;
}

bool keyOrdersBefore(const MonthKey& a, const MonthKey& b) {
    if (a.century != b.century) return a.century < b.century;
    return ordersBefore(a.text, b.text);
}

MonthKey lastConnectKey(std::string_view yearField, std::string_view monthNumber, int currentYear) {
    MonthKey key;
    key.text.append(yearField).append(monthNumber);
    // Any other field keeps century 0 and is compared as it stands: two blanks order before every
    // digit, so against a cut-off in the current century such a line is too old.
    if (yearField.size() == 2 && isDigit(yearField[0]) && isDigit(yearField[1])) {
        const int year = (yearField[0] - '0') * 10 + (yearField[1] - '0');
        // In year 26, "27" stays in the current century and "28" falls to the previous one. In
        // year 99 nextYear is 100, which no two digits exceed, so only "00" leaves the current
        // century.
        const int nextYear = currentYear + 1;
        if (year > nextYear) key.century = -1;
        else if (nextYear == 100 && year == 0) key.century = 1;
    }
    return key;
}

std::string countField(std::int16_t count) {
    std::string digits = std::to_string(count);
    // Longer counts must leave here, because 4 - digits.size() is unsigned and would wrap to a
    // huge length.
    if (digits.size() > 4) return "%" + digits + " ";
    return std::string(4 - digits.size(), ' ') + digits;
}

Judgement judgeLine(std::string_view line, const MonthTable& months, const Cutoff& cutoff,
                    std::string& matchedMonthNumber) {
    const std::string_view callSign = substring(line, kCallSignColumn, kCallSignWidth);
    const std::string_view month = substring(line, kMonthColumn, kMonthWidth);
    const std::string_view year = substring(line, kYearColumn, kYearWidth);
    // Until some line has matched, main's text is still empty and the key is the bare year: "25"
    // orders before "2511" as its prefix, so that line is too old.
    for (const MonthEntry& entry : months) {
        if (sameText(month, entry.name)) {
            matchedMonthNumber = entry.numberText;
            break;
        }
    }
    Judgement judgement;
    if (keyOrdersBefore(lastConnectKey(year, matchedMonthNumber, cutoff.currentYear), cutoff.key)) {
        judgement.outcome = Outcome::kTooOld;
        // These views point into the caller's line, so they must be written out before that string
        // is changed or refilled, as main does before its next readLine.
        judgement.ditchPieces = {callSign, kLastConnect, month, kYearMark, year, kEntryEnd};
    } else if (callSign == kBlankCallSign) {
        judgement.outcome = Outcome::kBlankCallSign;
        judgement.ditchPieces[0] = kBlankCallSignEntry;
    }
    return judgement;
}
