// The terminal's answer to the cursor question, "ESC [ row ; column R",
// picked out of the bytes that come from the terminal while the layer waits
// for it. Every other byte is a key typed meanwhile, kept in order for the
// shell.
#pragma once

#include <string>

class CursorAnswer {
public:
    /// Takes the next byte from the terminal. True once the answer is
    /// complete; bytes after it are kept as typed keys.
    bool take(char byte);
    /// The wait is over: bytes held as the start of an answer that did not
    /// come whole are typed keys after all.
    void giveUp();

    bool answered() const { return answered_; }
    int row() const { return row_; }
    int column() const { return column_; }
    /// The bytes that were not part of the answer, in the order they came.
    const std::string& typed() const { return typed_; }

private:
    std::string held_;  ///< a start of the answer, not yet complete
    std::string typed_;
    bool answered_ = false;
    int row_ = 0;
    int column_ = 0;
};
