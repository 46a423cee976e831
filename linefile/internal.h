// Internal links between the parts of the line-file and console layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The line end of line files and of the console: CR LF.
inline constexpr std::string_view kLineEnd = "\r\n";

/// The error number for a system error code (errno value).
std::uint16_t runErrorForSystem(int systemError);

/// The report line: "Error", number text and a blank, " at pgm-ctr:",
/// location text and a blank.
std::string errorReportText(std::uint16_t error, std::uint32_t location);

/// Takes over the console at the cursor.
void consoleStart();
/// Writes the error report: normal colours, a line end, the report text
/// straight at the cursor (no break test, no fit rule).
void consoleReport(std::string_view text);
/// Shows the text at the cursor; a text that fits on a screen line but not
/// on the rest of the current one starts on the next.
void consoleShow(std::string_view text);
/// Moves the cursor to column 1 of the next line.
void consoleLineEnd();
/// Leaves the cursor visible after the last text and gives the terminal back.
void consoleEnd();
