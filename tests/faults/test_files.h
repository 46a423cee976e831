// Small builders of data files for the fault and reliability tests.
#pragma once

#include "callord/callord.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace faults {

/// One operator record: `tag` in the two leading bytes and spread over the
/// free bytes after the date, the NUL-ended call sign and the NUL-ended date
/// text at their offsets.
std::string makeRecord(std::string_view call, std::string_view date, unsigned tag);

/// The two lines every run of callord opens with, as its console shows them.
inline const std::string kCallordOpening =
    "CALLORD sorts OPERNAM.DAT by date and removes many bad calls.\r\n"
    "CALLORD leaves an untouched copy of OPERNAM.DAT as OPERNAM.OLD\r\n";

/// True when `text` begins with `prefix`.
inline bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace faults
