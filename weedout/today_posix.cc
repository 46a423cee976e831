/*
 * Reads the clock as local time and undoes tm's offsets: months count from 0, years from 1900.
 */
#include "weedout/today.h"

#include <ctime>

CalendarMonth currentMonth() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_mon + 1, local.tm_year + 1900};
}
