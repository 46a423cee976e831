// opdump, the record viewer: one line per record with its columns and
// escapes, and its exit status.
#include "callord/callord.h"
#include "tests/harness/program_run.h"
#include "tests/harness/records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using harness::RunOptions;
using harness::RunResult;
using harness::ScratchDir;

// A record with the given first two bytes, call sign, date field and the
// details from the byte after the date field on, where opdump's column starts.
std::string record(const std::string& head, const std::string& call, const std::string& date,
                   const std::string& details) {
    return harness::recordBytes(
        {.head = head, .call = call, .date = date, .details = details, .detailsAt = kDateOffset + 11});
}

RunResult opdump(const ScratchDir& dir, std::vector<std::string> args) {
    RunOptions options;
    options.args = std::move(args);
    return harness::runProgram(harness::programPath("opdump"), dir.path(), options);
}

TEST(Opdump, ShowsEachColumnAndEscapesWhatTheLineItselfUses) {
    ScratchDir dir;
    dir.write("OPERNAM.DAT", record("\x01\xA0", "QA1BC", "15-Mar-1992", std::string("Anna\0\0Lindau", 12)) +
                                 record("\x02\x00", "Q\\B|C\x7F", "3-Mar-2026", "a|b\\c\xFC") + "tail");
    RunResult r = opdump(dir, {"OPERNAM.DAT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "   1  01A0  QA1BC           15-Mar-1992  Anna|Lindau\n"
              "   2  0200  Q\\x5CB\\x7CC\\x7F  3-Mar-2026\\x00  a\\x7Cb\\x5Cc\\xFC\n"
              "      (4 bytes after the last whole record)\n");
}

TEST(Opdump, NamesEachFileAndGoesOnPastOneItCannotRead) {
    ScratchDir dir;
    dir.write("OPERNAM.DAT", record("\x01\x00", "QA1BC", "15-Mar-1992", ""));
    dir.write("OPERNAM.OLD", "");
    RunResult r = opdump(dir, {"OPERNAM.DAT", "MISSING.DAT", "OPERNAM.OLD"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "OPERNAM.DAT:\n"
              "   1  0100  QA1BC           15-Mar-1992  \n"
              "OPERNAM.OLD:\n");
    EXPECT_EQ(r.err, "opdump: cannot read MISSING.DAT: No such file or directory\n");
}

// A name outside the ANSI code page is the file it names, not a look-alike
// of it ("Omega" for "\u03A9mega" by a code page's best fit).
TEST(Opdump, ReadsTheFileOfANameOutsideAnyCodePage) {
    ScratchDir dir;
    const std::string omega = "\xCE\xA9mega.DAT";  // U+03A9 in UTF-8
    dir.write(omega, record("\x01\x00", "QA1BC", "15-Mar-1992", ""));
    dir.write("Omega.DAT", record("\x02\x00", "QB2XY", "03-Feb-2025", ""));
    RunResult r = opdump(dir, {omega, "OPERNAM.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, omega + ":\n   1  0100  QA1BC           15-Mar-1992  \n");
    EXPECT_EQ(r.err, "opdump: cannot read OPERNAM.DAT: No such file or directory\n");
}

// A Command Prompt hands wildcards to the program, which expands them as
// every Windows console program does; Windows' device names are refused.
TEST(Opdump, OnWindowsExpandsWildcardsAndRefusesDeviceNames) {
    if (!harness::underWine()) GTEST_SKIP() << "the shell expands wildcards, and these are no device names here";
    ScratchDir dir;
    dir.write("A.DAT", record("\x01\x00", "QA1BC", "15-Mar-1992", ""));
    dir.write("B.DAT", record("\x02\x00", "QB2XY", "03-Feb-2025", ""));
    dir.write("C.OLD", "");
    RunResult r = opdump(dir, {"*.DAT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("A.DAT:\n   1  0100  QA1BC "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("B.DAT:\n   1  0200  QB2XY "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("C.OLD"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");

    // A pattern that matches nothing stays a name.
    EXPECT_EQ(opdump(dir, {"X?.DAT"}).err, "opdump: cannot read X?.DAT: No such file or directory\n");

    for (const std::string device : {"CON", "NUL", "com1.dat", "LPT1", "AUX"}) {
        RunResult refused = opdump(dir, {device, "A.DAT"});
        EXPECT_EQ(refused.status, 1) << device;
        EXPECT_EQ(refused.err, "opdump: cannot read " + device + ": a device name, not a file\n");
        EXPECT_NE(refused.out.find("A.DAT:\n"), std::string::npos) << device;
    }
}

TEST(Opdump, StatusTellsWhatWentWrong) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("OPERNAM.DAT"));
    RunResult directory = opdump(dir, {"OPERNAM.DAT"});
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.err, "opdump: cannot read OPERNAM.DAT: Is a directory\n");

    RunResult none = opdump(dir, {});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "opdump: no file named\nTry 'opdump --help' for more information.\n");

    // An option it does not know stops it before any file is read.
    dir.write("OPERNAM.OLD", record("\x01\x00", "QA1BC", "15-Mar-1992", ""));
    const std::vector<std::pair<std::vector<std::string>, std::string>> usageErrors = {
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"OPERNAM.OLD", "--bogus=1"}, "unrecognized option '--bogus=1'"},
        {{"-x", "OPERNAM.OLD"}, "invalid option -- 'x'"},
        {{"OPERNAM.OLD", "--help"}, "option '--help' takes no file"},
        {{"--version", "OPERNAM.OLD"}, "option '--version' takes no file"},
    };
    for (const auto& [args, problem] : usageErrors) {
        RunResult usage = opdump(dir, args);
        EXPECT_EQ(usage.status, 2) << args[0];
        EXPECT_EQ(usage.out, "") << args[0];
        EXPECT_EQ(usage.err, "opdump: " + problem + "\nTry 'opdump --help' for more information.\n");
    }
    // After "--", and as "-" alone, a name is a file's.
    RunResult dashed = opdump(dir, {"--", "-x", "-", "--bogus"});
    EXPECT_EQ(dashed.status, 1);
    EXPECT_EQ(dashed.err,
              "opdump: cannot read -x: No such file or directory\n"
              "opdump: cannot read -: No such file or directory\n"
              "opdump: cannot read --bogus: No such file or directory\n");
    EXPECT_EQ(opdump(dir, {"-", "OPERNAM.OLD"}).err, "opdump: cannot read -: No such file or directory\n");

    SKIP_UNDER_EMULATOR("the shell that points the output at /dev/full cannot start the target's opdump");
    dir.write("BIG.DAT", std::string(kRecordSize * 400, 'A'));
    RunOptions options;
    options.args = {"-c", "exec \"$0\" BIG.DAT >/dev/full", harness::programPath("opdump")};
    RunResult full = harness::runProgram("/bin/sh", dir.path(), options);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "opdump: write error: No space left on device\n");
}

}  // namespace
