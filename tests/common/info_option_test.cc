// --help and --version of every installed program: the texts, the files
// they leave alone, and a standard output that refuses them.
#include "common/info_option.h"

#include "callord/callord.h"
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using harness::RunOptions;
using harness::RunResult;
using harness::ScratchDir;

// Runs the installed programs as real processes in scratch folders and compares exit status,
// output and error text with what is expected. The parameterized tests go through runInfo once for
// each name in kPrograms. The plain tests then hold the help texts of kStationPrograms against one
// another and call wrapped directly, with no process.
const std::vector<std::string> kPrograms = {"callord", "weedout", "dedupe", "opdump"};
const std::vector<std::string> kStationPrograms = {"callord", "weedout", "dedupe"};

// getline drops each LF, and a final LF adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs `program option` in `dir`, its standard output sent to `target`
// (empty: captured).
RunResult runInfo(const std::string& program, const std::string& option, const ScratchDir& dir,
                  const std::string& target = "") {
    RunOptions options;
    if (target.empty()) {
        options.args = {option};
        return harness::runProgram(harness::programPath(program), dir.path(), options);
    }
    // The words after the script become $0, $1 and $2, so the paths need no quoting of their own.
    // exec puts the program in the shell's place, so the status that comes back is the program's.
    options.args = {"-c", "exec \"$0\" \"$1\" >\"$2\"", harness::programPath(program), option, target};
    return harness::runProgram("/bin/sh", dir.path(), options);
}

class InfoOption : public testing::TestWithParam<std::string> {};

TEST_P(InfoOption, PrintsItsTextAndTouchesNoFile) {
    const std::string& program = GetParam();
    ScratchDir dir;
    dir.write("OPERNAM.DAT", std::string(kRecordSize, 'A'));
    dir.write("OPERNAM.ASC", "header\r\n");
    dir.write("NEWOPER.STD", "W1XYZ\r\n");
    const std::vector<std::string> files = dir.names();

    RunResult help = runInfo(program, "--help", dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    const std::vector<std::string> lines = linesOf(help.out);
    // Fatal, because the lines below index lines[0] and lines[1].
    ASSERT_GE(lines.size(), 6u) << help.out;
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind("Usage: " + program, 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "  or:  " + program + " --help | --version");
    EXPECT_NE(help.out.find("\n      --help     "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\n      --version  "), std::string::npos) << help.out;
    // The last paragraph says where the manual page is: the man command, or
    // for a Windows program the text file beside it.
    const std::string hint = harness::underWine()
                                 ? "The manual page tells more: man\\" + program + ".txt, beside README.txt"
                                 : "The manual page tells more: man " + program;
    // The last blank line starts the last paragraph. The hint must run to the very end of the
    // text: a help text that ended in a blank line would leave nothing to compare.
    const std::size_t last = help.out.rfind("\n\n");
    ASSERT_NE(last, std::string::npos) << help.out;
    EXPECT_EQ(help.out.substr(last + 2), wrapped(hint, 76));
    for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;

    RunResult version = runInfo(program, "--version", dir);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, program + " (opernam) " OPERNAM_VERSION "\n" + "Copyright (C) " + OPERNAM_COPYRIGHT_YEAR +
                               " the opernam developers\n"
                               "License MIT: <https://spdx.org/licenses/MIT.html>.\n"
                               "This is free software: you are free to change and redistribute it.\n"
                               "There is NO WARRANTY, to the extent permitted by law.\n");

    // The list of names shows a file created or removed; the contents are compared for OPERNAM.DAT
    // alone.
    EXPECT_EQ(dir.names(), files);
    EXPECT_EQ(dir.read("OPERNAM.DAT"), std::string(kRecordSize, 'A'));
}

TEST_P(InfoOption, OutputThatCannotBeWrittenEndsWithStatus1) {
    SKIP_UNDER_EMULATOR("the shell that points the output at /dev/full cannot start the target's programs");
    const std::string& program = GetParam();
    ScratchDir dir;
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        // Writes to /dev/full fail with ENOSPC. With buffered output that may show only at the
        // flush, so a program has to check that too before it chooses its status.
        RunResult r = runInfo(program, option, dir, "/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, program + ": write error: No space left on device\n");
    }
    EXPECT_TRUE(dir.names().empty());
}

INSTANTIATE_TEST_SUITE_P(Programs, InfoOption, testing::ValuesIn(kPrograms));

// The three station programs' help texts differ only in what each does to
// which files: the same parts stand in the same places.
TEST(InfoOptionTexts, StationProgramsSayTheSameThingsInTheSameOrder) {
    ScratchDir dir;
    std::vector<std::string> shapes;
    for (const std::string& program : kStationPrograms) {
        SCOPED_TRACE(program);
        const std::string text = runInfo(program, "--help", dir).out;
        // With each LF made a blank, a phrase is found even where the wrapping broke it over two
        // lines.
        std::string flat = text;
        for (char& c : flat)
            if (c == '\n') c = ' ';
        EXPECT_NE(flat.find(std::string(" It reads ")), std::string::npos) << text;
        EXPECT_NE(flat.find(std::string(" ") + kNoArguments + " "), std::string::npos) << text;
        // Everything but the description paragraph, with the name taken out.
        std::vector<std::string> lines = linesOf(text);
        std::string shape;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // From the third line on, text at column 0 is the description, which may differ
            // between programs. Usage lines, blank lines, indented lines and the manual hint stay
            // in the shape.
            if (i >= 2 && !lines[i].empty() && lines[i][0] != ' ' && lines[i].rfind("The manual page", 0) != 0)
                continue;
            std::string line = lines[i];
            // Each search starts again at the front, so the loop ends only because "NAME" contains
            // no program name.
            for (std::size_t at; (at = line.find(program)) != std::string::npos;)
                line.replace(at, program.size(), "NAME");
            shape += line + "\n";
        }
        shapes.push_back(shape);
    }
    EXPECT_EQ(shapes[1], shapes[0]);
    EXPECT_EQ(shapes[2], shapes[0]);
}

TEST(InfoOptionTexts, DescriptionWrapsAtBlanksWithinTheWidth) {
    struct Row {
        std::string text;
        std::size_t width;
        std::string wrapped;
    };
    // Seven columns hold "one two" exactly, and eight gain nothing, since "three" still does not
    // fit. A word longer than the width stands whole on its own line, and an empty text still
    // gives one LF.
    const Row rows[] = {
        {"one two three", 7, "one two\nthree\n"},
        {"one two three", 8, "one two\nthree\n"},
        {"one two three", 13, "one two three\n"},
        {"a longwordhere b", 5, "a\nlongwordhere\nb\n"},
        {"", 10, "\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(wrapped(row.text, row.width), row.wrapped) << row.text;
}

}  // namespace
