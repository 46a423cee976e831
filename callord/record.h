// The operator record: its layout, the block callord holds it in, and the
// texts read from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

/// Bytes in one record of the operator file.
inline constexpr std::size_t kRecordSize = 196;
/// Where the NUL-ended call sign starts.
inline constexpr std::size_t kCallOffset = 2;
/// Where the last-connection date DD-Mon-YYYY starts.
inline constexpr std::size_t kDateOffset = 40;
/// Where the two-byte day text starts.
inline constexpr std::size_t kDayOffset = 40;
/// Where the three-letter month text starts.
inline constexpr std::size_t kMonthOffset = 43;
/// Where the year digits start; they may run on to the record's end.
inline constexpr std::size_t kYearOffset = 47;
/// The separator between day and month, rewritten in kept records.
inline constexpr std::size_t kFirstSeparatorOffset = 42;
/// The separator between month and year, rewritten in kept records.
inline constexpr std::size_t kSecondSeparatorOffset = 46;
/// What both separators of a kept record hold.
inline constexpr unsigned char kDateSeparator = '-';
/// The byte that ends a text inside a record.
inline constexpr unsigned char kNul = 0x00;

/// One record of the operator file as raw bytes; only the call sign and
/// the date are read, every other byte is carried through.
struct OperatorRecord {
    std::array<unsigned char, kRecordSize> bytes;
};

/// (year - 1900) * 10000 + month * 100 + day; larger is more recent.
using DateKey = std::int32_t;

/// One record held in memory with its place among the kept records and its
/// key; zero-filled when allocated, so a rejected record's key stays 0.
struct RecordBlock {
    std::uint16_t slot;     ///< place among the kept records, from 0
    DateKey dateKey;        ///< set when the record is kept
    OperatorRecord record;  ///< the bytes as read, dated when kept
};

/// A zero-filled block of its own for the next record, carved from larger
/// zero-filled pieces so that most blocks cost no allocation; nullptr when
/// the memory for a new piece cannot be had. Blocks are never freed.
RecordBlock* newRecordBlock();

/// The text from `offset` up to its NUL byte, or up to the end of the
/// record when it has none.
std::string_view recordText(const OperatorRecord& record, std::size_t offset);

/// The call sign: the text at offset 2 up to its NUL byte or the record's end.
std::string_view callSign(const OperatorRecord& record);

/// The date as read: the text at offset 40 up to its NUL byte or the end.
std::string_view dateText(const OperatorRecord& record);
