// The texts callord writes: bad-call lines and DOS line ends, built in
// fixed room so that writing them can never run out of memory.
#include "callord/text_out.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr std::size_t kCallWidth = 14;
constexpr std::size_t kDateWidth = 12;
constexpr std::size_t kKeptWidth = 4;

void appendBlanks(FixedText& out, std::size_t count) {
    static constexpr std::string_view kBlanks = "                ";
    for (; count > kBlanks.size(); count -= kBlanks.size()) out.append(kBlanks);
    out.append(kBlanks.substr(0, count));
}

// `text` right-aligned in `width` columns; a longer text is kept whole.
void appendPadLeft(FixedText& out, std::string_view text, std::size_t width) {
    if (text.size() < width) appendBlanks(out, width - text.size());
    out.append(text);
}

// `text` left-aligned in `width` columns; a longer text is kept whole.
void appendPadRight(FixedText& out, std::string_view text, std::size_t width) {
    out.append(text);
    if (text.size() < width) appendBlanks(out, width - text.size());
}

// A number as decimal digits, in a buffer the caller keeps.
template <typename Number>
std::string_view decimal(Number value, char (&digits)[16]) {
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return {digits, static_cast<std::size_t>(result.ptr - digits)};
}

}  // namespace

void FixedText::append(std::string_view text) {
    const std::size_t take = std::min(text.size(), kRoom - size_);
    std::copy_n(text.data(), take, bytes_.data() + size_);
    size_ += take;
}

void FixedText::append(char c) {
    if (size_ < kRoom) bytes_[size_++] = c;
}

FixedText badCallLine(unsigned kept, const RecordBlock& block) {
    // Laid out as "%4u %14s  %-12s  %ld\n".
    char digits[16];
    FixedText line;
    appendPadLeft(line, decimal(kept, digits), kKeptWidth);
    line.append(' ');
    appendPadLeft(line, callSign(block.record), kCallWidth);
    line.append("  ");
    appendPadRight(line, dateText(block.record), kDateWidth);
    line.append("  ");
    line.append(decimal(block.dateKey, digits));
    line.append('\n');
    return line;
}

FixedText dosText(std::string_view text) {
    FixedText out;
    for (std::size_t lf; (lf = text.find(kLF)) != std::string_view::npos; text.remove_prefix(lf + 1)) {
        out.append(text.substr(0, lf));
        out.append(kCR);
        out.append(kLF);
    }
    out.append(text);
    return out;
}
