// The command line on Windows: read in UTF-16, so that a name outside the
// ANSI code page reaches the program whole, with its wildcards expanded by
// the C run-time library as in every Windows console program; handed up in
// UTF-8, the text the file calls take (wideName).
#include "host/host.h"
#include "host/win32.h"

namespace host {

namespace {

// The C run-time library's parsing of the command line (msvcrt).
struct StartupInfo {
    int newMode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards, StartupInfo* info);

std::string utf8(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.pop_back();  // the NUL
    return text;
}

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    StartupInfo info{0};
    if (__wgetmainargs(&count, &wide, &environment, 1, &info) < 0 || wide == nullptr)
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(utf8(wide[i]));
    return arguments;
}

std::string shownName(int fd, const std::string& name) {
    // A console shows its own code page: each character it lacks is a "?",
    // never a look-alike that names another file.
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (!GetConsoleMode(handle, &mode)) return name;
    const std::wstring wide = wideName(name.c_str());
    const UINT page = GetConsoleOutputCP();
    const DWORD flags = page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* unknown = page == CP_UTF8 ? nullptr : "?";
    const int length = WideCharToMultiByte(page, flags, wide.c_str(), -1, nullptr, 0, unknown, nullptr);
    if (length <= 0) return name;
    std::string shown(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(page, flags, wide.c_str(), -1, shown.data(), length, unknown, nullptr);
    shown.pop_back();
    return shown;
}

}  // namespace host
