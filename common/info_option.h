// --help and --version: the one place where the programs look at their
// command line. Any other argument is ignored, as it always was.
#pragma once

#include <cstdio>
#include <cstring>

/// When the only argument is "--help" or "--version", writes `usage` or
/// `version` to standard output and gives true: the caller then ends with
/// exit status 0 before touching any file. Gives false for every other
/// command line, which the program then ignores.
inline bool handleInfoOption(int argc, char** argv, const char* usage, const char* version) {
    if (argc != 2) return false;
    const char* text = nullptr;
    if (std::strcmp(argv[1], "--help") == 0) text = usage;
    else if (std::strcmp(argv[1], "--version") == 0) text = version;
    if (text == nullptr) return false;
    std::fputs(text, stdout);
    std::fflush(stdout);
    return true;
}
