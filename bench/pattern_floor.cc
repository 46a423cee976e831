// pattern_floor INPUT OUTPUT WRITES BYTES [OUTPUT WRITES BYTES ...]: makes
// only the system calls of a line-file pass, with no line logic: reads INPUT
// in 128-byte blocks up to the read that meets its end, and spreads each
// output's WRITES unbuffered writes of BYTES in all evenly over the reads,
// then syncs each output and the folder, as the programs do before their
// closing text.
// Its time is what the read, write and sync pattern alone costs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = 128;

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

struct Output {
    int fd;
    long writes;
    long bytes;
    long written = 0;
    long bytesWritten = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: pattern_floor INPUT OUTPUT WRITES BYTES [OUTPUT WRITES BYTES ...]\n");
        return 2;
    }
    int in = open(argv[1], O_RDONLY);
    if (in < 0) fail("open");
    std::vector<Output> outputs;
    long longest = 0;
    for (int a = 2; a < argc; a += 3) {
        int fd = open(argv[a], O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0) fail("open");
        outputs.push_back(Output{fd, std::atol(argv[a + 1]), std::atol(argv[a + 2])});
        if (outputs.back().writes < 1) fail("writes");
        longest = std::max(longest, outputs.back().bytes / outputs.back().writes + 1);
    }
    const off_t size = lseek(in, 0, SEEK_END);
    if (size < 0 || lseek(in, 0, SEEK_SET) < 0) fail("lseek");
    const long blocks = static_cast<long>(size) / static_cast<long>(kBlockSize) + 1;

    const std::string piece(static_cast<std::size_t>(longest), 'x');
    char block[kBlockSize];
    for (long blocksRead = 1;; ++blocksRead) {
        ssize_t got = read(in, block, kBlockSize);
        if (got < 0) fail("read");
        // The writes due by now, each the next share of its output's bytes.
        for (Output& out : outputs) {
            for (long due = out.writes * blocksRead / blocks; out.written < due; ++out.written) {
                long next = out.bytes * (out.written + 1) / out.writes;
                if (write(out.fd, piece.data(), static_cast<std::size_t>(next - out.bytesWritten)) < 0) fail("write");
                out.bytesWritten = next;
            }
        }
        if (got < static_cast<ssize_t>(kBlockSize)) break;
    }
    for (const Output& out : outputs)
        if (fsync(out.fd) != 0 && errno != EINVAL) fail("fsync");
    // The folder, whose new names the programs make reach the disk too.
    const int folder = open(".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (folder < 0 || fsync(folder) != 0 || close(folder) != 0) fail("folder");
    return 0;
}
