// The texts callord writes, built in fixed room.
#pragma once

#include "callord/record.h"

#include <array>
#include <cstddef>
#include <string_view>

/// A text built in place, without allocating: room for the longest line
/// callord writes (a bad-call line of a record with no NUL byte, every byte
/// an LF, as DOS text). Bytes past the room are dropped.
class FixedText {
public:
    static constexpr std::size_t kRoom = 1024;

    void append(std::string_view text);
    void append(char c);
    std::string_view view() const { return {bytes_.data(), size_}; }

private:
    std::array<char, kRoom> bytes_;
    std::size_t size_ = 0;
};

/// The line that lists a rejected record in the bad-call file: `kept`,
/// the call sign, the date as read and the block's key, "\n"-ended.
FixedText badCallLine(unsigned kept, const RecordBlock& block);

/// `text` as DOS text: every LF becomes CR LF.
FixedText dosText(std::string_view text);
