// callord's console texts and the end of an output file.
#include "callord/run.h"

#include "callord/callord.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

void tell(Stream stream, const char* text, ...) {
    char buffer[256];
    va_list args;
    va_start(args, text);
    const int length = std::vsnprintf(buffer, sizeof buffer, text, args);
    va_end(args);
    const std::size_t size = length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof buffer - 1);
    writeStream(stream, dosText({buffer, size}).view());
}

void finishOut(OutputFile& out) {
    if (!out.failed) noteFailure(out, flushBytes(out.file));
    if (!out.failed) noteFailure(out, syncFile(out.file));
}
