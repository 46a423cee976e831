// The call-sign screen: a plain character rule, no lists of calls.
#include "callord/call_screen.h"

#include <array>

namespace {

constexpr std::size_t kShortestCall = 4;

// What a byte may be in a call sign: a digit, or another allowed byte
// (a capital letter, "-", "." or "/"); anything else is neither.
constexpr unsigned char kAllowed = 1;
constexpr unsigned char kDigit = 2;

constexpr std::array<unsigned char, 256> kClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (unsigned c = '0'; c <= '9'; ++c) classes[c] = kAllowed | kDigit;
    for (unsigned c = 'A'; c <= 'Z'; ++c) classes[c] = kAllowed;
    for (unsigned char c : {'-', '.', '/'}) classes[c] = kAllowed;
    return classes;
}();

}  // namespace

bool isPlausibleCall(const OperatorRecord& record) {
    // The call sign's bytes up to its NUL or the record's end, as callSign
    // gives them, looked at in the same pass that finds their end.
    const unsigned char* const call = record.bytes.data() + kCallOffset;
    const unsigned char* const end = record.bytes.data() + kRecordSize;
    const unsigned char* at = call;
    unsigned seen = 0, previous = 0;
    for (; at != end && *at != kNul; ++at) {
        const unsigned c = kClasses[*at];
        // A byte that is not allowed, or a digit right after a digit.
        if ((c & kAllowed) == 0 || (c & previous & kDigit) != 0) return false;
        seen |= c;
        previous = c;
    }
    return static_cast<std::size_t>(at - call) >= kShortestCall && (seen & kDigit) != 0;
}
