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
    // Nothing at or after the block's first end mark is ever read.
    const void* mark = std::memchr(block_.data(), kEndMark, std::min(got + 1, kBlockSize));
    endMarkAt_ = mark == nullptr ? kBlockSize : static_cast<std::size_t>(static_cast<const char*>(mark) - block_.data());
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
    for (;;) {
        if (index_ == kBlockSize) fillBlock();
        if (index_ == endMarkAt_ || block_[index_] != kLF) return;
        ++index_;
    }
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
    if (!readLine(line)) return std::nullopt;
    return line;
}

bool LineReader::readLine(std::string& line) {
    // The line is gathered in its own room (kept from line to line) and
    // cut to its length at the end.
    line.resize(kLineLimit);
    char* const text = line.data();
    std::size_t length = 0;
    for (;;) {
        if (length == kLineLimit) {
            skipAfterCut(text[kLineLimit - 1]);
            break;
        }
        if (index_ == kBlockSize) fillBlock();
        // Plain bytes up to a CR, the end mark, the limit or the block's end
        // go into the line in one step, found by one search for the CR.
        const char* from = block_.data() + index_;
        const char* stop = block_.data() + std::min(endMarkAt_, index_ + (kLineLimit - length));
        if (from == stop || *from == kCR) stop = from;
        else if (const void* cr = std::memchr(from, kCR, static_cast<std::size_t>(stop - from)); cr != nullptr)
            stop = static_cast<const char*>(cr);
        if (stop != from) {
            const auto n = static_cast<std::size_t>(stop - from);
            std::memcpy(text + length, from, n);
            length += n;
            index_ += n;
            continue;
        }
        if (index_ == endMarkAt_) {
            if (length == 0) {
                line.clear();
                return false;
            }
            break;
        }
        // A CR ends the line, unless it follows an LF already in the line.
        ++index_;
        if (length == 0 || text[length - 1] != kLF) {
            skipLineFeeds();
            break;
        }
        text[length++] = kCR;
    }
    line.resize(length);
    return true;
}
