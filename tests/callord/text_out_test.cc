// The texts callord writes: the bad-call line and DOS text.
#include "callord/text_out.h"

#include "tests/harness/records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using harness::opBadLine;
using harness::operatorRecord;

TEST(BadCallLine, LaysOutCountCallDateAndKey) {
    RecordBlock block{};
    block.record = operatorRecord({.call = "qa1bc", .date = "15/Mar/1992"});
    EXPECT_EQ(badCallLine(7, block).view(), "   7          qa1bc  15/Mar/1992   0\n");
    EXPECT_EQ(badCallLine(12345, RecordBlock{}).view(), opBadLine(12345, "", "", 0, "\n"));

    RecordBlock wide{};
    wide.record = operatorRecord({.call = "QA1BC/QB2CD/QC3D", .date = "1-1-1"});
    EXPECT_EQ(badCallLine(0, wide).view(), "   0 QA1BC/QB2CD/QC3D  1-1-1         0\n");
}

TEST(DosText, EveryLfBecomesCrLf) {
    EXPECT_EQ(dosText("a\nb\r\n\rc\n\n").view(), "a\r\nb\r\r\n\rc\r\n\r\n");
    EXPECT_EQ(dosText("").view(), "");
}

TEST(FixedText, HoldsTheLongestBadCallLineAsDosText) {
    // No NUL anywhere and every byte an LF: the call sign and the date text
    // run to the record's end, and each LF takes two bytes.
    RecordBlock block{};
    block.record.bytes.fill('\n');
    block.dateKey = -2147483647 - 1;
    const std::string line(badCallLine(16383, block).view());
    EXPECT_EQ(line, opBadLine(16383, std::string(194, '\n'), std::string(156, '\n'), -2147483647 - 1, "\n"));
    const FixedText dos = dosText(line);
    EXPECT_EQ(dos.view().size(), line.size() + 194 + 156 + 1);
    EXPECT_EQ(dos.view().substr(dos.view().size() - 3), "8\r\n");
}

TEST(FixedText, DropsTheBytesPastItsRoom) {
    FixedText text;
    text.append(std::string(FixedText::kRoom - 2, 'a'));
    text.append("bcd");
    text.append('e');
    EXPECT_EQ(text.view(), std::string(FixedText::kRoom - 2, 'a') + "bc");
    // An LF whose CR took the last place.
    EXPECT_EQ(dosText(std::string(FixedText::kRoom - 1, 'a') + "\n").view(), std::string(FixedText::kRoom - 1, 'a') + "\r");
}

}  // namespace
