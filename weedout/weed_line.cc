/*
 * Judges one operator line by its fixed columns. judgeLine cuts out the call sign, month and year,
 * turns the month name into its number text, and compares the key from lastConnectKey with the
 * cut-off key through keyOrdersBefore. Age is tested before the blank call sign, so a line that
 * fails both counts as too old. The last matched month number is held by the caller and carries
 * over between calls. ditchText then joins a judgement's pieces into one text.
 */
#include "weedout/weeder.h"

#include <string>

namespace {

constexpr int kCallSignColumn = 1;
constexpr int kCallSignWidth = 12;
constexpr int kMonthColumn = 119;
constexpr int kMonthWidth = 3;
constexpr int kYearColumn = 125;
constexpr int kYearWidth = 2;

constexpr std::string_view kBlankCallSign = "            ";  // twelve blanks
constexpr std::string_view kLastConnect = " LAST CONNECT - ";
constexpr std::string_view kYearMark = " '";
constexpr std::string_view kEntryEnd = ".";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view substring(std::string_view text, int column, int count) {
    // A start beyond the end has to return empty here, because substr throws out_of_range for it;
    // a count running past the end is merely cut short.
    const auto start = static_cast<std::size_t>(column - 1);
    if (start >= text.size()) return {};
    return text.substr(start, static_cast<std::size_t>(count));
}

bool ordersBefore(std::string_view a, std::string_view b) {
    // char_traits<char> compares bytes as unsigned values, shorter first on a tie.
    return a.compare(b) < 0;
}

bool keyOrdersBefore(const MonthKey& a, const MonthKey& b) {
    if (a.previousCentury != b.previousCentury) return a.previousCentury;
    return ordersBefore(a.text, b.text);
}

MonthKey lastConnectKey(std::string_view yearField, std::string_view monthNumber, int currentYear) {
    MonthKey key;
    key.text.append(yearField).append(monthNumber);
    // With currentYear 26, "26" belongs to the current century and "27" to the previous one. The
    // size test comes first so that the digit tests never index into a shorter field.
    if (yearField.size() == 2 && isDigit(yearField[0]) && isDigit(yearField[1]))
        key.previousCentury = (yearField[0] - '0') * 10 + (yearField[1] - '0') > currentYear;
    return key;
}

std::string countField(std::int16_t count) {
    std::string digits = std::to_string(count);
    if (digits.size() > 4) return "%" + digits + " ";
    return std::string(4 - digits.size(), ' ') + digits;
}

Judgement judgeLine(std::string_view line, const MonthTable& months, const Cutoff& cutoff,
                    std::string& matchedMonthNumber) {
    const std::string_view callSign = substring(line, kCallSignColumn, kCallSignWidth);
    const std::string_view month = substring(line, kMonthColumn, kMonthWidth);
    const std::string_view year = substring(line, kYearColumn, kYearWidth);
    for (const MonthEntry& entry : months) {
        if (month == entry.name) {
            matchedMonthNumber = entry.numberText;
            break;
        }
    }
    Judgement judgement;
    if (keyOrdersBefore(lastConnectKey(year, matchedMonthNumber, cutoff.currentYear), cutoff.key)) {
        judgement.outcome = Outcome::kTooOld;
        judgement.entry = {callSign, kLastConnect, month, kYearMark, year, kEntryEnd};
    } else if (callSign == kBlankCallSign) {
        judgement.outcome = Outcome::kBlankCallSign;
        judgement.entry[0] = kBlankCallSignEntry;
    }
    return judgement;
}

// Empty pieces add nothing, so a blank call sign yields just its one fixed text.
std::string ditchText(const Judgement& judgement) {
    std::string text;
    for (std::string_view piece : judgement.entry) text.append(piece);
    return text;
}
