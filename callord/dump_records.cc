// opdump: shows operator record files as one readable line per record.
// Usage: opdump FILE...  Each line holds the record's number, its first two
// bytes in hex, the call sign, the 11 bytes of the date field and the text
// of the operator details, runs of NUL bytes shown as "|". Bytes outside
// printable ASCII are shown as \xNN.
#include "callord/callord.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr std::size_t kDateLength = 11;
constexpr std::size_t kDetailsOffset = kDateOffset + kDateLength;

std::string shown(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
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
    std::size_t count = bytes.size() / kRecordSize;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: opdump FILE...\n", stderr);
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "opdump: cannot read %s\n", argv[i]);
            status = 1;
            continue;
        }
        if (argc > 2) std::printf("%s:\n", argv[i]);
        dump(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return status;
}
