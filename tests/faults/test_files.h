// callord's opening lines, which the run, fault, terminal and memory tests
// expect of every run, and a test of a text's start.
#pragma once

#include <string>
#include <string_view>

namespace faults {

/// The two lines every run of callord opens with, as its console shows them.
inline const std::string kCallordOpening =
    "CALLORD sorts OPERNAM.DAT by date and removes many bad calls.\r\n"
    "CALLORD leaves an untouched copy of OPERNAM.DAT as OPERNAM.OLD\r\n";

/// True when `text` begins with `prefix`.
inline bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace faults
