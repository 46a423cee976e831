// --help and --version: the one place where the station programs look at
// their command line; any other argument is ignored, as it always was.
// (opdump reads its file names itself.)
#pragma once

#include <string>

/// What --help and --version tell about one program.
struct ProgramInfo {
    const char* name;         ///< the program's name, "callord"
    const char* operands;     ///< what follows the name on a run: "" or "FILE..."
    std::string description;  ///< one paragraph; the usage text wraps it
};

/// The sentence of the three station programs on their command line.
inline constexpr const char* kNoArguments = "It works in the current directory and ignores any other argument.";

/// The usage text: the synopsis, the description wrapped to 76 columns,
/// the two options, and where the manual page is.
std::string usageText(const ProgramInfo& info);

/// The sentence that says where the program's manual page is: "man NAME",
/// or on Windows the text file of the zip.
std::string manualHint(const std::string& name);

/// The version text: name and version, the copyright line and the licence.
std::string versionText(const ProgramInfo& info);

/// `text` with its blanks broken into line ends so that no line is longer
/// than `width` columns (a longer word stands on a line of its own).
std::string wrapped(const std::string& text, std::size_t width);

/// When the only argument is "--help" or "--version", writes the usage or
/// the version text to standard output and ends the program before it
/// touches any file: with exit status 0, or with 1 and a message on
/// standard error when standard output refused the text. Returns for every
/// other command line.
void answerInfoOption(int argc, char** argv, const ProgramInfo& info);
