#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace harness {
namespace {

const char* const kFakeTimeLib = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

ScratchDir::ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "opernam-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file(name));
}

std::string ScratchDir::read(const std::string& name) const { return slurp(file(name)); }

bool ScratchDir::exists(const std::string& name) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(file(name), ec));
}

std::vector<std::string> ScratchDir::names() const {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(path_)) result.push_back(entry.path().filename());
    std::sort(result.begin(), result.end());
    return result;
}

std::string programPath(const std::string& name) { return std::string(OPERNAM_BIN_DIR) + "/" + name; }

std::string sourcePath(const std::string& relative) {
    return std::string(OPERNAM_SOURCE_DIR) + "/" + relative;
}

bool haveFakeTime() { return access(kFakeTimeLib, R_OK) == 0; }

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
        pclose(pipe);
    }
    return out;
}

namespace {

// The test's environment with the preloaded libraries, the fake time and
// the extra entries of `options`.
std::vector<std::string> environmentFor(const RunOptions& options) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    std::vector<std::string> preload = options.preload;
    if (!options.fakeTime.empty()) preload.push_back(kFakeTimeLib);
    if (!preload.empty()) {
        // The loader splits LD_PRELOAD at blanks too, but LD_LIBRARY_PATH
        // only at colons: a library in a folder with a blank in its path is
        // preloaded by its name from that folder.
        std::string libraries;
        std::string folders;
        for (const auto& library : preload) {
            std::string name = library;
            if (library.find(' ') != std::string::npos) {
                const fs::path path(library);
                name = path.filename().string();
                if (!folders.empty()) folders += ':';
                folders += path.parent_path().string();
            }
            libraries += (libraries.empty() ? "" : ":") + name;
        }
        envStrings.push_back("LD_PRELOAD=" + libraries);
        if (!folders.empty()) {
            const char* inherited = std::getenv("LD_LIBRARY_PATH");
            if (inherited != nullptr && *inherited != '\0') folders += std::string(":") + inherited;
            envStrings.push_back("LD_LIBRARY_PATH=" + folders);
        }
    }
    if (!options.fakeTime.empty()) {
        envStrings.push_back("FAKETIME=@" + options.fakeTime);
        envStrings.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
        // A sanitizer runtime must otherwise come first in the library list.
        envStrings.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    for (const auto& e : options.env) envStrings.push_back(e);
    return envStrings;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

pid_t startProgram(const std::string& program, const std::string& dir, const RunOptions& options) {
    std::vector<std::string> envStrings = environmentFor(options);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
    std::vector<char*> envp = pointers(envStrings), argv = pointers(argStrings);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        setsid();
        // Signals act as at a keeper's prompt, whatever the test runner ignores.
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2) close(null);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

int waitProgram(pid_t pid, bool untilStopped) {
    int status = 0;
    while (waitpid(pid, &status, untilStopped ? WUNTRACED : 0) < 0 && errno == EINTR) {}
    if (WIFSTOPPED(status)) return kStopped;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult runProgram(const std::string& program, const std::string& dir, const RunOptions& options) {
    int outPipe[2], errPipe[2], inPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(inPipe) != 0) throw std::runtime_error("pipe");

    std::vector<std::string> envStrings = environmentFor(options);
    std::vector<char*> envp = pointers(envStrings);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv = pointers(argStrings);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        setsid();  // no controlling terminal: the console is standard error
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);

    // Feed standard input, then collect both output streams.
    signal(SIGPIPE, SIG_IGN);
    std::size_t fed = 0;
    if (options.stdinBytes.empty()) { close(inPipe[1]); inPipe[1] = -1; }
    RunResult result;
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen || inPipe[1] >= 0) {
        pollfd fds[3] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                         {errOpen ? errPipe[0] : -1, POLLIN, 0},
                         {inPipe[1], POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char buf[65536];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            else (i == 0 ? outOpen : errOpen) = false;
        }
        if (inPipe[1] >= 0 && fds[2].revents != 0) {
            ssize_t n = write(inPipe[1], options.stdinBytes.data() + fed, options.stdinBytes.size() - fed);
            if (n > 0) fed += static_cast<std::size_t>(n);
            if (n <= 0 || fed == options.stdinBytes.size()) { close(inPipe[1]); inPipe[1] = -1; }
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

void copyFiles(const std::string& from, const std::string& to) {
    for (const auto& entry : fs::directory_iterator(from)) {
        if (!entry.is_regular_file()) continue;
        const fs::path copy = fs::path(to) / entry.path().filename();
        fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing);
        // A keeper's files are writable, whatever mode the source tree has.
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    }
}

std::map<std::string, std::string> readFiles(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files[entry.path().filename()] = slurp(entry.path());
    return files;
}

std::vector<std::string> listCases(const std::string& root) {
    std::vector<std::string> cases;
    if (!fs::is_directory(root)) return cases;
    for (const auto& entry : fs::directory_iterator(root))
        if (fs::is_directory(entry.path() / "in")) cases.push_back(entry.path().filename());
    std::sort(cases.begin(), cases.end());
    return cases;
}

void checkCase(const std::string& program, const std::string& caseDir) {
    const fs::path c(caseDir);
    auto optional = [&](const char* name) {
        return fs::exists(c / name) ? slurp(c / name) : std::string();
    };
    RunOptions options;
    std::string date = optional("date");
    date.erase(std::remove(date.begin(), date.end(), '\n'), date.end());
    if (!date.empty()) {
        SKIP_WITHOUT_FAKETIME();
        options.fakeTime = date;
    }
    ScratchDir dir;
    copyFiles((c / "in").string(), dir.path());
    RunResult r = runProgram(programPath(program), dir.path(), options);

    std::string status = optional("status");
    EXPECT_EQ(r.status, status.empty() ? 0 : std::atoi(status.c_str()));
    EXPECT_EQ(r.out, optional("stdout"));
    EXPECT_EQ(r.err, optional("stderr"));
    auto expected = fs::is_directory(c / "out") ? readFiles((c / "out").string())
                                                : std::map<std::string, std::string>();
    auto actual = readFiles(dir.path());
    for (const auto& [name, bytes] : expected) {
        auto it = actual.find(name);
        if (it == actual.end()) ADD_FAILURE() << name << " is missing";
        else EXPECT_EQ(it->second, bytes) << "in " << name;
    }
    for (const auto& [name, bytes] : actual)
        if (!expected.count(name)) ADD_FAILURE() << name << " should not exist";
}

}  // namespace harness
