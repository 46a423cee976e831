// The line rules on bytes in memory: line ends, the end mark, read blocks,
// the 255-byte cut and what is skipped after it.
#include "linefile/line_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  ///< read one after another while !atEnd
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

/// Every line a reader gives while atEnd is false, checking it ends with
/// nothing left: atEnd true and no further line.
std::vector<std::string> readAll(LineReader& reader) {
    std::vector<std::string> lines;
    while (!reader.atEnd() && lines.size() < 1000) {
        auto line = reader.readLine();
        if (!line) {
            ADD_FAILURE() << "no line though atEnd was false";
            break;
        }
        lines.push_back(*line);
    }
    EXPECT_FALSE(reader.readLine()) << "a line after the end";
    EXPECT_TRUE(reader.atEnd()) << "the end does not stay";
    return lines;
}

const std::string k254 = repeat('x', 254);  // the first 254 bytes of a full line

const Case kCases[] = {
    {"empty file", "", {}},
    {"only the end mark", "\x1a", {}},
    {"end mark in the middle",
     "AB\r\n\x1a"
     "CD\r\n",
     {"AB"}},
    {"end mark inside a line",
     "AB\x1a"
     "CD",
     {"AB"}},
    {"CR LF lines", "AB\r\nCD\r\n", {"AB", "CD"}},
    {"last line without line end", "AB\r\nCD", {"AB", "CD"}},
    {"CR alone ends a line", "AB\rCD\r", {"AB", "CD"}},
    {"all LFs after a CR are skipped", "AB\r\n\n\nCD\r\n", {"AB", "CD"}},
    {"CR CR LF gives an empty line", "AB\r\r\n", {"AB", ""}},
    {"LF alone is an ordinary byte", "AB\nCD\n", {"AB\nCD\n"}},
    {"CR after an LF stays in the line", "AB\n\rCD\r\n", {"AB\n\rCD"}},
    {"empty lines", "\r\n\r\nA\r\n", {"", "", "A"}},
    {"lone CR at the end is an empty line", "A\r\n\r", {"A", ""}},
    {"other bytes pass unchanged", std::string("\0\x7f\xff\t \"", 6) + "\r\n", {std::string("\0\x7f\xff\t \"", 6)}},
    {"line across read blocks",
     repeat('a', 200) + "\r\n" + repeat('b', 100) + "\r\n",
     {repeat('a', 200), repeat('b', 100)}},
    {"line end split by a block", repeat('a', 127) + "\r\n" + "B", {repeat('a', 127), "B"}},
    {"exactly one block", repeat('a', 126) + "\r\n", {repeat('a', 126)}},
    {"end mark first in the second block",
     repeat('a', 126) + "\r\n\x1a"
                        "CD",
     {repeat('a', 126)}},
    {"255 bytes, letter last: an empty line follows", k254 + "x\r\nB\r\n", {k254 + "x", "", "B"}},
    {"255 bytes, blank last: the line end is skipped", k254 + " \r\nB\r\n", {k254 + " ", "B"}},
    {"255 bytes, TAB last: blanks, TABs and the line end skipped", k254 + "\t \t\r\n\nB", {k254 + "\t", "B"}},
    {"255 bytes, quote last: a comma is skipped", k254 + "\"  ,B\r\n", {k254 + "\"", "B"}},
    {"255 bytes, blank last: LF then CR skipped", k254 + " \n\r\nB", {k254 + " ", "B"}},
    {"255 bytes, blank last: LF LF skipped", k254 + " \n\nB", {k254 + " ", "B"}},
    {"255 bytes, blank last: one LF, the next byte stays", k254 + " \nB", {k254 + " ", "B"}},
    {"255 bytes, blank last: another byte stays", k254 + " B", {k254 + " ", "B"}},
    {"255 bytes, comma last: nothing skipped", k254 + ",\r\nB", {k254 + ",", "", "B"}},
    {"255 bytes, CR after LF last: LFs skipped", repeat('x', 253) + "\n\r\n\nB", {repeat('x', 253) + "\n\r", "B"}},
    {"255 bytes, LF last: CR and LFs skipped", k254 + "\n\r\n\nB", {k254 + "\n", "B"}},
    {"255 bytes, LF last: another byte stays", k254 + "\nB", {k254 + "\n", "B"}},
    {"255 bytes at the end", k254 + "x", {k254 + "x"}},
    {"255 bytes, blank last, then the end", k254 + "  ", {k254 + " "}},
    {"300 letters: 255 and 45", repeat('a', 300) + "\r\n", {repeat('a', 255), repeat('a', 45)}},
    {"600 letters: 255, 255 and 90", repeat('a', 600), {repeat('a', 255), repeat('a', 255), repeat('a', 90)}},
};

/// A source that gives `bytes` from `offset` on, then nothing.
BlockSource fixedSource(const std::string& bytes, std::size_t& offset) {
    return [&bytes, &offset](char* block, std::size_t capacity) {
        std::size_t n = std::min(capacity, bytes.size() - offset);
        bytes.copy(block, n, offset);
        offset += n;
        return n;
    };
}

TEST(LineReader, ReadsLinesByTheRules) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LineReader reader = LineReader::overBytes(c.bytes);
        EXPECT_EQ(readAll(reader), c.lines);
    }
}

TEST(LineReader, ReadsInBlocksOf128AndNothingPastTheEndMark) {
    std::string bytes = repeat('a', 130) + "\r\n\x1a" + repeat('z', 300);
    std::vector<std::size_t> asked;
    std::size_t offset = 0;
    BlockSource source = fixedSource(bytes, offset);
    LineReader reader(
        [&](char* block, std::size_t capacity) {
            asked.push_back(capacity);
            return source(block, capacity);
        },
        bytes.size());
    EXPECT_EQ(asked.size(), 1u) << "the first block is read at once";
    EXPECT_EQ(reader.readLine(), repeat('a', 130));
    EXPECT_TRUE(reader.atEnd());
    EXPECT_FALSE(reader.readLine());
    EXPECT_EQ(asked, (std::vector<std::size_t>{128, 128}));
}

// A CR, then 255 letters: the cut line ends exactly where the second block
// is used up, so atEnd must decide from the measured size alone.
const std::string kCutAtBlockEnd = std::string("\r") + repeat('a', 255);

TEST(LineReader, UsedUpBlockAtMeasuredSizeIsTheEnd) {
    std::size_t offset = 0;
    LineReader reader(fixedSource(kCutAtBlockEnd, offset), kCutAtBlockEnd.size());
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_EQ(reader.readLine(), repeat('a', 255));
    EXPECT_EQ(offset, 256u);
    EXPECT_TRUE(reader.atEnd());
}

TEST(LineReader, UsedUpBlockBeforeMeasuredSizeIsNotTheEnd) {
    // The file shrank after it was measured: the next read finds nothing.
    std::size_t offset = 0;
    LineReader reader(fixedSource(kCutAtBlockEnd, offset), kCutAtBlockEnd.size() + 10);
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_EQ(reader.readLine(), repeat('a', 255));
    EXPECT_FALSE(reader.atEnd());
    EXPECT_FALSE(reader.readLine());
    EXPECT_TRUE(reader.atEnd());
}

// The line rules taken one byte at a time, as they are written: the reader
// searches each block for the CR and the end mark instead, and must give
// the same lines, the same ends and the same reads.
class ByteByByte {
public:
    ByteByByte(const std::string& bytes, std::uint64_t size) : bytes_(bytes), size_(size) { fill(); }

    std::optional<std::string> readLine() {
        std::string line;
        for (;;) {
            if (line.size() == LineReader::kLineLimit) {
                skipAfterCut(line.back());
                return line;
            }
            std::optional<char> next = peek();
            if (!next) {
                if (line.empty()) return std::nullopt;
                return line;
            }
            ++index_;
            if (*next == LineReader::kCR && (line.empty() || line.back() != LineReader::kLF)) {
                skipLineFeeds();
                return line;
            }
            line.push_back(*next);
        }
    }

    bool atEnd() const {
        if (index_ == LineReader::kBlockSize) return bytesRead_ >= size_;
        return block_[index_] == LineReader::kEndMark;
    }

    std::size_t blocksRead() const { return blocksRead_; }

private:
    void fill() {
        const std::size_t n = std::min(LineReader::kBlockSize, bytes_.size() - offset_);
        bytes_.copy(block_, n, offset_);
        offset_ += n;
        bytesRead_ += n;
        ++blocksRead_;
        if (n < LineReader::kBlockSize) block_[n] = LineReader::kEndMark;
        index_ = 0;
    }
    std::optional<char> peek() {
        if (index_ == LineReader::kBlockSize) fill();
        if (block_[index_] == LineReader::kEndMark) return std::nullopt;
        return block_[index_];
    }
    void skipLineFeeds() {
        while (peek() == LineReader::kLF) ++index_;
    }
    bool isCrOrLf(std::optional<char> b) { return b == LineReader::kCR || b == LineReader::kLF; }
    void skipAfterCut(char last) {
        if (last == ' ' || last == '\t' || last == '"') {
            while (peek() == ' ' || peek() == '\t') ++index_;
            std::optional<char> next = peek();
            if (next == LineReader::kCR) {
                ++index_;
                skipLineFeeds();
            } else if (next == LineReader::kLF) {
                ++index_;
                if (isCrOrLf(peek())) {
                    ++index_;
                    skipLineFeeds();
                }
            } else if (next == ',') {
                ++index_;
            }
        } else if (last == LineReader::kCR) {
            skipLineFeeds();
        } else if (last == LineReader::kLF && isCrOrLf(peek())) {
            ++index_;
            skipLineFeeds();
        }
    }

    const std::string& bytes_;
    std::uint64_t size_;
    std::size_t offset_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::size_t blocksRead_ = 0;
    char block_[LineReader::kBlockSize] = {};
    std::size_t index_ = 0;
};

// Random files of the bytes the rules tell apart, and of long runs of
// letters that put line ends, end marks and 255-byte cuts on every place
// of a block, read as the programs read them: a line, then atEnd.
TEST(LineReader, GivesTheLinesOfTheRulesTakenByteByByte) {
    std::mt19937 random(1995);
    const std::string special = std::string("\r\n\x1a \t\",a", 8);
    for (int file = 0; file < 4000; ++file) {
        std::string bytes;
        const std::size_t length = random() % 700;
        while (bytes.size() < length) {
            if (random() % 3 == 0) bytes.append(random() % 300, 'a');
            else bytes.push_back(special[random() % special.size()]);
        }
        // Mostly the size as measured; sometimes a file that grew or shrank.
        const std::uint64_t measured = file % 5 == 0 ? random() % 800 : bytes.size();
        SCOPED_TRACE(testing::Message() << "file " << file << ", " << bytes.size() << " bytes, measured " << measured);
        ByteByByte expected(bytes, measured);
        std::size_t offset = 0, blocks = 0;
        BlockSource source = fixedSource(bytes, offset);
        LineReader reader(
            [&](char* block, std::size_t capacity) {
                ++blocks;
                return source(block, capacity);
            },
            measured);
        std::string into = "left over";
        for (int line = 0; line < 2000; ++line) {
            const std::optional<std::string> want = expected.readLine();
            const bool got = reader.readLine(into);
            ASSERT_EQ(got, want.has_value()) << "line " << line;
            if (got) {
                ASSERT_EQ(into, *want) << "line " << line;
            }
            ASSERT_EQ(reader.atEnd(), expected.atEnd()) << "after line " << line;
            ASSERT_EQ(blocks, expected.blocksRead()) << "after line " << line;
            if (!got) break;
        }
    }
}

}  // namespace
