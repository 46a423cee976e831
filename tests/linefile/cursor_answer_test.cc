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

TEST(CursorAnswer, LateAnswersToEarlierQuestionsComeFirst) {
    struct Row {
        const char* name;
        int expected;
        std::string bytes;
        int answers;
        int row, column;  ///< of the last answer, when all came
        std::string typed;
    } rows[] = {
        {"one late answer, then this one", 2, "\x1b[1;1Rab\x1b[5;7Rcd", 2, 5, 7, "abcd"},
        {"only the late one came", 2, "a\x1b[1;1Rb", 1, 0, 0, "ab"},
        {"the late one alone, at the end of a run", 1, "ab\x1b[9;9Rcd", 1, 9, 9, "abcd"},
        {"none expected: every byte is a key", 0, "\x1b[9;9R", 0, 0, 0, "\x1b[9;9R"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CursorAnswer answer(r.expected);
        for (char byte : r.bytes) answer.take(byte);
        answer.giveUp();
        EXPECT_EQ(answer.answers(), r.answers);
        EXPECT_EQ(answer.answered(), r.answers == r.expected);
        if (answer.answered() && r.answers > 0) {
            EXPECT_EQ(answer.row(), r.row);
            EXPECT_EQ(answer.column(), r.column);
        }
        EXPECT_EQ(answer.typed(), r.typed);
    }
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
