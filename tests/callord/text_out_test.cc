// The texts callord writes: the bad-call line and DOS text.
#include "callord/text_out.h"

#include "tests/callord/test_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using callord_tests::recordWith;

TEST(BadCallLine, LaysOutCountCallDateAndKey) {
    RecordBlock block{};
    block.record = recordWith(kDateOffset, "15/Mar/1992", recordWith(kCallOffset, "qa1bc"));
    EXPECT_EQ(badCallLine(7, block).view(), "   7          qa1bc  15/Mar/1992   0\n");
    EXPECT_EQ(badCallLine(12345, RecordBlock{}).view(), "12345" + std::string(1 + 14 + 2 + 12 + 2, ' ') + "0\n");

    RecordBlock wide{};
    wide.record = recordWith(kDateOffset, "1-1-1", recordWith(kCallOffset, "QA1BC/QB2CD/QC3D"));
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
    EXPECT_EQ(line, "16383 " + std::string(194, '\n') + "  " + std::string(156, '\n') + "  -2147483648\n");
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
