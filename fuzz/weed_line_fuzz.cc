// The weeder's judging of one operator line on any bytes: the outcome
// follows the order of the tests, a last-connect entry is made of the line's
// own fields, and the carried month number changes only on a month name.
// The first two bytes choose the current date and the carried number.
#include "fuzz/fuzz_check.h"
#include "weedout/weeder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

bool pointsInto(std::string_view piece, std::string_view line) {
    return piece.empty() || (piece.data() >= line.data() && piece.data() + piece.size() <= line.data() + line.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const MonthTable months = buildMonthTable();
    const int month = data[0] % 12 + 1;
    const int fullYear = 1990 + data[0] / 12 * 10 + data[1] % 10;  // 1990 to 2209
    const Cutoff cutoff = computeCutoff(months, month, fullYear);
    FUZZ_CHECK(cutoff.yearText.size() == 2);

    // An exact-size copy of the line, so that a read past it is a report.
    const std::size_t length = size - 2;
    auto bytes = std::make_unique<char[]>(length);
    std::copy_n(data + 2, length, bytes.get());
    const std::string_view line(bytes.get(), length);

    const std::size_t pick = data[1] / 10 % 13;  // 12: nothing matched yet
    const std::string carried = pick < 12 ? months[pick].numberText : std::string();
    std::string matched = carried;
    const Judgement j = judgeLine(line, months, cutoff, matched);

    const std::string_view callField = substring(line, 1, 12);
    const std::string_view monthField = substring(line, 119, 3);
    const std::string_view yearField = substring(line, 125, 2);
    const auto named =
        std::find_if(months.begin(), months.end(), [&](const MonthEntry& e) { return e.name == monthField; });
    FUZZ_CHECK(matched == (named != months.end() ? named->numberText : carried));

    const bool tooOld = keyOrdersBefore(lastConnectKey(yearField, matched, cutoff.currentYear), cutoff.key);
    const bool blank = callField == "            ";
    std::string text;  // the entry as weedout writes it, piece by piece
    for (std::string_view piece : j.ditchPieces) text.append(piece);
    if (tooOld) {
        FUZZ_CHECK(j.outcome == Outcome::kTooOld);
        FUZZ_CHECK(j.ditchPieces[0] == callField && j.ditchPieces[2] == monthField && j.ditchPieces[4] == yearField);
        FUZZ_CHECK(j.ditchPieces[1] == " LAST CONNECT - " && j.ditchPieces[3] == " '" && j.ditchPieces[5] == ".");
        FUZZ_CHECK(pointsInto(j.ditchPieces[0], line) && pointsInto(j.ditchPieces[2], line) && pointsInto(j.ditchPieces[4], line));
        FUZZ_CHECK(text == std::string(callField) + " LAST CONNECT - " + std::string(monthField) + " '" +
                               std::string(yearField) + ".");
    } else if (blank) {
        FUZZ_CHECK(j.outcome == Outcome::kBlankCallSign);
        FUZZ_CHECK(text == kBlankCallSignEntry);
    } else {
        FUZZ_CHECK(j.outcome == Outcome::kRetained);
        FUZZ_CHECK(text.empty());
    }
    return 0;
}
