// The console's cursor model: where the cursor stands, the fit rule,
// wrapping past the last column and scrolling that spares the last line.
// It turns console operations into screen steps; the console renders the
// steps for a terminal or a plain stream, a test applies them to a grid.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// One thing the screen must do, in order.
struct ScreenStep {
    enum Kind {
        kShow,      ///< show `text` at the cursor; it fits on the cursor's line
        kNextLine,  ///< cursor to column 1 of the line below, nothing moves
        kScroll,    ///< lines 2..H-1 up one, line H-1 cleared, cursor to its column 1
    };
    Kind kind;
    std::string text;
    bool operator==(const ScreenStep&) const = default;
};

/// The cursor on a screen of `width` by `height`, lines and columns from 1.
class ConsoleModel {
public:
    ConsoleModel(int width, int height, int row, int column);

    /// The fit rule: a text that fits on a screen line but not on the rest
    /// of the cursor's line makes a line end first.
    void fit(std::string_view text, std::vector<ScreenStep>& steps);
    /// Shows the text at the cursor, going on at column 1 of the next line
    /// after the last column.
    void show(std::string_view text, std::vector<ScreenStep>& steps);
    /// Moves the cursor to column 1 of the next line; from the last two
    /// lines that scrolls the lines above the last one instead.
    void lineEnd(std::vector<ScreenStep>& steps);

    /// A new screen size, the cursor clamped into it.
    void resize(int width, int height);
    /// The cursor where the terminal says it stands.
    void moveTo(int row, int column);

    /// The last line holds text that the cursor left behind: it stood
    /// there past column 1 and, since that line never scrolls, went on
    /// above it. The shell's prompt belongs below that line.
    bool lastLineHeld() const { return lastLineHeld_; }

    int width() const { return width_; }
    int height() const { return height_; }
    int row() const { return row_; }
    int column() const { return column_; }

private:
    int width_;
    int height_;
    int row_;
    int column_;
    bool lastLineHeld_ = false;

    void noteLastLine();
};
