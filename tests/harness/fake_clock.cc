// The tree's own faked wall clock, preloaded into a program under test on
// targets where libfaketime is missing (a cross target without the
// target's package) or cannot reach the programs' clock calls (a 32-bit
// target with a 64-bit time_t calls __time64, which Debian 12's
// libfaketime does not wrap). It fakes time(), the one call the programs
// read the date with, as libfaketime does for the tests:
// FAKETIME "@YYYY-MM-DD HH:MM:SS" starts the wall clock at that local
// time and lets it run on; "YYYY-MM-DD HH:MM:SS" holds it there. Without
// FAKETIME, and for every other clock call, the clock is the real one.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace {

struct timespec realNow() {
    struct timespec now {};
    timespec_get(&now, TIME_UTC);  // not wrapped here: the real clock
    return now;
}

// The faked time for the real time `now`.
time_t fakedSeconds(time_t now) {
    static const char* const setting = getenv("FAKETIME");
    static bool running = false;
    static time_t start = -1, startedAt = 0;
    if (setting == nullptr) return now;
    if (start == -1) {
        running = *setting == '@';
        struct tm local {};
        if (sscanf(setting + (running ? 1 : 0), "%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon, &local.tm_mday,
                   &local.tm_hour, &local.tm_min, &local.tm_sec) < 3)
            return now;
        local.tm_year -= 1900;
        local.tm_mon -= 1;
        local.tm_isdst = -1;
        start = mktime(&local);
        startedAt = now;
    }
    return running ? start + (now - startedAt) : start;
}

}  // namespace

extern "C" {

// On a 32-bit target with a 64-bit time_t the headers name this __time64,
// which is what the programs import there.
time_t time(time_t* result) {
    const time_t now = fakedSeconds(realNow().tv_sec);
    if (result != nullptr) *result = now;
    return now;
}

}  // extern "C"
