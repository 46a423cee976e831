// The call-sign screen: a plain character rule, no lists of calls.
#include "callord/call_screen.h"

namespace {

constexpr std::size_t kShortestCall = 4;

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool isAllowed(unsigned char c) { return isDigit(c) || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '/'; }

}  // namespace

bool isPlausibleCall(const OperatorRecord& record) {
    bool sawDigit = false;
    bool lastWasDigit = false;
    const std::string_view call = callSign(record);
    for (const char ch : call) {
        const auto c = static_cast<unsigned char>(ch);
        const bool digit = isDigit(c);
        if (digit && lastWasDigit) return false;
        if (!isAllowed(c)) return false;
        sawDigit = sawDigit || digit;
        lastWasDigit = digit;
    }
    return call.size() >= kShortestCall && sawDigit;
}
