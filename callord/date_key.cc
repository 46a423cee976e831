// The month lookup, number reading and date key of a kept record, and the
// sort by that key.
#include "callord/date_key.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

const std::array<std::string_view, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

constexpr std::size_t kDayLength = 2;
constexpr std::size_t kMonthLength = 3;
constexpr std::size_t kYearLength = 4;
constexpr int kKeyBaseYear = 1900;
constexpr DateKey kYearWeight = 10000;
constexpr DateKey kMonthWeight = 100;

// The year text written over a year outside the window, separator included.
constexpr std::string_view kReplacementYearText = "-1990";

bool isWhiteSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// At most `length` bytes from `offset`, ended early by a NUL byte.
std::string_view boundedText(const OperatorRecord& record, std::size_t offset, std::size_t length) {
    const auto* begin = reinterpret_cast<const char*>(record.bytes.data()) + offset;
    const void* nul = std::memchr(begin, kNul, length);
    return {begin, nul == nullptr ? length : static_cast<std::size_t>(static_cast<const char*>(nul) - begin)};
}

// The value of `count` decimal digits from `offset`.
int digitsValue(const OperatorRecord& record, std::size_t offset, std::size_t count) {
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value * 10 + (record.bytes[offset + i] - '0');
    return value;
}

bool allDigits(const OperatorRecord& record, std::size_t offset, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!isDigit(record.bytes[offset + i])) return false;
    return true;
}

// Two day digits, four year digits and no further digit: the number rules
// give just the digits' values there.
bool isPlainDate(const OperatorRecord& record) {
    return allDigits(record, kDayOffset, kDayLength) && allDigits(record, kYearOffset, kYearLength) &&
           !isDigit(record.bytes[kYearOffset + kYearLength]);
}

// The window, and the key from the date's three numbers.
void setKey(RecordBlock& block, int day, int month, int year, int lastYear) {
    if (year < kFirstYear || year > lastYear) {
        year = kReplacementYear;
        std::copy(kReplacementYearText.begin(), kReplacementYearText.end(),
                  block.record.bytes.begin() + kSecondSeparatorOffset);
    }
    block.dateKey = (year - kKeyBaseYear) * kYearWeight + month * kMonthWeight + day;
}

// A kept block's place in the sort: the key's complement (its sign bit
// turned, so that unsigned order is signed order) above the slot.
std::uint64_t sortOrder(const RecordBlock& block) {
    const std::uint32_t key = static_cast<std::uint32_t>(block.dateKey) ^ 0x80000000u;
    return std::uint64_t{~key} << 32 | block.slot;
}

struct SortEntry {
    std::uint64_t order;
    RecordBlock* block;
};

constexpr int kOrderBytes = 8;
constexpr std::size_t kByteValues = 256;

unsigned orderByte(std::uint64_t order, int place) { return static_cast<unsigned>(order >> (8 * place)) & 0xFFu; }


}  // namespace

int monthNumber(std::string_view text) {
    if (text.size() != kMonthLength) return 1;
    for (std::size_t i = 0; i < MonthNames.size(); ++i) {
        const std::string_view name = MonthNames[i];
        if (text[0] == name[0] && text[1] == name[1] && text[2] == name[2]) return static_cast<int>(i) + 1;
    }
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

const int kReleaseYear = OPERNAM_RELEASE_YEAR;

int lastStandingYear(int currentYear) { return std::max(kReleaseYear, currentYear) + 1; }

void stampDateKey(RecordBlock& block, int lastYear) {
    const OperatorRecord& record = block.record;
    if (!isPlainDate(record)) {
        stampDateKeyByRules(block, lastYear);
        return;
    }
    block.record.bytes[kFirstSeparatorOffset] = kDateSeparator;
    block.record.bytes[kSecondSeparatorOffset] = kDateSeparator;
    // A NUL among the month's three bytes makes a text that equals no name,
    // as the shorter text it ends would.
    const std::string_view month(reinterpret_cast<const char*>(record.bytes.data()) + kMonthOffset, kMonthLength);
    setKey(block, digitsValue(record, kDayOffset, kDayLength), monthNumber(month),
           digitsValue(record, kYearOffset, kYearLength), lastYear);
}

void stampDateKeyByRules(RecordBlock& block, int lastYear) {
    auto& bytes = block.record.bytes;
    bytes[kFirstSeparatorOffset] = kDateSeparator;
    bytes[kSecondSeparatorOffset] = kDateSeparator;
    const int day = readNumber(boundedText(block.record, kDayOffset, kDayLength));
    const int month = monthNumber(boundedText(block.record, kMonthOffset, kMonthLength));
    // The year's digits run on past its four places, up to the record's end.
    const int year = readNumber(recordText(block.record, kYearOffset));
    setKey(block, day, month, year, lastYear);
}

int newestFirst(const RecordBlock& a, const RecordBlock& b) {
    if (a.dateKey < b.dateKey) return 1;
    if (a.dateKey > b.dateKey) return -1;
    if (a.slot != b.slot) return a.slot < b.slot ? -1 : 1;
    return 0;
}

// A radix sort of the entries by their order, the lowest byte first: each
// pass keeps the order of the pass before among equal bytes. It runs in
// time proportional to the count, without the comparisons that cost most.
// Without memory for the entries the table is sorted in place instead.
void sortNewestFirst(RecordBlock** table, std::size_t count) {
    auto* const entries = static_cast<SortEntry*>(std::malloc(2 * count * sizeof(SortEntry)));
    if (entries == nullptr) {
        std::sort(table, table + count,
                  [](const RecordBlock* a, const RecordBlock* b) { return newestFirst(*a, *b) < 0; });
        return;
    }
    std::uint32_t counts[kOrderBytes][kByteValues] = {};
    for (std::size_t i = 0; i < count; ++i) {
        entries[i] = {sortOrder(*table[i]), table[i]};
        for (int place = 0; place < kOrderBytes; ++place) ++counts[place][orderByte(entries[i].order, place)];
    }
    SortEntry* from = entries;
    SortEntry* to = entries + count;
    for (int place = 0; place < kOrderBytes && count > 0; ++place) {
        std::uint32_t* placeCounts = counts[place];
        // A byte that is the same in every entry moves none.
        if (placeCounts[orderByte(from[0].order, place)] == count) continue;
        std::uint32_t start = 0;
        for (std::size_t value = 0; value < kByteValues; ++value) {
            const std::uint32_t n = placeCounts[value];
            placeCounts[value] = start;
            start += n;
        }
        for (std::size_t i = 0; i < count; ++i) to[placeCounts[orderByte(from[i].order, place)]++] = from[i];
        std::swap(from, to);
    }
    for (std::size_t i = 0; i < count; ++i) table[i] = from[i].block;
    std::free(entries);
}
