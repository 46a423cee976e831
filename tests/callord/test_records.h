// Records for the unit tests of callord: made byte by byte, read back by offset.
#pragma once

#include "callord/record.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace callord_tests {

// A record of NUL bytes with `text` placed at `offset`, cut at the record's end.
inline OperatorRecord recordWith(std::size_t offset, std::string_view text, OperatorRecord record = {}) {
    text = text.substr(0, kRecordSize - offset);
    std::copy(text.begin(), text.end(), record.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return record;
}

inline std::string bytesAt(const OperatorRecord& record, std::size_t offset, std::size_t length) {
    return {reinterpret_cast<const char*>(record.bytes.data()) + offset, length};
}

}  // namespace callord_tests
