// callord's buffered output files.
#include "callord/buffered_output.h"

#include "host/host.h"

#include <algorithm>
#include <cstring>

bool writeWhole(int fd, const char* data, std::size_t count) {
    std::size_t written = 0;
    return host::writeAll(fd, data, count, written) == 0 && written == count;
}

bool closeDescriptor(int& fd) {
    const int held = fd;
    // Cleared before the close, so a second call finds -1 and returns true instead of closing a
    // number the system may have reused.
    fd = -1;
    return held < 0 || host::closeFile(held) == 0;
}

bool writeBytes(BufferedOutput& out, std::string_view bytes) {
    // Most pieces fit in the room left.
    if (bytes.size() < out.piece.size() - out.used) {
        // With 65530 bytes held, 5 more fit here; 6 would fill the piece and take the loop, so
        // `used` stays below the piece size between calls.
        std::memcpy(out.piece.data() + out.used, bytes.data(), bytes.size());
        out.used += bytes.size();
        return true;
    }
    bool whole = true;
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), out.piece.size() - out.used);
        std::memcpy(out.piece.data() + out.used, bytes.data(), take);
        out.used += take;
        bytes.remove_prefix(take);
        // The flush comes before the && so that it runs even after an earlier failure; a full
        // piece left unflushed would make `take` 0 and the loop endless.
        if (out.used == out.piece.size()) whole = flushBytes(out) && whole;
    }
    return whole;
}

bool flushBytes(BufferedOutput& out) {
    const bool whole = writeWhole(out.fd, out.piece.data(), out.used);
    out.used = 0;
    return whole;
}

bool syncFile(const BufferedOutput& out) { return host::syncFile(out.fd) == 0; }

bool closeFile(BufferedOutput& out) { return closeDescriptor(out.fd); }
