// Small builders of data files for the fault and reliability tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace faults {

/// The size of an operator record in OPERNAM.DAT.
inline constexpr std::size_t kRecordSize = 196;

/// One kRecordSize-byte operator record: `tag` in the two leading bytes and spread
/// over the free bytes after the date, the NUL-ended call sign at offset 2
/// and the NUL-ended date text at offset 40.
std::string makeRecord(std::string_view call, std::string_view date, unsigned tag);

/// True when `text` begins with `prefix`.
inline bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace faults
