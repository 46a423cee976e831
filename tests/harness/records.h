// Operator records and OP.BAD lines for the tests, built byte by byte from
// their layouts and apart from the code that writes them.
#pragma once

#include "callord/record.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace harness {

/// The texts of an operator record. Each is copied from its offset on,
/// over NUL bytes and in this order, and cut at the record's end; an empty
/// one writes nothing, so a long call sign runs on over the bytes after it.
struct RecordFields {
    std::string_view head{};                   ///< from offset 0: the two leading bytes
    std::string_view call{};                   ///< the call sign, from kCallOffset
    std::string_view date{};                   ///< the date text, from kDateOffset
    std::string_view details{};                ///< from `detailsAt`
    std::size_t detailsAt = kDateOffset + 12;  ///< by default the byte after the date's NUL
};

/// The bytes of the record made of `fields`.
inline std::string recordBytes(const RecordFields& fields) {
    std::string record(kRecordSize, '\0');
    const auto place = [&](std::size_t offset, std::string_view text) {
        if (offset < kRecordSize) record.replace(offset, std::min(text.size(), kRecordSize - offset), text.substr(0, kRecordSize - offset));
    };
    place(0, fields.head);
    place(kCallOffset, fields.call);
    place(kDateOffset, fields.date);
    place(fields.detailsAt, fields.details);
    return record;
}

/// The same record as the program holds it.
inline OperatorRecord operatorRecord(const RecordFields& fields) {
    const std::string bytes = recordBytes(fields);
    OperatorRecord record;
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
    return record;
}

/// A record told apart from others of the same call sign and date by
/// `tag`: its low two bytes lead the record, and it fills every byte after
/// the date's NUL. The call sign is cut to 37 bytes and the date to 11, so
/// that each keeps its NUL.
inline std::string taggedRecord(std::string_view call, std::string_view date, unsigned tag) {
    std::string filler;
    for (std::size_t i = kDateOffset + 12; i < kRecordSize; ++i) filler += static_cast<char>((tag * 31 + i) & 0xFF);
    const char head[] = {static_cast<char>(tag & 0xFF), static_cast<char>(tag >> 8 & 0xFF)};
    return recordBytes({.head = {head, 2}, .call = call.substr(0, 37), .date = date.substr(0, 11), .details = filler});
}

/// The whole records of a record file, by their bytes (a partial last one
/// left out).
inline std::set<std::string> recordSet(std::string_view file) {
    std::set<std::string> records;
    for (std::size_t at = 0; at + kRecordSize <= file.size(); at += kRecordSize)
        records.emplace(file.substr(at, kRecordSize));
    return records;
}

/// `length` bytes of a record from `offset` on.
inline std::string bytesAt(const OperatorRecord& record, std::size_t offset, std::size_t length) {
    return {reinterpret_cast<const char*>(record.bytes.data()) + offset, length};
}

/// The line of OP.BAD for a rejected record: the number of records kept
/// before it, its call sign and date text as given, and its date key (0
/// for a record rejected by its call sign), laid out as
/// "%4u %14s  %-12s  %ld" and ended by `end`.
inline std::string opBadLine(std::size_t keptBefore, std::string_view call, std::string_view date,
                             std::int64_t key = 0, std::string_view end = "\r\n") {
    const auto padLeft = [](std::string text, std::size_t width) {
        return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
    };
    std::string datePart(date);
    if (datePart.size() < 12) datePart.resize(12, ' ');
    return padLeft(std::to_string(keptBefore), 4) + " " + padLeft(std::string(call), 14) + "  " + datePart + "  " +
           std::to_string(key) + std::string(end);
}

}  // namespace harness
