// callord: the operator record, its date key and the call-sign screen.
// Everything here works on bytes in memory; the run itself is in main.cc.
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

/// The earliest year of the window that stands unchanged.
inline constexpr int kFirstYear = 1988;
/// The window's latest year when the clock is earlier than that.
inline constexpr int kLastYearAtLeast = 2000;
/// The year that replaces every year outside the window.
inline constexpr int kReplacementYear = 1990;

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

/// The month abbreviations "Jan" to "Dec"; a month's number is its place from 1.
extern const std::array<std::string_view, 12> MonthNames;

/// The number 1 to 12 of the month name that equals `text` exactly (case
/// counts); 1 for a text that equals no name.
int monthNumber(std::string_view text);

/// Reads a decimal number from `text`: leading white space, one optional
/// sign, then digits up to the first non-digit; no digits give 0. The value
/// is kept modulo 65536 as a signed 16-bit number.
std::int16_t readNumber(std::string_view text);

/// The text from `offset` up to its NUL byte, or up to the end of the
/// record when it has none.
std::string_view recordText(const OperatorRecord& record, std::size_t offset);

/// The call sign: the text at offset 2 up to its NUL byte or the record's end.
std::string_view callSign(const OperatorRecord& record);

/// The date as read: the text at offset 40 up to its NUL byte or the end.
std::string_view dateText(const OperatorRecord& record);

/// True when the call sign has at least 4 characters, only "A"-"Z", digits,
/// "-", "." and "/", at least one digit and no two digits side by side.
bool isPlausibleCall(const OperatorRecord& record);

/// The latest year that stands unchanged, given the current calendar year:
/// 2000, or the current year when that is later.
int lastStandingYear(int currentYear);

/// Dates a kept record: writes "-" at both separators, reads day, month and
/// year, replaces a year outside kFirstYear..lastYear by 1990 (also in the
/// record's bytes) and sets the block's dateKey. Never fails.
void stampDateKey(RecordBlock& block, int lastYear);

/// Sort order of the run: 1 when a's key is smaller than b's, 0 when they
/// are equal, -1 when a's is larger, so that the newest comes first.
int newestFirst(const RecordBlock& a, const RecordBlock& b);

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
