// Every program's fixture cases, tests/<program>/cases/<case>/, each run
// whole in a scratch folder by the one runner of the harness.
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <ostream>

namespace harness {

void PrintTo(const FixtureCase& fixture, std::ostream* os) { *os << fixture.program << "/" << fixture.name; }

namespace {

class Fixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(Fixture, LeavesTheExpectedFilesAndConsole) { checkCase(GetParam()); }

std::string caseName(const testing::TestParamInfo<FixtureCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Callord, Fixture, testing::ValuesIn(fixtureCases("callord")), caseName);
INSTANTIATE_TEST_SUITE_P(Weedout, Fixture, testing::ValuesIn(fixtureCases("weedout")), caseName);
INSTANTIATE_TEST_SUITE_P(Dedupe, Fixture, testing::ValuesIn(fixtureCases("dedupe")), caseName);

}  // namespace
}  // namespace harness
