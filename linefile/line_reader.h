// The line rules of an input line file, over any source of bytes: 128-byte
// read blocks, the end mark, CR and LF line ends, the 255-byte line limit
// and the bytes skipped after a cut line. No file and no error report here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

/// Fills up to `capacity` bytes into `block` and gives how many came; fewer
/// than `capacity` means the source has nothing more.
using BlockSource = std::function<std::size_t(char* block, std::size_t capacity)>;

/// Reads lines from a block source by the line-file rules.
class LineReader {
public:
    static constexpr std::size_t kBlockSize = 128;
    static constexpr std::size_t kLineLimit = 255;
    static constexpr char kEndMark = 0x1A;
    static constexpr char kCR = 0x0D;
    static constexpr char kLF = 0x0A;
    static constexpr char kBlank = ' ';
    static constexpr char kTab = 0x09;
    static constexpr char kQuote = '"';
    static constexpr char kComma = ',';

    /// Reads the first block from `source` at once; `size` is the source's
    /// length as measured beforehand, which `atEnd` compares with.
    LineReader(BlockSource source, std::uint64_t size);

    /// A reader over a copy of `bytes`, whose size is their length.
    static LineReader overBytes(std::string bytes);

    /// The next line without its line end, at most 255 bytes; nullopt when
    /// nothing is left before the end (the reader then stays at the end).
    std::optional<std::string> readLine();

    /// readLine into `line`, whose room is kept for the next: false, and
    /// `line` empty, when nothing is left before the end.
    bool readLine(std::string& line);

    /// True when nothing is left to read: the next byte is the end mark, or
    /// the block is used up and the whole measured size has been read.
    bool atEnd() const;

private:
    /// The next byte without taking it, reading a new block when the block
    /// is used up; nullopt at the end mark.
    std::optional<char> peekByte();
    void takeByte() { ++index_; }
    void fillBlock();
    void skipLineFeeds();
    void skipAfterCut(char last);

    BlockSource source_;
    alignas(64) std::array<char, kBlockSize> block_{};
    std::size_t index_ = 0;
    /// The place of the block's first end mark, kBlockSize when it has none.
    std::size_t endMarkAt_ = kBlockSize;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t size_ = 0;
};
