// The clock on Windows.
#include "host/host.h"
#include "host/win32.h"

namespace host {

bool localToday(LocalDate& date) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    // SYSTEMTIME holds the full year and counts months from 1, so nothing is added.
    date.year = local.wYear;
    date.month = local.wMonth;
    date.day = local.wDay;
    return true;
}

long long monotonicMilliseconds() { return static_cast<long long>(GetTickCount64()); }

void pauseMilliseconds(long long ms) {
    // Cast to DWORD, -1 would be INFINITE, a sleep without end.
    if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

}  // namespace host
