// The console's cursor model on an in-memory screen: the fit rule, wrapping
// past the last column, scrolling that spares the last line, number text.
#include "linefile/console_model.h"

#include "linefile/linefile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A screen of characters that carries out screen steps the way the
/// terminal does, with its own cursor.
class MemoryScreen {
public:
    // The model and the screen start at the same place but move apart from then on: the model by
    // its own reckoning, `row_` and `column_` only by the steps it gives. Rows and columns count
    // from 1.
    MemoryScreen(int width, int height, int row, int column)
        : model(width, height, row, column), lines_(height, std::string(width, ' ')), row_(row), column_(column) {}

    // `fit` must come before `show`, since it may first move the cursor to the next line. Both add
    // to one list, which is carried out in that order once the model has already moved.
    void print(std::string_view text) {
        std::vector<ScreenStep> steps;
        model.fit(text, steps);
        model.show(text, steps);
        apply(steps);
    }
    void lineEnd() {
        std::vector<ScreenStep> steps;
        model.lineEnd(steps);
        apply(steps);
    }
    /// A screen line without trailing blanks.
    std::string line(int row) const {
        std::string text = lines_[row - 1];
        // On a blank line the search finds nothing and gives `npos`; adding 1 wraps it to 0, so
        // the result is the empty string.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    // Compares two cursors kept separately, so a move the model made without giving a step for it,
    // or the reverse, shows up here.
    void expectCursorAgrees() const {
        EXPECT_EQ(model.row(), row_);
        EXPECT_EQ(model.column(), column_);
    }

    ConsoleModel model;

private:
    void apply(const std::vector<ScreenStep>& steps) {
        int width = static_cast<int>(lines_[0].size());
        int height = static_cast<int>(lines_.size());
        for (const ScreenStep& step : steps) {
            switch (step.kind) {
                case ScreenStep::kShow:
                    // Text may end in the last column but not pass it: at column 75 of 80, six
                    // bytes are the most one step may show.
                    ASSERT_LE(column_ + static_cast<int>(step.text.size()) - 1, width) << "text past the last column";
                    lines_[row_ - 1].replace(column_ - 1, step.text.size(), step.text);
                    // After a full line this stands one past the width, 81 of 80, until a
                    // next-line or scroll step brings it back to column 1.
                    column_ += static_cast<int>(step.text.size());
                    break;
                case ScreenStep::kNextLine:
                    ASSERT_LT(row_, height - 1) << "a line below the scrolling lines";
                    ++row_;
                    column_ = 1;
                    break;
                case ScreenStep::kScroll:
                    lines_.erase(lines_.begin());
                    lines_.insert(lines_.begin() + height - 2, std::string(width, ' '));
                    row_ = height - 1;
                    column_ = 1;
                    break;
            }
        }
    }

    std::vector<std::string> lines_;
    int row_;
    int column_;
};

TEST(ConsoleModel, TextThatDoesNotFitTheRestStartsOnTheNextLine) {
    MemoryScreen screen(80, 25, 3, 75);
    screen.print("0123456789");
    EXPECT_EQ(screen.line(3), "");
    EXPECT_EQ(screen.line(4), "0123456789");
    screen.expectCursorAgrees();
    EXPECT_EQ(screen.model.column(), 11);
}

TEST(ConsoleModel, TextLongerThanALineStartsAtTheCursorAndWraps) {
    MemoryScreen screen(80, 25, 3, 75);
    std::string text(100, 'a');
    text[6] = 'B';  // columns 75 to 80 take six bytes; the seventh goes on
    screen.print(text);
    EXPECT_EQ(screen.line(3), std::string(74, ' ') + "aaaaaa");
    EXPECT_EQ(screen.line(4), std::string("B").append(79, 'a'));
    EXPECT_EQ(screen.line(5), std::string(14, 'a'));
    screen.expectCursorAgrees();
}

TEST(ConsoleModel, FitRuleEdges) {
    struct Row {
        int column;
        std::size_t length;
        int row, columnAfter;  // where the cursor ends
    } rows[] = {
        {71, 10, 4, 1},   // ends in column 80: fits, cursor on the next line
        {72, 10, 4, 11},  // one column short: starts on the next line
        {1, 80, 4, 1},    // a whole line from column 1
        {2, 80, 5, 1},    // a whole line from column 2: next line first
        {2, 81, 4, 3},    // longer than a line: starts at the cursor
        {80, 0, 3, 80},   // empty text: nothing moves
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "column " << r.column << ", length " << r.length);
        MemoryScreen screen(80, 25, 3, r.column);
        screen.print(std::string(r.length, 'x'));
        EXPECT_EQ(screen.model.row(), r.row);
        EXPECT_EQ(screen.model.column(), r.columnAfter);
        screen.expectCursorAgrees();
    }
}

TEST(ConsoleModel, ScrollingSparesTheLastLine) {
    MemoryScreen screen(80, 25, 25, 1);
    screen.print("LAST");
    for (int i = 1; i <= 30; ++i) {
        screen.lineEnd();
        screen.print("line " + std::to_string(i));
    }
    EXPECT_EQ(screen.line(25), "LAST");
    EXPECT_EQ(screen.line(24), "line 30");
    EXPECT_EQ(screen.line(1), "line 7");
    screen.expectCursorAgrees();
    EXPECT_EQ(screen.model.row(), 24);
}

TEST(ConsoleModel, RunningPastTheLastColumnOfLine24Scrolls) {
    MemoryScreen screen(80, 25, 24, 79);
    screen.print("top");                           // fit rule: 3 bytes do not fit in 2 columns
    screen.print(std::string(77, '-') + "abcde");  // longer than a line: no fit rule
    EXPECT_EQ(screen.line(22), "");
    // The first print scrolls and leaves the cursor at column 4, so 77 dashes fill columns 4 to 80
    // exactly. The second scroll then moves this line up to 23.
    EXPECT_EQ(screen.line(23), "top" + std::string(77, '-'));
    EXPECT_EQ(screen.line(24), "abcde");
    EXPECT_EQ(screen.line(25), "");
    screen.expectCursorAgrees();
}

TEST(ConsoleModel, LineEndAtColumnOneLeavesAnEmptyLine) {
    MemoryScreen screen(80, 25, 5, 1);
    screen.lineEnd();
    screen.print("Error 53  at pgm-ctr: 173 ");
    EXPECT_EQ(screen.line(5), "");
    // The blank that ends the printed text is missing here because `line` cuts trailing blanks.
    EXPECT_EQ(screen.line(6), "Error 53  at pgm-ctr: 173");
}

TEST(NumberText, SignPositionThenDigits) {
    struct Row {
        std::int16_t number;
        // Zero and positive numbers get a blank in the sign position. -32768 is the edge case: its
        // positive counterpart does not fit in 16 bits.
        const char* text;
    } rows[] = {{0, " 0"}, {42, " 42"}, {-7, "-7"}, {32767, " 32767"}, {-32768, "-32768"}};
    for (const Row& r : rows) EXPECT_EQ(numberText(r.number), r.text) << r.number;
}

TEST(ConsoleModel, ResizeClampsTheCursorIntoTheNewSize) {
    ConsoleModel model(80, 25, 20, 70);
    model.resize(60, 10);
    EXPECT_EQ(model.row(), 10);
    EXPECT_EQ(model.column(), 60);
    model.resize(100, 40);
    EXPECT_EQ(model.row(), 10) << "a larger screen leaves the cursor where it is";
    EXPECT_EQ(model.column(), 60);
    std::vector<ScreenStep> steps;
    model.lineEnd(steps);
    const std::vector<ScreenStep> nextLine{{ScreenStep::kNextLine, {}}};
    EXPECT_EQ(steps, nextLine) << "row 10 of 40 goes on to the next line: no scroll";
}

TEST(ConsoleModel, TheLastLineIsHeldOnceTheCursorStoodThereAfterText) {
    struct Row {
        const char* name;
        int row, column;
        std::vector<std::string> texts;  ///< printed in order, a line end after each
        bool held;
    } rows[] = {
        {"text on a line above the last", 20, 1, {"a", "b"}, false},
        {"a start on the last line, nothing written", 25, 1, {}, false},
        {"a start on the last line after text there", 25, 5, {}, true},
        {"text written on the last line", 25, 1, {"Program ended."}, true},
        {"a text longer than a line, from the last line", 25, 75, {std::string(100, 'x')}, true},
        {"a text that does not fit the rest of the last line", 25, 75, {std::string(10, 'x')}, true},
        {"lines that scroll above the last", 24, 1, {"a", "b", "c"}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MemoryScreen screen(80, 25, r.row, r.column);
        // A row without texts gets no line end either, so it checks the starting position alone.
        for (const std::string& text : r.texts) {
            screen.print(text);
            screen.lineEnd();
        }
        EXPECT_EQ(screen.model.lastLineHeld(), r.held);
        screen.expectCursorAgrees();
    }
}

TEST(ConsoleModel, AHeldLastLineStaysHeldThroughAResizeAndAMove) {
    ConsoleModel model(80, 25, 25, 10);
    model.resize(60, 10);
    model.moveTo(3, 1);
    EXPECT_TRUE(model.lastLineHeld());
    ConsoleModel other(80, 25, 3, 1);
    other.moveTo(25, 2);
    EXPECT_TRUE(other.lastLineHeld()) << "the terminal told a cursor on the last line after text";
}

}  // namespace
