// The month lookup, number reading and date key of a kept record.
#include "callord/date_key.h"

#include <algorithm>

const std::array<std::string_view, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

constexpr std::size_t kDayLength = 2;
constexpr std::size_t kMonthLength = 3;
constexpr int kKeyBaseYear = 1900;
constexpr DateKey kYearWeight = 10000;
constexpr DateKey kMonthWeight = 100;

// The year text written over a year outside the window, separator included.
constexpr std::string_view kReplacementYearText = "-1990";

bool isWhiteSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// At most `length` bytes from `offset`, ended early by a NUL byte.
std::string_view boundedText(const OperatorRecord& record, std::size_t offset, std::size_t length) {
    return recordText(record, offset).substr(0, length);
}

}  // namespace

int monthNumber(std::string_view text) {
    for (std::size_t i = 0; i < MonthNames.size(); ++i)
        if (text == MonthNames[i]) return static_cast<int>(i) + 1;
    return 1;
}

std::int16_t readNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isWhiteSpace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Unsigned 16-bit arithmetic wraps as the value modulo 65536.
    std::uint16_t value = 0;
    for (; i < text.size() && isDigit(static_cast<unsigned char>(text[i])); ++i)
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
    if (negative) value = static_cast<std::uint16_t>(0u - value);
    return static_cast<std::int16_t>(value);
}

int lastStandingYear(int currentYear) { return std::max(kLastYearAtLeast, currentYear); }

void stampDateKey(RecordBlock& block, int lastYear) {
    auto& bytes = block.record.bytes;
    bytes[kFirstSeparatorOffset] = kDateSeparator;
    bytes[kSecondSeparatorOffset] = kDateSeparator;
    const int day = readNumber(boundedText(block.record, kDayOffset, kDayLength));
    const int month = monthNumber(boundedText(block.record, kMonthOffset, kMonthLength));
    // The year's digits run on past its four places, up to the record's end.
    int year = readNumber(recordText(block.record, kYearOffset));
    if (year < kFirstYear || year > lastYear) {
        year = kReplacementYear;
        std::copy(kReplacementYearText.begin(), kReplacementYearText.end(), bytes.begin() + kSecondSeparatorOffset);
    }
    block.dateKey = (year - kKeyBaseYear) * kYearWeight + month * kMonthWeight + day;
}

int newestFirst(const RecordBlock& a, const RecordBlock& b) {
    if (a.dateKey < b.dateKey) return 1;
    if (a.dateKey > b.dateKey) return -1;
    // Equal dates keep their input order, whatever the library's sort does.
    if (a.slot > b.slot) return 1;
    if (a.slot < b.slot) return -1;
    return 0;
}
