// The cursor model: the fit rule, wrapping and scrolling as screen steps.
#include "linefile/console_model.h"

#include <algorithm>

ConsoleModel::ConsoleModel(int width, int height, int row, int column)
    : width_(width), height_(height), row_(row), column_(column) {
    noteLastLine();
}

void ConsoleModel::noteLastLine() {
    // Nothing clears the flag again: it stays set after the cursor has gone on above the last
    // line.
    if (row_ == height_ && column_ > 1) lastLineHeld_ = true;
}

void ConsoleModel::resize(int width, int height) {
    width_ = width;
    height_ = height;
    row_ = std::min(row_, height);
    column_ = std::min(column_, width);
    noteLastLine();
}

void ConsoleModel::moveTo(int row, int column) {
    row_ = row;
    column_ = column;
    noteLastLine();
}

void ConsoleModel::fit(std::string_view text, std::vector<ScreenStep>& steps) {
    if (text.empty() || text.size() > static_cast<std::size_t>(width_)) return;
    // With width 80 and column 78, three characters end at column 80 and stay; four would reach
    // 81, so the line ends first.
    if (column_ + static_cast<int>(text.size()) - 1 > width_) lineEnd(steps);
}

void ConsoleModel::show(std::string_view text, std::vector<ScreenStep>& steps) {
    while (!text.empty()) {
        std::size_t room = static_cast<std::size_t>(width_ - column_ + 1);
        std::size_t n = std::min(room, text.size());
        steps.push_back({ScreenStep::kShow, std::string(text.substr(0, n))});
        column_ += static_cast<int>(n);
        // Must come before the line end below, which resets the column and leaves the last line.
        noteLastLine();
        text.remove_prefix(n);
        // Wraps even when no text is left, so the column is back within the width for the next
        // call.
        if (column_ > width_) lineEnd(steps);
    }
}

void ConsoleModel::lineEnd(std::vector<ScreenStep>& steps) {
    // With height 25, rows 24 and 25 both scroll and leave the cursor on row 24.
    if (row_ >= height_ - 1) {
        steps.push_back({ScreenStep::kScroll, {}});
        row_ = height_ - 1;
    } else {
        steps.push_back({ScreenStep::kNextLine, {}});
        ++row_;
    }
    column_ = 1;
}
