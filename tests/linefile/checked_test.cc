// Checked 16-bit arithmetic, table indexes and the data list: in range they
// give the value, out of range they end the program with the error report.
#include "linefile/linefile.h"
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing::ExitedWithCode;

/// The report, on standard error without a console, for `error` raised by
/// the call on source line `line`.
std::string reportFrom(int error, int line) {
    std::string pattern = "^";
    pattern += harness::errorReport(error, line);
    pattern += "$";
    return pattern;
}

TEST(Checked, InRangeGivesTheValue) {
    std::int16_t counter = 32766;
    countUp(counter);
    EXPECT_EQ(counter, 32767);
    EXPECT_EQ(checkedAdd(-32768, 32767), -1);
    EXPECT_EQ(checkedAdd(-32767, -1), -32768);
    EXPECT_EQ(checkedIndex(1, 1, 12), 1);
    EXPECT_EQ(checkedIndex(12, 1, 12), 12);
    DataList list{"Jan", "Feb"};
    EXPECT_EQ(list.next(), "Jan");
    EXPECT_EQ(list.next(), "Feb");
}

TEST(CheckedDeathTest, OutOfRangeEndsWithTheReportAtTheCall) {
    SKIP_UNDER_EMULATOR("a death test runs the test program again, which only the emulator can start");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::int16_t counter = 32767;
    EXPECT_EXIT(countUp(counter), ExitedWithCode(0), reportFrom(6, __LINE__));
    EXPECT_EXIT(checkedAdd(32767, 1), ExitedWithCode(0), reportFrom(6, __LINE__));
    EXPECT_EXIT(checkedAdd(-32768, -1), ExitedWithCode(0), reportFrom(6, __LINE__));
    EXPECT_EXIT(checkedIndex(0, 1, 12), ExitedWithCode(0), reportFrom(9, __LINE__));
    EXPECT_EXIT(checkedIndex(13, 1, 12), ExitedWithCode(0), reportFrom(9, __LINE__));
    DataList list{"Jan"};
    list.next();
    EXPECT_EXIT(list.next(), ExitedWithCode(0), reportFrom(4, __LINE__));
}

}  // namespace
