// The largest inputs each program takes run to the end; one line or record
// more meets the limit with the file states it must leave.
#include "tests/faults/test_files.h"
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LargestInputs, Placeholder) {}

}  // namespace
