// The call-sign screen and the date stamping on any 196 bytes: nothing read
// past the record, the screen agrees with its plain rule, and stamping
// changes no byte but the two separators and the year text.
#include "callord/callord.h"
#include "fuzz/fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

// The screen's rule stated plainly: 4 or more characters, only "A"-"Z",
// digits, "-", "." and "/", at least one digit, no two digits side by side.
bool plainRule(std::string_view call) {
    bool anyDigit = false;
    for (std::size_t i = 0; i < call.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(call[i]);
        const bool digit = c >= '0' && c <= '9';
        const bool allowed = digit || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '/';
        if (!allowed) return false;
        if (digit && i > 0 && call[i - 1] >= '0' && call[i - 1] <= '9') return false;
        anyDigit = anyDigit || digit;
    }
    return call.size() >= 4 && anyDigit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly one record on the heap, the rest zero; byte 196, when given,
    // chooses the last standing year.
    auto block = std::make_unique<RecordBlock>();
    std::copy_n(data, std::min(size, kRecordSize), block->record.bytes.begin());
    const int lastYear = size > kRecordSize ? 1990 + data[kRecordSize] : 2026;
    const OperatorRecord before = block->record;

    // The call sign runs from offset 2 to its NUL or the record's end.
    const auto* first = before.bytes.data() + kCallOffset;
    const auto* end = before.bytes.data() + kRecordSize;
    const std::string_view call(reinterpret_cast<const char*>(first),
                                static_cast<std::size_t>(std::find(first, end, kNul) - first));
    FUZZ_CHECK(callSign(block->record) == call);
    FUZZ_CHECK(isPlausibleCall(block->record) == plainRule(call));
    FUZZ_CHECK(block->record.bytes == before.bytes);

    // A rejected record's line: read only, its key still 0.
    const FixedText line = badCallLine(0, *block);
    FUZZ_CHECK(!line.view().empty() && line.view().back() == '\n');
    FUZZ_CHECK(block->record.bytes == before.bytes);

    stampDateKey(*block, lastYear);
    const auto& after = block->record.bytes;
    for (std::size_t i = 0; i < kRecordSize; ++i) {
        const bool yearText = i >= kSecondSeparatorOffset && i < kYearOffset + 4;
        if (i == kFirstSeparatorOffset || yearText) continue;
        FUZZ_CHECK(after[i] == before.bytes[i]);
    }
    FUZZ_CHECK(after[kFirstSeparatorOffset] == kDateSeparator);
    FUZZ_CHECK(after[kSecondSeparatorOffset] == kDateSeparator);
    // The year text stands when it reads a year of the window, else it
    // reads 1990; the key is made of the year, month and day as read.
    const auto text = [&](std::size_t offset, std::size_t count) {
        std::string_view t(reinterpret_cast<const char*>(before.bytes.data()) + offset, count);
        return t.substr(0, t.find('\0'));
    };
    const int year = readNumber(text(kYearOffset, kRecordSize - kYearOffset));
    const bool inWindow = year >= kFirstYear && year <= lastYear;
    const std::string_view yearAfter(reinterpret_cast<const char*>(after.data()) + kYearOffset, 4);
    if (inWindow)
        FUZZ_CHECK(std::equal(after.begin() + kYearOffset, after.begin() + kYearOffset + 4,
                              before.bytes.begin() + kYearOffset));
    else FUZZ_CHECK(yearAfter == "1990");
    const DateKey key = ((inWindow ? year : kReplacementYear) - 1900) * 10000 +
                        monthNumber(text(kMonthOffset, 3)) * 100 + readNumber(text(kDayOffset, 2));
    FUZZ_CHECK(block->dateKey == key);
    FUZZ_CHECK(block->slot == 0);
    return 0;
}
