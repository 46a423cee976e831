// --help and --version, in the form the platform's own tools use.
#include "common/info_option.h"

#include "host/host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Builds each answer as one string and writes it in one step, so a failed write is reported in one
// place. answerInfoOption picks usageText or versionText, hands the result to written and turns
// the outcome into the exit status. In the usage text only the description and the manualHint
// sentence go through wrapped; the synopsis and option lines keep their own breaks. errno carries
// the cause of a failure from written back to its caller.
constexpr std::size_t kTextWidth = 76;

constexpr const char* kLicence =
    "License MIT: <https://spdx.org/licenses/MIT.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Writes the text to standard output and makes sure it left the program.
bool written(const std::string& text) {
    host::binaryStandardStreams();
    errno = 0;
    bool ok = std::fputs(text.c_str(), stdout) >= 0;
    // The flush stands before the && so that it runs even when fputs failed; text still in the
    // buffer may meet a full disk only here.
    ok = std::fflush(stdout) == 0 && ok;
    return ok && !std::ferror(stdout);
}

}  // namespace

std::string manualHint(const std::string& name) {
#ifdef _WIN32
    // The zip of the Windows programs holds the pages as text files.
    return "The manual page tells more: man\\" + name + ".txt, beside README.txt";
#else
    return "The manual page tells more: man " + name;
#endif
}

std::string wrapped(const std::string& text, std::size_t width) {
    std::string out;
    std::size_t lineStart = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(pos, end - pos);
        // The 1 is the blank before the word. With width 10, "aaaa bbbbb cc" keeps "aaaa bbbbb"
        // together (4 + 1 + 5 = 10), then breaks before "cc" (13). The first test keeps an
        // overlong word from leaving an empty line above it.
        if (out.size() > lineStart && out.size() - lineStart + 1 + word.size() > width) {
            out += '\n';
            lineStart = out.size();
        } else if (out.size() > lineStart) {
            out += ' ';
        }
        out += word;
        pos = end + 1;
    }
    return out + '\n';
}

std::string usageText(const ProgramInfo& info) {
    const std::string name = info.name;
    std::string synopsis = "Usage: " + name;
    if (*info.operands != '\0') synopsis += std::string(" ") + info.operands;
    return synopsis + "\n  or:  " + name + " --help | --version\n" + wrapped(info.description, kTextWidth) +
           "\n"
           "      --help     show this text and exit\n"
           "      --version  show the version and licence and exit\n"
           "\n" +
           wrapped(manualHint(name), kTextWidth);
}

std::string versionText(const ProgramInfo& info) {
    return std::string(info.name) + " (opernam) " + OPERNAM_VERSION + "\nCopyright (C) " + OPERNAM_COPYRIGHT_YEAR +
           " the opernam developers\n" + kLicence;
}

void answerInfoOption(int argc, char** argv, const ProgramInfo& info) {
    if (argc != 2) return;
    std::string text;
    if (std::strcmp(argv[1], "--help") == 0) text = usageText(info);
    else if (std::strcmp(argv[1], "--version") == 0) text = versionText(info);
    else return;
    if (written(text)) std::exit(0);
    // Saved before fprintf can change it; 0 means no cause is known, and the message then stops
    // after "write error".
    const int error = errno;
    std::fprintf(stderr, "%s: write error%s%s\n", info.name, error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
    std::exit(1);
}
