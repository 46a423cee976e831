// The call-sign screen, and the call sign it reads.
#include "callord/call_screen.h"

#include "tests/harness/records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using harness::operatorRecord;

struct CallCase {
    std::string call;
    bool passes;
};

TEST(CallScreen, PassesOnlyPlausibleCalls) {
    const CallCase cases[] = {
        {"QA1BC", true},
        {"QA1BC/P", true},
        {"QA1BC-9", true},
        {"Q.1/", true},
        {"Q1A2", true},
        {"1-2-", true},
        {"QA1BCDEFGHIJKLMNOPQRSTUVWXYZ/ABCDEF", true},  // no upper length limit
        {"", false},
        {"QA1", false},
        {"QABC", false},
        {"----", false},
        {"QA12BC", false},
        {"QA1BC-10", false},
        {"qa1bc", false},
        {"QA1 BC", false},
        {"QA1BC\xC4", false},
        {"QA1BC\x7F", false},
        {"QA1:BC", false},  // 0x3A, just past the digits
        {"QA1@BC", false},  // 0x40, just before the letters
        {"QA1[BC", false},  // 0x5B, just past the letters
        {"QA1\tBC", false},
        {"QA1\nBC", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPlausibleCall(operatorRecord({.call = c.call})), c.passes) << '"' << c.call << '"';
}

TEST(CallScreen, CallWithoutNulIsScreenedUpToTheRecordEnd) {
    // No NUL anywhere after offset 1: the call is the 194 bytes to the end.
    std::string longCall(kRecordSize - kCallOffset, 'A');
    longCall[1] = '1';
    EXPECT_TRUE(isPlausibleCall(operatorRecord({.call = longCall})));
    EXPECT_EQ(callSign(operatorRecord({.call = std::string(200, 'Q')})).size(), kRecordSize - kCallOffset);
    // A bad byte in the last place still rejects it.
    EXPECT_FALSE(isPlausibleCall(operatorRecord({.call = "QA1" + std::string(190, 'B') + "b"})));
}

}  // namespace
