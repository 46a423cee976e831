// The cursor answer picked out of the terminal's bytes: keys typed around
// it are kept, in order, and only a whole answer counts.
#include "linefile/cursor_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    int expected;       ///< answers expected: late ones to earlier questions, then this one
    std::string bytes;  ///< what the terminal sent, in order
    int answers;        ///< how many came
    int row, column;    ///< of the last answer, when all came
    std::string typed;  ///< the keys left over, in order
};

TEST(CursorAnswer, PicksTheAnswersAndKeepsTheKeys) {
    const Case cases[] = {
        {"the answer alone", 1, "\x1b[5;1R", 1, 5, 1, ""},
        {"large numbers", 1, "\x1b[200;60R", 1, 200, 60, ""},
        {"keys before it", 1, "ab\x1b[12;34R", 1, 12, 34, "ab"},
        {"keys after it stay keys, even one like an answer", 1, "\x1b[5;1Rcd\x1b[1;2R", 1, 5, 1, "cd\x1b[1;2R"},
        {"an arrow key before it", 1, "\x1b[A\x1b[3;7R", 1, 3, 7, "\x1b[A"},
        {"Escape alone before it", 1, "\x1b\x1b[3;7R", 1, 3, 7, "\x1b"},
        {"Escape and a letter before it", 1, "\x1bx\x1b[3;7R", 1, 3, 7, "\x1bx"},
        {"a cut-off answer then the answer", 1, "\x1b[5;\x1b[6;2R", 1, 6, 2, "\x1b[5;"},
        {"no column", 1, "\x1b[5R", 0, 0, 0, "\x1b[5R"},
        {"no digits", 1, "\x1b[;R", 0, 0, 0, "\x1b[;R"},
        {"row 0 is no answer", 1, "\x1b[0;1R", 0, 0, 0, "\x1b[0;1R"},
        {"too many digits", 1, "\x1b[123456;1R", 0, 0, 0, "\x1b[123456;1R"},
        {"the start of an answer only", 1, "x\x1b[5;", 0, 0, 0, "x\x1b[5;"},
        {"nothing", 1, "", 0, 0, 0, ""},
        {"one late answer, then this one", 2, "\x1b[1;1Rab\x1b[5;7Rcd", 2, 5, 7, "abcd"},
        {"only the late one came", 2, "a\x1b[1;1Rb", 1, 0, 0, "ab"},
        {"the late one alone, at the end of a run", 1, "ab\x1b[9;9Rcd", 1, 9, 9, "abcd"},
        {"none expected: every byte is a key", 0, "\x1b[9;9R", 0, 0, 0, "\x1b[9;9R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CursorAnswer answer(c.expected);
        for (char byte : c.bytes) answer.take(byte);
        answer.giveUp();
        EXPECT_EQ(answer.answers(), c.answers);
        EXPECT_EQ(answer.answered(), c.answers == c.expected);
        if (answer.answered() && c.answers > 0) {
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

TEST(CursorAnswer, HoldingTellsAStartOfAnAnswerIsWaiting) {
    CursorAnswer answer;
    answer.take('a');
    EXPECT_FALSE(answer.holding());
    answer.take('\x1b');
    answer.take('[');
    EXPECT_TRUE(answer.holding());
    answer.giveUp();
    EXPECT_FALSE(answer.holding());
    EXPECT_EQ(answer.typed(), "a\x1b[");
}

}  // namespace
