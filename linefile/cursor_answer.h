// The terminal's answers to the cursor question, "ESC [ row ; column R",
// picked out of the bytes that come from the terminal while the layer waits
// for them. Every other byte is a key typed meanwhile, kept in order for
// the shell.
#pragma once

#include <string>

class CursorAnswer {
public:
    /// Waits for `expected` answers: late ones to earlier questions first,
    /// the last one the answer that counts.
    explicit CursorAnswer(int expected = 1) : expected_(expected) {}

    /// Takes the next byte from the terminal. True once the last answer is
    /// complete; bytes after it are kept as typed keys.
    bool take(char byte);
    /// The wait is over: bytes held as the start of an answer that did not
    /// come whole are typed keys after all.
    void giveUp();

    /// Every expected answer came.
    bool answered() const { return answers_ == expected_; }
    /// How many answers came.
    int answers() const { return answers_; }
    /// The bytes so far may be the start of an answer.
    bool holding() const { return !held_.empty(); }
    /// Those bytes.
    const std::string& held() const { return held_; }
    /// The last answer's cursor.
    int row() const { return row_; }
    int column() const { return column_; }
    /// The bytes that were not part of an answer, in the order they came.
    const std::string& typed() const { return typed_; }

private:
    int expected_;
    int answers_ = 0;
    std::string held_;  ///< a start of an answer, not yet complete
    std::string typed_;
    int row_ = 0;
    int column_ = 0;
};
