// The only file of callord that touches the clock, signals and the file system.
#include "callord/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

namespace {
// Output goes to the system in large pieces; callord flushes at the end of
// each file's writing and reports a failure there.
constexpr std::size_t kOutputBuffer = 64 * 1024;
}  // namespace

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

int currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_year + 1900;
}

std::FILE* openRecordFile(const char* name) {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return nullptr;
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

ReadResult readRecord(std::FILE* file, OperatorRecord& record) {
    if (std::fread(record.bytes.data(), 1, kRecordSize, file) == kRecordSize) return ReadResult::kRecord;
    return std::ferror(file) ? ReadResult::kError : ReadResult::kEnd;
}

std::FILE* createFile(const char* name) {
    std::FILE* file = std::fopen(name, "wb");
    if (file != nullptr) std::setvbuf(file, nullptr, _IOFBF, kOutputBuffer);
    return file;
}

void deleteFile(const char* name) { unlink(name); }

bool writeBytes(std::FILE* file, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool flushBytes(std::FILE* file) { return std::fflush(file) == 0; }

void say(std::FILE* stream, std::string_view text) {
    writeBytes(stream, dosText(text));
    std::fflush(stream);
}
