// The cursor answer picked out of the terminal's bytes: keys typed around
// it are kept, in order, and only a whole answer counts.
#include "linefile/cursor_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string bytes;  ///< what the terminal sent, in order
    bool answered;
    int row, column;
    std::string typed;  ///< the keys left over, in order
};

TEST(CursorAnswer, PicksTheAnswerAndKeepsTheKeys) {
    const Case cases[] = {
        {"the answer alone", "\x1b[5;1R", true, 5, 1, ""},
        {"large numbers", "\x1b[200;60R", true, 200, 60, ""},
        {"keys before it", "ab\x1b[12;34R", true, 12, 34, "ab"},
        {"keys after it stay keys, even one like an answer", "\x1b[5;1Rcd\x1b[1;2R", true, 5, 1, "cd\x1b[1;2R"},
        {"an arrow key before it", "\x1b[A\x1b[3;7R", true, 3, 7, "\x1b[A"},
        {"Escape alone before it", "\x1b\x1b[3;7R", true, 3, 7, "\x1b"},
        {"Escape and a letter before it", "\x1bx\x1b[3;7R", true, 3, 7, "\x1bx"},
        {"a cut-off answer then the answer", "\x1b[5;\x1b[6;2R", true, 6, 2, "\x1b[5;"},
        {"no column", "\x1b[5R", false, 0, 0, "\x1b[5R"},
        {"no digits", "\x1b[;R", false, 0, 0, "\x1b[;R"},
        {"row 0 is no answer", "\x1b[0;1R", false, 0, 0, "\x1b[0;1R"},
        {"too many digits", "\x1b[123456;1R", false, 0, 0, "\x1b[123456;1R"},
        {"the start of an answer only", "x\x1b[5;", false, 0, 0, "x\x1b[5;"},
        {"nothing", "", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CursorAnswer answer;
        for (char byte : c.bytes) answer.take(byte);
        answer.giveUp();
        EXPECT_EQ(answer.answered(), c.answered);
        if (c.answered) {
            EXPECT_EQ(answer.row(), c.row);
            EXPECT_EQ(answer.column(), c.column);
        }
        EXPECT_EQ(answer.typed(), c.typed);
    }
}

TEST(CursorAnswer, TakeTellsWhenTheAnswerIsWhole) {
    CursorAnswer answer;
    std::string bytes = "\x1b[5;1";
    for (char byte : bytes) EXPECT_FALSE(answer.take(byte));
    EXPECT_TRUE(answer.take('R'));
    EXPECT_TRUE(answer.take('x')) << "bytes after it are typed keys";
    EXPECT_EQ(answer.typed(), "x");
}

}  // namespace
