# The weeding pass in awk, the way a keeper could do it by hand: the first
# line is kept; each later line is ditched when its two-digit year (columns
# 125-126) and month number (name in 119-121) order before the cut-off key,
# or when its call-sign field (1-12) is blank. Kept lines go to `new`, the
# ditch report with its summary to `ditch`, both with CR LF line ends.
#
#   mawk -v cutoff=9503 -v cutname=Mar -v cutyear=95 \
#        -v new=NEWOPER.ASC -v ditch=DITCH.SUM -f weed.awk OPERNAM.ASC

function countField(n) {
    n += 0
    return n >= 10000 ? "%" n " " : sprintf("%4d", n)
}

BEGIN {
    RS = "\r\n"
    ORS = "\r\n"
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", names, " ")
    for (k = 1; k <= 12; k++) number[names[k]] = sprintf("%02d", k)
    blank = "            "
    print "RECORDS LAST UPDATED BEFORE " cutname " " cutyear " WILL BE DITCHED." > ditch
    print "===================================================" > ditch
    print " " > ditch
}

NR == 1 { print > new; next }

{
    readIn++
    month = substr($0, 119, 3)
    year = substr($0, 125, 2)
    # An unknown month name keeps the number of the last one that matched.
    if (month in number) matched = number[month]
    if ((year matched) < ("" cutoff)) {
        print substr($0, 1, 12) " LAST CONNECT - " month " '" year "." > ditch
        ditched++
    } else if (substr($0, 1, 12) == blank) {
        print "CALLSIGN BLANK - DITCHING RECORD." > ditch
        ditched++
    } else {
        print > new
        retained++
    }
}

END {
    print " " > ditch
    print "SUMMARY:-" > ditch
    print "NUMBER OF RECORDS READ IN        = " countField(readIn) > ditch
    print "NUMBER OF RECORDS DITCHED        = " countField(ditched) > ditch
    print "NUMBER OF RECORDS RETAINED       = " countField(retained) > ditch
    print "NUMBER OF RECORDS IN NEW OPERNAM = " countField(retained) > ditch
}
