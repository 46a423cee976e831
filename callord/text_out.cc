// The texts callord writes: bad-call lines and DOS line ends.
#include "callord/callord.h"

namespace {

constexpr unsigned char kCR = 0x0D;
constexpr unsigned char kLF = 0x0A;
constexpr std::size_t kCallWidth = 14;
constexpr std::size_t kDateWidth = 12;
constexpr std::size_t kKeptWidth = 4;

// `text` right-aligned in `width` columns; a longer text is kept whole.
std::string padLeft(std::string_view text, std::size_t width) {
    std::string padded(text.size() < width ? width - text.size() : 0, ' ');
    return padded.append(text);
}

// `text` left-aligned in `width` columns; a longer text is kept whole.
std::string padRight(std::string_view text, std::size_t width) {
    std::string padded(text);
    if (padded.size() < width) padded.append(width - padded.size(), ' ');
    return padded;
}

}  // namespace

std::string badCallLine(unsigned kept, const RecordBlock& block) {
    // Laid out as "%4u %14s  %-12s  %ld\n".
    return padLeft(std::to_string(kept), kKeptWidth) + " " + padLeft(callSign(block.record), kCallWidth) +
           "  " + padRight(dateText(block.record), kDateWidth) + "  " + std::to_string(block.dateKey) + "\n";
}

std::string dosText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (static_cast<unsigned char>(c) == kLF) out.push_back(static_cast<char>(kCR));
        out.push_back(c);
    }
    return out;
}
