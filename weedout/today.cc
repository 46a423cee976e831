#include "weedout/today.h"

#include "host/host.h"

CalendarMonth currentMonth() {
    // A date the system cannot tell (a clock far outside the calendar) gives
    // January 1900.
    host::LocalDate today;
    if (!host::localToday(today)) return {};
    return {today.month, today.year};
}
