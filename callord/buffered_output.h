// A file callord writes, through a buffer of one piece, and the whole
// write and the close that every file of callord's uses.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

/// Bytes handed to the system at once, for reading and for writing.
inline constexpr std::size_t kPieceSize = 64 * 1024;

/// A file being written, through a buffer of one piece.
struct BufferedOutput {
    int fd = -1;
    std::size_t used = 0;
    std::array<char, kPieceSize> piece;
};

/// Adds `bytes`, handing each full piece to the system; false when a piece
/// could not be written whole (that piece is then dropped).
bool writeBytes(BufferedOutput& out, std::string_view bytes);

/// Hands the buffered bytes to the system; false when that failed.
bool flushBytes(BufferedOutput& out);

/// Makes the file's bytes reach the disk; false when that failed. A file
/// that cannot be synced at all (a device) counts as synced.
bool syncFile(const BufferedOutput& out);

/// Closes the file; false when the close reported a failure.
bool closeFile(BufferedOutput& out);

/// Writes all of `count` bytes to `fd`; false when the system refuses or
/// stores nothing.
bool writeWhole(int fd, const char* data, std::size_t count);

/// Closes `fd` and marks it closed (-1); false when the close reported a
/// failure.
bool closeDescriptor(int& fd);
