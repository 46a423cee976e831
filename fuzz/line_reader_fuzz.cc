// The line reader on any bytes: every line at most 255 bytes, taken in order
// from the data before the first end mark, nothing read past the data, and
// the end, once reached, kept.
#include "fuzz/fuzz_check.h"
#include "linefile/line_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that a read past the data is a sanitizer report.
    auto bytes = std::make_unique<char[]>(size);
    std::copy_n(data, size, bytes.get());
    std::size_t offset = 0;
    LineReader reader(
        [&](char* block, std::size_t capacity) {
            FUZZ_CHECK(capacity == LineReader::kBlockSize);
            std::size_t n = std::min(capacity, size - offset);
            std::copy_n(bytes.get() + offset, n, block);
            offset += n;
            return n;
        },
        size);

    const std::string_view all(bytes.get(), size);
    const std::string_view readable = all.substr(0, std::min(all.find(LineReader::kEndMark), size));

    // The programs read their first line before the first end test.
    std::size_t cursor = 0;
    std::size_t lines = 0;
    bool first = true;
    while (first || !reader.atEnd()) {
        first = false;
        std::optional<std::string> line = reader.readLine();
        if (!line) {
            FUZZ_CHECK(reader.atEnd() || lines == 0);
            break;
        }
        ++lines;
        FUZZ_CHECK(lines <= size + 1);  // every line but an empty last one takes a byte
        FUZZ_CHECK(line->size() <= LineReader::kLineLimit);
        // Each line is the next stretch of the readable data, in order.
        std::size_t at = readable.find(*line, cursor);
        FUZZ_CHECK(at != std::string_view::npos);
        cursor = at + line->size();
    }
    if (reader.atEnd()) {
        FUZZ_CHECK(!reader.readLine());
        FUZZ_CHECK(reader.atEnd());
    }
    FUZZ_CHECK(offset <= size);
    return 0;
}
