// The texts read from an operator record.
#include "callord/record.h"

#include <algorithm>

std::string_view recordText(const OperatorRecord& record, std::size_t offset) {
    const auto* begin = record.bytes.data() + offset;
    const auto* end = std::find(begin, record.bytes.data() + kRecordSize, kNul);
    return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

std::string_view callSign(const OperatorRecord& record) { return recordText(record, kCallOffset); }

std::string_view dateText(const OperatorRecord& record) { return recordText(record, kDateOffset); }
