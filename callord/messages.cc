// How callord's texts are written, and what --help says of it.
#include "callord/messages.h"

#include "callord/run.h"
#include "callord/text_out.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

void tell(Stream stream, const char* text, ...) {
    char buffer[256];
    va_list args;
    va_start(args, text);
    // vsnprintf returns the length the whole text needs, not what it stored, so 300 characters
    // return 300 and min cuts the size to the 255 kept before the NUL. A failed format returns a
    // negative number and counts as empty.
    const int length = std::vsnprintf(buffer, sizeof buffer, text, args);
    va_end(args);
    const std::size_t size = length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof buffer - 1);
    writeStream(stream, dosText({buffer, size}).view());
}

ProgramInfo programInfo() {
    // The explicit std::string makes each + a concatenation, since two char pointers cannot be
    // added.
    return {"callord", "",
            std::string("Sorts the operator records by last-connection date, newest first, and "
                        "screens out implausible call signs. It reads ") +
                kDataFile + ", keeps it untouched as " + kOldFile + ", and writes the sorted records as a new " +
                kDataFile + " and each rejected one as a line of " + kBadFile + ". " + kNoArguments};
}
