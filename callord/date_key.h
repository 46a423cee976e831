// The date key of a kept record: the month lookup, the number reading, the
// year window and the sort order it gives.
#pragma once

#include "callord/record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

/// The earliest year of the window that stands unchanged.
inline constexpr int kFirstYear = 1988;
/// The year this version was made (the date of its release), which a clock
/// that is behind cannot move the window below.
extern const int kReleaseYear;
/// The year that replaces every year outside the window.
inline constexpr int kReplacementYear = 1990;

/// The month abbreviations "Jan" to "Dec"; a month's number is its place from 1.
extern const std::array<std::string_view, 12> MonthNames;

/// The number 1 to 12 of the month name that equals `text` exactly (case
/// counts); 1 for a text that equals no name.
int monthNumber(std::string_view text);

/// Reads a decimal number from `text`: leading white space, one optional
/// sign, then digits up to the first non-digit; no digits give 0. The value
/// is kept modulo 65536 as a signed 16-bit number.
std::int16_t readNumber(std::string_view text);

/// The latest year that stands unchanged, given the current calendar year
/// (0 when the clock cannot tell it): the year after the later of the
/// current year and kReleaseYear, so that a record dated early in next year
/// (another machine's clock), or a clock that is behind or has reset, never
/// has a real date rewritten.
int lastStandingYear(int currentYear);

/// Dates a kept record: writes "-" at both separators, reads day, month and
/// year, replaces a year outside kFirstYear..lastYear by 1990 (also in the
/// record's bytes) and sets the block's dateKey. Never fails. A date in the
/// plain form (two day digits, four year digits and no digit after them)
/// is read directly; any other goes through stampDateKeyByRules.
void stampDateKey(RecordBlock& block, int lastYear);

/// stampDateKey taken step by step by the number and month rules, for
/// every form of date; stampDateKey gives the same bytes and key.
void stampDateKeyByRules(RecordBlock& block, int lastYear);

/// Sort order of the run: 1 when a's key is smaller than b's, -1 when it is
/// larger, so that the newest comes first; equal keys are ordered by slot,
/// the input order, and only a block compared with itself gives 0.
int newestFirst(const RecordBlock& a, const RecordBlock& b);

/// Sorts the first `count` entries of `table` in the order of newestFirst.
/// Only the references move: each is sorted with its key and slot beside
/// it, in memory of the sort's own that is freed again, so that the sort
/// does not reach into the scattered blocks; without that memory it sorts
/// the table in place, to the same order.
void sortNewestFirst(RecordBlock** table, std::size_t count);
