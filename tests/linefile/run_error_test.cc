// System error codes to error numbers, and the text of the error report.
#include "linefile/internal.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The mapping is many-to-one: EMFILE and ENFILE both give 67, so an error number does not tell
// which errno caused it.
TEST(RunErrorForSystem, EachErrnoRow) {
    struct Row {
        int systemError;
        std::uint16_t error;
    } rows[] = {
        {ENOENT, 53}, {ENOTDIR, 76}, {EMFILE, 67},       {ENFILE, 67}, {EACCES, 75}, {EPERM, 75},
        {EISDIR, 75}, {ETXTBSY, 75}, {EXDEV, 74},        {ENOMEM, 7},  {EROFS, 70},  {ENXIO, 71},
        {ENODEV, 71}, {EIO, 72},     {ENOSPC, 61},       {EDQUOT, 61}, {EFBIG, 61},  {EINVAL, 51},
        {ELOOP, 75},  {EAGAIN, 75},  {ENAMETOOLONG, 51}, {EBADF, 51},  {ESPIPE, 51},
    };
    // EXPECT keeps the loop going after a mismatch, and the errno in the message tells which row
    // failed, as all rows share this line.
    for (const Row& r : rows) EXPECT_EQ(runErrorForSystem(r.systemError), r.error) << "errno " << r.systemError;
}

TEST(ErrorReportText, TwoBlanksBeforeAtAndOneAtTheEnd) {
    EXPECT_EQ(errorReportText(53, 173), "Error 53  at pgm-ctr: 173 ");
    // A counter of 0 is still printed as a digit, not left out.
    EXPECT_EQ(errorReportText(6, 0), "Error 6  at pgm-ctr: 0 ");
}

}  // namespace
