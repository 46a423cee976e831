// opdump: shows operator record files as one readable line per record.
// Each line holds the record's number, its first two bytes in hex, the call
// sign, the 11 bytes of the date field and the operator details, each run
// of NUL bytes between them shown as "|". Bytes outside printable ASCII,
// and the "\" and "|" that the line itself uses, are shown as \xNN.
#include "callord/record.h"
#include "common/info_option.h"
#include "host/host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kDateLength = 11;
constexpr std::size_t kDetailsOffset = kDateOffset + kDateLength;

// Exit codes: every file shown, a file unreadable or the output refused,
// and no file named.
constexpr int kShownStatus = 0;
constexpr int kFailedStatus = 1;
constexpr int kUsageStatus = 2;

ProgramInfo programInfo() {
    return {"opdump", "FILE...",
            "Shows operator record files such as OPERNAM.DAT and OPERNAM.OLD as one line per " +
                std::to_string(kRecordSize) +
                "-byte record: its number, its first two bytes in hex, the call sign, the date "
                "field and the operator details, each run of NUL bytes shown as |, and every "
                "byte outside printable ASCII, \\ and | as \\xNN. Bytes after the last whole "
                "record are counted. With more than one FILE, each file's lines follow its "
                "name."};
}

std::string shown(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '|') {
            out.push_back(ch);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    return out;
}

std::string details(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t end = std::min(bytes.find('\0', i), bytes.size());
        if (end > i) {
            if (!out.empty()) out += '|';
            out += shown(bytes.substr(i, end - i));
        }
        i = end + 1;
    }
    return out;
}

void dump(const std::string& bytes) {
    const std::size_t count = bytes.size() / kRecordSize;
    for (std::size_t n = 0; n < count; ++n) {
        OperatorRecord record;
        std::string_view raw(bytes.data() + n * kRecordSize, kRecordSize);
        std::copy(raw.begin(), raw.end(), record.bytes.begin());
        std::printf("%4zu  %02X%02X  %-14s  %-11s  %s\n", n + 1, record.bytes[0], record.bytes[1],
                    shown(callSign(record)).c_str(), shown(raw.substr(kDateOffset, kDateLength)).c_str(),
                    details(raw.substr(kDetailsOffset)).c_str());
    }
    if (bytes.size() % kRecordSize != 0)
        std::printf("      (%zu bytes after the last whole record)\n", bytes.size() % kRecordSize);
}

// The whole file; 0, or the system's error code.
int readWhole(const char* name, std::string& bytes) {
    int fd = -1;
    if (const int error = host::openForReading(name, fd); error != 0) return error;
    char block[65536];
    std::size_t got = 0;
    int error;
    while ((error = host::readSome(fd, block, sizeof block, got)) == 0 && got > 0) bytes.append(block, got);
    host::closeFile(fd);
    return error;
}

// A usage error on standard error, as the platform's tools word it.
int usageError(const std::string& problem) {
    std::fprintf(stderr, "opdump: %s\nTry 'opdump --help' for more information.\n", problem.c_str());
    return kUsageStatus;
}

// Why a file could not be read, in the words of the platform's tools.
std::string readFailure(int error) {
    if (error == host::kDeviceName) return "a device name, not a file";
    return std::strerror(error);
}

}  // namespace

int main(int argc, char** argv) {
    answerInfoOption(argc, argv, programInfo());
    // The lines end in LF alone on every system.
    host::binaryStandardStreams();
    // Every argument is a file but for the options before "--": "-" alone
    // is a file name, anything else that starts with "-" an option, and
    // --help and --version stand alone.
    std::vector<std::string> files;
    bool options = true;
    for (const std::string& arg : host::programArguments(argc, argv)) {
        if (options && arg == "--") {
            options = false;
        } else if (!options || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--help" || arg == "--version") {
            return usageError("option '" + arg + "' takes no file");
        } else if (arg[1] == '-') {
            return usageError("unrecognized option '" + arg + "'");
        } else {
            return usageError(std::string("invalid option -- '") + arg[1] + "'");
        }
    }
    if (files.empty()) return usageError("no file named");
    int status = kShownStatus;
    for (const std::string& name : files) {
        std::string bytes;
        if (const int error = readWhole(name.c_str(), bytes); error != 0) {
            std::fprintf(stderr, "opdump: cannot read %s: %s\n", host::shownName(2, name).c_str(),
                         readFailure(error).c_str());
            status = kFailedStatus;
            continue;
        }
        if (files.size() > 1) std::printf("%s:\n", host::shownName(1, name).c_str());
        dump(bytes);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "opdump: write error: %s\n", std::strerror(errno));
        return kFailedStatus;
    }
    return status;
}
