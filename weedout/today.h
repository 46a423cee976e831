// Where weedout asks for the date.
#pragma once

/// A month of the calendar: month 1 to 12 and the full year (2026).
struct CalendarMonth {
    int month = 1;
    int year = 1900;
};

/// The month and year of today's local calendar date.
CalendarMonth currentMonth();
