#include "tests/reliability/random_files.h"

#include "callord/callord.h"
#include "tests/harness/records.h"

#include <array>
#include <cstdio>

namespace reliability {
namespace {

const std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char pick(std::mt19937& rng, const std::string& from) {
    return from[static_cast<std::size_t>(uniform(rng, 0, static_cast<int>(from.size()) - 1))];
}

// A call sign that passes: letters and single digits, 4 to 9 characters,
// now and then a "/P" or "-9" ending.
std::string goodCall(std::mt19937& rng) {
    std::string call;
    const int letters = uniform(rng, 1, 3);
    for (int i = 0; i < letters; ++i) call += pick(rng, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    call += pick(rng, "0123456789");
    const int tail = uniform(rng, 2, 4);
    for (int i = 0; i < tail; ++i) call += pick(rng, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const int suffix = uniform(rng, 0, 5);
    if (suffix == 0) call += "/P";
    if (suffix == 1) call += "-9";
    return call;
}

// A call sign the screen rejects, each for one of its reasons.
std::string badCall(std::mt19937& rng) {
    std::string call = goodCall(rng);
    switch (uniform(rng, 0, 5)) {
        case 0: return call.substr(0, 3);  // too short
        case 1: return "QABC";             // no digit
        case 2: {                          // two digits side by side
            const std::size_t digit = call.find_first_of("0123456789");
            return call.substr(0, digit) + call[digit] + call.substr(digit);
        }
        case 3: call[0] = static_cast<char>(call[0] - 'A' + 'a'); return call;  // lower case
        case 4: call[1] = ' '; return call;                                     // a blank
        default: call.push_back('\xc4'); return call;                           // a byte above 0x7F
    }
}

}  // namespace

int uniform(std::mt19937& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

std::vector<GeneratedRecord> randomRecords(std::mt19937& rng, int count) {
    std::vector<GeneratedRecord> records;
    for (int i = 0; i < count; ++i) {
        GeneratedRecord r;
        r.plausible = uniform(rng, 0, 3) != 0;
        r.call = r.plausible ? goodCall(rng) : badCall(rng);
        // Day 1 to 31; a month name, or one in the wrong case (January);
        // a year inside or outside the window (then 1990); any separator.
        const int day = uniform(rng, 1, 31);
        const int monthIndex = uniform(rng, 0, 12);
        const int year = uniform(rng, 1984, 2030);
        std::string month = monthIndex < 12 ? kMonths[static_cast<std::size_t>(monthIndex)] : "MAR";
        const char separator = pick(rng, "-- /");
        char date[16];
        std::snprintf(date, sizeof date, "%02d%c%s%c%04d", day, separator, month.c_str(), separator, year);
        r.date = date;
        const int keyYear = year >= kFirstYear && year <= 2027 ? year : kReplacementYear;  // today is in 2026
        r.key = (keyYear - 1900) * 10000 + (monthIndex < 12 ? monthIndex + 1 : 1) * 100 + day;
        r.bytes = harness::taggedRecord(r.call, r.date, static_cast<unsigned>(i));
        records.push_back(r);
    }
    return records;
}

std::string randomOperatorLine(std::mt19937& rng) {
    const int shape = uniform(rng, 0, 9);
    const int length = shape == 0 ? uniform(rng, 0, 130) : shape == 1 ? uniform(rng, 200, 254) : 130;
    std::string line;
    for (int i = 0; i < length; ++i) line += pick(rng, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -./'");
    // Writes a field from its 1-based column on, as far as the line reaches.
    const auto put = [&](std::size_t column, const std::string& text) {
        for (std::size_t i = 0; i < text.size() && column - 1 + i < line.size(); ++i) line[column - 1 + i] = text[i];
    };
    const int call = uniform(rng, 0, 5);
    put(1, call == 0 ? std::string(12, ' ') : call == 1 ? std::string(8, ' ') + "QA1B" : "QA1BC       ");
    const int month = uniform(rng, 0, 14);
    put(119, month < 12 ? kMonths[static_cast<std::size_t>(month)] : month == 12 ? "JAN" : "   ");
    const int year = uniform(rng, 0, 12);
    const int yearDigits = year < 10 ? 20 + year : year == 10 ? 95 : year == 11 ? 99 : 0;
    const std::string digits{static_cast<char>('0' + yearDigits / 10), static_cast<char>('0' + yearDigits % 10)};
    put(125, year == 12 ? "x " : digits);
    return line;
}

}  // namespace reliability
