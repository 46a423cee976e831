// The line reader on any bytes: every line at most 255 bytes, taken in order
// from the data before the first end mark, nothing read past the data, and
// the end, once reached, kept; also when the file changed size between its
// measuring at open and its reading.
#include "fuzz/fuzz_check.h"
#include "linefile/line_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Reads all lines of the data as a program does, with `measured` as the
// size found at open (a file may change between measuring and reading).
void readAll(const char* bytes, std::size_t size, std::uint64_t measured) {
    std::size_t offset = 0;
    LineReader reader(
        [&](char* block, std::size_t capacity) {
            FUZZ_CHECK(capacity == LineReader::kBlockSize);
            std::size_t n = std::min(capacity, size - offset);
            std::copy_n(bytes + offset, n, block);
            offset += n;
            return n;
        },
        measured);

    const std::string_view all(bytes, size);
    const std::string_view readable = all.substr(0, std::min(all.find(LineReader::kEndMark), size));

    // The programs read their first line before the first end test.
    std::size_t cursor = 0;
    std::size_t lines = 0;
    bool first = true;
    while (first || !reader.atEnd()) {
        first = false;
        std::optional<std::string> line = reader.readLine();
        if (!line) break;
        ++lines;
        FUZZ_CHECK(lines <= size + 1);  // every line but an empty last one takes a byte
        FUZZ_CHECK(line->size() <= LineReader::kLineLimit);
        // Each line is the next stretch of the readable data, in order.
        std::size_t at = readable.find(*line, cursor);
        FUZZ_CHECK(at != std::string_view::npos);
        cursor = at + line->size();
    }
    // Once at the end, the reader stays there.
    if (reader.atEnd() && measured == size) {
        FUZZ_CHECK(!reader.readLine());
        FUZZ_CHECK(reader.atEnd());
    }
    FUZZ_CHECK(offset <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that a read past the data is a sanitizer report.
    auto bytes = std::make_unique<char[]>(size);
    std::copy_n(data, size, bytes.get());
    readAll(bytes.get(), size, size);
    readAll(bytes.get(), size, size / 2);
    readAll(bytes.get(), size, size + LineReader::kBlockSize);
    return 0;
}
