// The clock on a POSIX system.
#include "host/host.h"

#include <time.h>

namespace host {

bool localToday(LocalDate& date) {
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) == nullptr) return false;
    // tm counts years from 1900 and months from 0: 125 and 0 give January 2025.
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    return true;
}

long long monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void pauseMilliseconds(long long ms) {
    if (ms <= 0) return;
    // nanosleep refuses a nanosecond part of a whole second or more, so 1500 ms is split into 1 s
    // and 500000000 ns.
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
}

}  // namespace host
