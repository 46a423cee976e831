// pattern_floor INPUT OUTPUT WRITES BYTES: makes only the system calls of a
// line-file pass, with no line logic: reads INPUT in 128-byte blocks up to
// the read that meets its end, and spreads WRITES unbuffered writes of
// BYTES in all evenly over the reads, into OUTPUT. Its time is what the
// read and write pattern alone costs.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kBlockSize = 128;

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: pattern_floor INPUT OUTPUT WRITES BYTES\n");
        return 2;
    }
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0) fail("open");
    const long writes = std::atol(argv[3]);
    const long bytes = std::atol(argv[4]);
    const off_t size = lseek(in, 0, SEEK_END);
    if (size < 0 || lseek(in, 0, SEEK_SET) < 0) fail("lseek");
    const long blocks = static_cast<long>(size) / static_cast<long>(kBlockSize) + 1;

    std::string piece(static_cast<std::size_t>(bytes / writes + 1), 'x');
    char block[kBlockSize];
    long blocksRead = 0, written = 0, bytesWritten = 0;
    for (;;) {
        ssize_t got = read(in, block, kBlockSize);
        if (got < 0) fail("read");
        ++blocksRead;
        // The writes due by now, each the next share of the bytes.
        for (long due = writes * blocksRead / blocks; written < due; ++written) {
            long next = bytes * (written + 1) / writes;
            if (write(out, piece.data(), static_cast<std::size_t>(next - bytesWritten)) < 0) fail("write");
            bytesWritten = next;
        }
        if (got < static_cast<ssize_t>(kBlockSize)) break;
    }
    return 0;
}
