/*
 * Works out the cut-off, three months before the current month. computeCutoff looks up that month
 * with monthEntry in the table from buildMonthTable, and puts the year digits before the month
 * number so that comparing two keys as text compares their dates.
 */
#include "weedout/weeder.h"

#include "linefile/linefile.h"

MonthTable buildMonthTable() {
    DataList data{"Jan", "01", "Feb", "02", "Mar", "03", "Apr", "04", "May", "05", "Jun", "06",
                  "Jul", "07", "Aug", "08", "Sep", "09", "Oct", "10", "Nov", "11", "Dec", "12"};
    MonthTable months;
    for (int k = 1; k <= 12; ++k) {
        MonthEntry& entry = months[checkedIndex(k, 1, 12) - 1];
        entry.name = data.next();
        entry.numberText = data.next();
    }
    return months;
}

const MonthEntry& monthEntry(const MonthTable& months, int month) {
    return months[checkedIndex(month, 1, 12) - 1];
}

Cutoff computeCutoff(const MonthTable& months, int month, int fullYear) {
    Cutoff cutoff;
    cutoff.currentYear = fullYear % 100;
    int cutoffMonth = month - 3;
    int cutoffYear = cutoff.currentYear;
    // A result of 0 or below lies in the year before: February 2026 gives 2 - 3 = -1, which
    // becomes month 11 of year 25, key "2511".
    if (cutoffMonth <= 0) {
        cutoffMonth += 12;
        cutoffYear -= 1;
    }
    // January to March of a year ending in 00: back into the previous century.
    if (cutoffYear < 0) {
        cutoffYear = 99;
        cutoff.key.previousCentury = true;
    }
    const MonthEntry& entry = monthEntry(months, cutoffMonth);
    cutoff.monthName = entry.name;
    cutoff.yearText = {static_cast<char>('0' + cutoffYear / 10), static_cast<char>('0' + cutoffYear % 10)};
    cutoff.key.text = cutoff.yearText + entry.numberText;
    return cutoff;
}
