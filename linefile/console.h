// Console text at the cursor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Shows the text at the cursor, after `checkBreak`. A text that fits on a
/// screen line but not on the rest of the current one starts on the next.
void printText(std::string_view text);

/// Moves the cursor to column 1 of the next line (no `checkBreak`).
void printLineEnd();

/// Shows `numberText` of the number and one blank, by the rule of `printText`.
void printNumber(std::int16_t number);

/// A blank for zero and positive numbers or "-" for negative ones, then the
/// decimal digits without leading zeros: 42 gives " 42", -7 gives "-7".
std::string numberText(std::int16_t number);
