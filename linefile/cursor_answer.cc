// Picks the cursor answers out of the terminal's bytes.
#include "linefile/cursor_answer.h"

namespace {

constexpr char kEscape = 0x1B;
// More digits than a terminal's size can have: not an answer.
constexpr std::size_t kMostDigits = 5;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Whether `held` can still become "ESC [ digits ; digits R"; on the final
/// R it gives the two numbers.
bool canBeAnswer(const std::string& held, int& row, int& column) {
    if (held.size() < 2) return true;
    if (held[1] != '[') return false;
    int numbers[2] = {0, 0};
    int which = 0;
    std::size_t digits = 0;
    for (std::size_t i = 2; i < held.size(); ++i) {
        char c = held[i];
        if (isDigit(c) && digits < kMostDigits) {
            numbers[which] = numbers[which] * 10 + (c - '0');
            ++digits;
        } else if (c == ';' && which == 0 && digits > 0) {
            which = 1;
            digits = 0;
        } else if (c == 'R' && which == 1 && digits > 0 && i + 1 == held.size()) {
            row = numbers[0];
            column = numbers[1];
            return true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

bool CursorAnswer::take(char byte) {
    if (answered()) {
        typed_ += byte;
        return true;
    }
    if (held_.empty()) {
        if (byte == kEscape) held_ = byte;
        else typed_ += byte;
        return false;
    }
    held_ += byte;
    int row = 0, column = 0;
    if (canBeAnswer(held_, row, column)) {
        if (byte == 'R' && row > 0 && column > 0) {
            ++answers_;
            row_ = row;
            column_ = column;
            held_.clear();
        }
        return answered();
    }
    // A key such as an arrow (ESC [ A): what was held is typed, and the
    // last byte may start the answer itself.
    held_.pop_back();
    typed_ += held_;
    held_.clear();
    return take(byte);
}

void CursorAnswer::giveUp() {
    typed_ += held_;
    held_.clear();
}
