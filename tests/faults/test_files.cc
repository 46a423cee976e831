/*
 * Builds fixed-size test records, cutting long texts to their fields and leaving unwritten bytes
 * zero.
 */
#include "tests/faults/test_files.h"

#include <algorithm>

namespace faults {

std::string makeRecord(std::string_view call, std::string_view date, unsigned tag) {
    std::string record(kRecordSize, '\0');
    record[0] = static_cast<char>(tag & 0xFF);
    record[1] = static_cast<char>(tag >> 8 & 0xFF);
    // The count replaced equals the length put in, so the record keeps its size.
    record.replace(kCallOffset, std::min<std::size_t>(call.size(), 37), call.substr(0, 37));
    record.replace(kDateOffset, std::min<std::size_t>(date.size(), 11), date.substr(0, 11));
    for (std::size_t i = kDateOffset + 12; i < record.size(); ++i) record[i] = static_cast<char>((tag * 31 + i) & 0xFF);
    return record;
}

}  // namespace faults
