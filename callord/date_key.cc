// The month lookup, number reading and date key of a kept record, and the
// sort by that key.
#include "callord/date_key.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// The twelve names in one text, three bytes each.
constexpr std::string_view kMonthNamesText = "JanFebMarAprMayJunJulAugSepOctNovDec";
}  // namespace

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

// The digit's value, or 10 or more for a byte that is no digit.
unsigned digitValue(unsigned char c) { return static_cast<unsigned>(c) - '0'; }

// Two day digits, four year digits and no further digit: the number rules
// give just the digits' values there. `day` and `year` get those values.
bool readPlainDate(const OperatorRecord& record, int& day, int& year) {
    const unsigned char* b = record.bytes.data();
    const unsigned d0 = digitValue(b[kDayOffset]), d1 = digitValue(b[kDayOffset + 1]);
    const unsigned y0 = digitValue(b[kYearOffset]), y1 = digitValue(b[kYearOffset + 1]);
    const unsigned y2 = digitValue(b[kYearOffset + 2]), y3 = digitValue(b[kYearOffset + 3]);
    if (d0 > 9 || d1 > 9 || y0 > 9 || y1 > 9 || y2 > 9 || y3 > 9 || digitValue(b[kYearOffset + kYearLength]) <= 9)
        return false;
    day = static_cast<int>(d0 * 10 + d1);
    year = static_cast<int>(((y0 * 10 + y1) * 10 + y2) * 10 + y3);
    return true;
}

// Three bytes as one number, the first lowest, for the month lookup.
constexpr std::uint32_t packed(unsigned char a, unsigned char b, unsigned char c) {
    return std::uint32_t{a} | std::uint32_t{b} << 8 | std::uint32_t{c} << 16;
}

// The month names by a hash of their three bytes that tells all twelve
// apart: one look and one comparison find a month.
constexpr unsigned monthHash(std::uint32_t text) { return ((text >> 10) ^ (text >> 15)) & 15u; }

struct HashedMonth {
    std::uint32_t text = 0;  // no name packs to 0
    int number = 1;          // what a text that equals no name gives
};

constexpr std::array<HashedMonth, 16> kMonthsByHash = [] {
    std::array<HashedMonth, 16> months{};
    for (std::size_t i = 0; i < 12; ++i) {
        const std::string_view name = kMonthNamesText.substr(i * kMonthLength, kMonthLength);
        const std::uint32_t text = packed(name[0], name[1], name[2]);
        months[monthHash(text)] = {text, static_cast<int>(i) + 1};
    }
    return months;
}();
static_assert([] {
    int names = 0;
    for (const HashedMonth& m : kMonthsByHash) names += m.text != 0;
    return names == 12;
}(), "the month hash must tell the twelve names apart");

// The number of the month whose name is the three bytes, 1 for none.
int monthOfBytes(unsigned char a, unsigned char b, unsigned char c) {
    const std::uint32_t text = packed(a, b, c);
    const HashedMonth& m = kMonthsByHash[monthHash(text)];
    return m.text == text ? m.number : 1;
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

struct SortEntry {
    std::uint32_t order;  // the key's distance below the largest key
    RecordBlock* block;
};

// The radix sort's digits: 11 bits, so that the two passes that keys of a
// few hundred years need count in tables that stay in the cache.
constexpr int kDigitBits = 11;
constexpr std::size_t kDigitValues = std::size_t{1} << kDigitBits;
constexpr int kMostPasses = 3;  // 33 bits: any distance of two 32-bit keys

unsigned digit(std::uint32_t order, int pass) {
    return static_cast<unsigned>(order >> (kDigitBits * pass)) & (kDigitValues - 1);
}

}  // namespace

int monthNumber(std::string_view text) {
    if (text.size() != kMonthLength) return 1;
    return monthOfBytes(static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[1]),
                        static_cast<unsigned char>(text[2]));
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
    int day = 0, year = 0;
    if (!readPlainDate(block.record, day, year)) {
        stampDateKeyByRules(block, lastYear);
        return;
    }
    auto& bytes = block.record.bytes;
    bytes[kFirstSeparatorOffset] = kDateSeparator;
    bytes[kSecondSeparatorOffset] = kDateSeparator;
    // A NUL among the month's three bytes makes a text that equals no name,
    // as the shorter text it ends would.
    setKey(block, day, monthOfBytes(bytes[kMonthOffset], bytes[kMonthOffset + 1], bytes[kMonthOffset + 2]), year,
           lastYear);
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

// A radix sort of the entries by their key's distance below the largest
// key, the lowest digit first: each pass keeps the order of the one before
// among equal digits, so blocks of equal keys stay in table order, which is
// slot order in a run. It runs in time proportional to the count, without
// the comparisons that cost most. A table out of slot order, or no memory
// for the entries, is sorted by comparisons instead, to the same order.
void sortNewestFirst(RecordBlock** table, std::size_t count) {
    auto byComparison = [&] {
        std::sort(table, table + count,
                  [](const RecordBlock* a, const RecordBlock* b) { return newestFirst(*a, *b) < 0; });
    };
    DateKey newest = count > 0 ? table[0]->dateKey : 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && table[i]->slot <= table[i - 1]->slot) return byComparison();
        newest = std::max(newest, table[i]->dateKey);
    }
    auto* const entries = static_cast<SortEntry*>(std::malloc(2 * count * sizeof(SortEntry)));
    if (entries == nullptr) return byComparison();

    std::uint32_t spread = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto order = static_cast<std::uint32_t>(static_cast<std::int64_t>(newest) - table[i]->dateKey);
        entries[i] = {order, table[i]};
        spread |= order;
    }
    SortEntry* from = entries;
    SortEntry* to = entries + count;
    for (int pass = 0; pass < kMostPasses && (spread >> (kDigitBits * pass)) != 0; ++pass) {
        std::uint32_t starts[kDigitValues] = {};
        for (std::size_t i = 0; i < count; ++i) ++starts[digit(from[i].order, pass)];
        std::uint32_t start = 0;
        for (std::uint32_t& n : starts) {
            const std::uint32_t here = n;
            n = start;
            start += here;
        }
        for (std::size_t i = 0; i < count; ++i) to[starts[digit(from[i].order, pass)]++] = from[i];
        std::swap(from, to);
    }
    for (std::size_t i = 0; i < count; ++i) table[i] = from[i].block;
    std::free(entries);
}
