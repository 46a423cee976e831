#include "linefile/line_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

LineReader::LineReader(BlockSource source, std::uint64_t size) : source_(std::move(source)), size_(size) {
    fillBlock();
}

LineReader LineReader::overBytes(std::string bytes) {
    auto data = std::make_shared<std::string>(std::move(bytes));
    auto offset = std::make_shared<std::size_t>(0);
    std::uint64_t size = data->size();
    return LineReader(
        [data, offset](char* block, std::size_t capacity) {
            std::size_t n = std::min(capacity, data->size() - *offset);
            std::copy_n(data->data() + *offset, n, block);
            *offset += n;
            return n;
        },
        size);
}

void LineReader::fillBlock() {
    std::size_t got = source_(block_.data(), kBlockSize);
    bytesRead_ += got;
    // A short block ends the data: the end mark goes right after it.
    if (got < kBlockSize) block_[got] = kEndMark;
    index_ = 0;
}

std::optional<char> LineReader::peekByte() {
    if (index_ == kBlockSize) fillBlock();
    if (block_[index_] == kEndMark) return std::nullopt;
    return block_[index_];
}

bool LineReader::atEnd() const {
    if (index_ == kBlockSize) return bytesRead_ >= size_;
    return block_[index_] == kEndMark;
}

void LineReader::skipLineFeeds() {
    while (peekByte() == kLF) takeByte();
}

void LineReader::skipAfterCut(char last) {
    auto isCrOrLf = [](std::optional<char> b) { return b == kCR || b == kLF; };
    if (last == kBlank || last == kTab || last == kQuote) {
        std::optional<char> next = peekByte();
        while (next == kBlank || next == kTab) {
            takeByte();
            next = peekByte();
        }
        if (next == kCR) {
            takeByte();
            skipLineFeeds();
        } else if (next == kLF) {
            takeByte();
            if (isCrOrLf(peekByte())) {
                takeByte();
                skipLineFeeds();
            }
        } else if (next == kComma) {
            takeByte();
        }
    } else if (last == kCR) {
        skipLineFeeds();
    } else if (last == kLF) {
        if (isCrOrLf(peekByte())) {
            takeByte();
            skipLineFeeds();
        }
    }
}

std::optional<std::string> LineReader::readLine() {
    std::string line;
    line.reserve(kLineLimit);
    for (;;) {
        if (line.size() == kLineLimit) {
            skipAfterCut(line.back());
            return line;
        }
        // Plain bytes up to a CR, the end mark, the limit or the block's end
        // go into the line in one step: a search for the CR, then for the
        // end mark before it.
        if (index_ < kBlockSize) {
            const char* from = block_.data() + index_;
            const char* stop = from + std::min(kBlockSize - index_, kLineLimit - line.size());
            if (const void* cr = std::memchr(from, kCR, static_cast<std::size_t>(stop - from)); cr != nullptr)
                stop = static_cast<const char*>(cr);
            if (const void* mark = std::memchr(from, kEndMark, static_cast<std::size_t>(stop - from)); mark != nullptr)
                stop = static_cast<const char*>(mark);
            if (stop != from) {
                line.append(from, stop);
                index_ += static_cast<std::size_t>(stop - from);
                continue;
            }
        }
        std::optional<char> next = peekByte();
        if (!next) {
            if (line.empty()) return std::nullopt;
            return line;
        }
        takeByte();
        // A CR ends the line, unless it follows an LF already in the line.
        if (*next == kCR && (line.empty() || line.back() != kLF)) {
            skipLineFeeds();
            return line;
        }
        line.push_back(*next);
    }
}
