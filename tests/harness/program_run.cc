/*
 * Runs a program in a scratch folder and compares its console output, its status and the files it
 * leaves with what a test expects. checkCase takes a fixture the whole way: copy in/, build
 * arguments and environment, fork, drain the pipes, wait, then compare with out/. startProgram and
 * waitProgram split the run, so a caller can act on the program in between. The argument and
 * environment strings are built before the fork, rewritten where an emulator runs the program, and
 * must outlive the pointer arrays made from them. Build-time macros give the folders, the emulator
 * command and the faked clock.
 */
#include "tests/harness/program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace harness {
namespace {

// The faked clock of the target, as the build found it: its libfaketime,
// or the tree's own.
const char* const kFakeTimeLib = OPERNAM_FAKE_CLOCK;

// Binary mode and the buffer copy keep every byte, CR and zero bytes included. A file that cannot
// be opened reads as empty, so a caller that must tell the two apart has to ask exists() as well.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

ScratchDir::ScratchDir() {
    // The blank in the name puts every test on a path that needs quoting.
    std::string tmpl = (fs::temp_directory_path() / "opernam test-XXXXXX").string();
    // mkdtemp creates the folder and writes its final name over the X's in place, which is why the
    // template is a writable string and is stored afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

// Works through the error_code overloads, because a file system exception leaving a destructor
// would end the whole test run. Removal is therefore a best effort that reports nothing.
ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // The iterator enters a folder on the increment after this body, so the permission is
        // added in time for the descent. Links are left out because changing permissions follows a
        // link and could alter a folder outside the scratch one.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // Removing an entry takes write permission on the folder that holds it, and the walk above
    // does not visit the top folder itself.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// Replaces a file of that name whole, and takes the length from the string, so zero bytes inside
// the data are written too.
void ScratchDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state and turns the write into a no-op, so this
    // check catches it as well.
    if (!out) throw std::runtime_error("cannot write " + file(name));
}

std::string ScratchDir::read(const std::string& name) const { return slurp(file(name)); }

// Looks at the name itself and not at what it points to, so a link whose target is gone still
// counts as existing.
bool ScratchDir::exists(const std::string& name) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(file(name), ec));
}

// Copies the type, permission bits and device number of an existing device into a new node in the
// scratch folder. Creating device nodes usually needs privileges, so false is an ordinary answer
// that the caller has to handle.
bool ScratchDir::makeDevice(const std::string& name, const std::string& device) const {
    struct stat info {};
    return stat(device.c_str(), &info) == 0 && mknod(file(name).c_str(), info.st_mode, info.st_rdev) == 0;
}

// Lists entries of every kind, folders, links and devices included. A directory is read in no
// particular order, so the names are sorted to make comparisons and failure messages repeatable.
std::vector<std::string> ScratchDir::names() const {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(path_)) result.push_back(entry.path().filename());
    std::sort(result.begin(), result.end());
    return result;
}

std::string programPath(const std::string& name) {
    return std::string(OPERNAM_BIN_DIR) + "/" + name + OPERNAM_PROGRAM_SUFFIX;
}

namespace {

// The words of the emulator command, none when the programs run natively.
std::vector<std::string> emulatorWords() {
    // The macro is split at white space with no regard to quotes, so a word of the emulator
    // command cannot hold a blank itself.
    std::vector<std::string> words;
    std::istringstream text(OPERNAM_EMULATOR);
    for (std::string word; text >> word;) words.push_back(word);
    return words;
}

}  // namespace

// Gives the command as text for a shell, where startProgram and runProgram take a path and build
// an argument list. Each word is quoted by itself: quoting the emulator command as a whole would
// make the shell look for one program of that long name.
std::string programCommand(const std::string& name) {
    std::string command;
    for (const std::string& word : emulatorWords()) command += shellQuoted(word) + " ";
    return command + shellQuoted(programPath(name));
}

std::string sourcePath(const std::string& relative) { return std::string(OPERNAM_SOURCE_DIR) + "/" + relative; }

// Tests the library file and not the clock: true means the file can be read by this process.
bool haveFakeTime() { return access(kFakeTimeLib, R_OK) == 0; }

// The macro is a string, and an empty one means the programs run natively.
bool underEmulator() { return *OPERNAM_EMULATOR != '\0'; }

bool underWine() { return OPERNAM_UNDER_WINE != 0; }

// Goes by the exit status of the shell's own lookup, with the output thrown away to keep the test
// log quiet.
bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// Tests state the console text with shell commands; under wine the same advice names Windows
// commands, so the expected text is translated here. Text without one of the listed lines comes
// back as it was.
std::string callordLines(const std::string& text) {
    if (!underWine()) return text;
    // Pairs of the shell wording and the Windows wording. Both must follow the program's messages
    // to the letter, since the search is for exact text.
    static const std::pair<const char*, const char*> kWindowsForms[] = {
        {"interrupted run, OPERNAM.DAT is whole: rm OPERNAM.NEW, then run again",
         "interrupted run, OPERNAM.DAT is whole: del OPERNAM.NEW, then run again"},
        {"interrupted run, OPERNAM.DAT is whole: rm OPERNAM.NEW OPERNAM.OLD, then run again",
         "interrupted run, OPERNAM.DAT is whole: del OPERNAM.NEW, then del OPERNAM.OLD, then run again"},
        {"interrupted run: mv OPERNAM.OLD OPERNAM.DAT; rm OPERNAM.NEW; then run again",
         "interrupted run: ren OPERNAM.OLD OPERNAM.DAT, then del OPERNAM.NEW, then run again"},
        {"OPERNAM.DAT and OPERNAM.OLD are the same file, halting program: rm OPERNAM.OLD, then run again",
         "OPERNAM.DAT and OPERNAM.OLD are the same file, halting program: del OPERNAM.OLD, then run again"},
        {"OPERNAM.DAT is a link to OPERNAM.OLD, halting program: mv OPERNAM.OLD OPERNAM.DAT, then run again",
         "OPERNAM.DAT is a link to OPERNAM.OLD, halting program: del OPERNAM.DAT, then ren OPERNAM.OLD OPERNAM.DAT, "
         "then run again"},
        {"OPERNAM.DAT and OPERNAM.OLD are links to the same file, halting program: rm OPERNAM.OLD, then run again",
         "OPERNAM.DAT and OPERNAM.OLD are links to the same file, halting program: del OPERNAM.OLD, then run again"},
        {"OPERNAM.DAT is empty and OPERNAM.OLD is not, halting program: cp OPERNAM.OLD OPERNAM.DAT, then run again",
         "OPERNAM.DAT is empty and OPERNAM.OLD is not, halting program: del OPERNAM.DAT, then copy OPERNAM.OLD "
         "OPERNAM.DAT, then run again"},
        {"OPERNAM.DAT holds no record to keep and OPERNAM.OLD does, halting program: cp OPERNAM.OLD OPERNAM.DAT, then "
         "run again",
         "OPERNAM.DAT holds no record to keep and OPERNAM.OLD does, halting program: del OPERNAM.DAT, then copy "
         "OPERNAM.OLD OPERNAM.DAT, then run again"},
        {"another program changed OPERNAM.DAT during the run and the swap back failed: its file is OPERNAM.NEW; mv "
         "OPERNAM.NEW OPERNAM.DAT, then run again",
         "another program changed OPERNAM.DAT during the run and the swap back failed: its file is OPERNAM.NEW; del "
         "OPERNAM.DAT, then ren OPERNAM.NEW OPERNAM.DAT, then run again"},
        {"the records are in OPERNAM.OLD: mv OPERNAM.OLD OPERNAM.DAT, then run again",
         "the records are in OPERNAM.OLD: ren OPERNAM.OLD OPERNAM.DAT, then run again"},
        {"delete of OPERNAM.NEW failed: it is a second name of OPERNAM.OLD; rm OPERNAM.NEW",
         "delete of OPERNAM.NEW failed: it is a second name of OPERNAM.OLD; del OPERNAM.NEW"},
    };
    std::string lines = text;
    for (const auto& [shForm, windowsForm] : kWindowsForms) {
        // The line end belongs to the search text, so a form matches only where its line ends. The
        // form ending in "rm OPERNAM.NEW, then run again" thus cannot match the longer advice that
        // goes on to name OPERNAM.OLD.
        const std::string from = std::string(shForm) + "\r\n";
        const std::string to = std::string(windowsForm) + "\r\n";
        // The search goes on behind the inserted text, so a replacement is not searched again and
        // the loop ends.
        for (std::size_t at = lines.find(from); at != std::string::npos; at = lines.find(from, at + to.size()))
            lines.replace(at, from.size(), to);
    }
    return lines;
}

// Carries out the advice of a console line in `dir`, as a user would type it, and tells whether
// the commands succeeded. "interrupted run: mv OPERNAM.OLD OPERNAM.DAT; rm OPERNAM.NEW; then run
// again" is cut down to "mv OPERNAM.OLD OPERNAM.DAT; rm OPERNAM.NEW".
bool typeCommands(const std::string& dir, const std::string& line) {
    std::string commands = line.substr(0, line.find_last_not_of("\r\n") + 1);
    // The commands begin after the last colon and blank, so the line has to hold one.
    commands = commands.substr(commands.rfind(": ") + 2);
    // The closing words are advice and not a command. They must go before the split below, which
    // would otherwise take "run again" for the last command.
    for (const char* end : {", then run again", "; then run again"}) {
        const std::size_t at = commands.find(end);
        if (at != std::string::npos) commands.erase(at);
    }
    // With set -e a failing command stops the shell at once; without it the status of the last
    // command would hide an earlier failure.
    if (!underWine()) return std::system(("set -e; cd " + shellQuoted(dir) + "; " + commands).c_str()) == 0;
    const std::vector<std::string> words = emulatorWords();
    std::size_t start = 0;
    // Runs the commands one by one: "del OPERNAM.NEW, then del OPERNAM.OLD" becomes two runs of
    // cmd. The last piece ends at the end of the text, and stepping over the separator from there
    // moves start past the size, which ends the loop.
    while (start <= commands.size()) {
        std::size_t end = commands.find(", then ", start);
        if (end == std::string::npos) end = commands.size();
        RunOptions options;
        // The first emulator word is the file to execute and the rest are its arguments, so cmd is
        // started by wine directly and not looked for among the tree's programs.
        options.args.assign(words.begin() + 1, words.end());
        options.args.insert(options.args.end(), {"cmd", "/c", commands.substr(start, end - start)});
        if (runProgram(words.front(), dir, options).status != 0) return false;
        start = end + std::string(", then ").size();
    }
    return true;
}

// Inside single quotes a shell takes every character as it stands except the quote, which has to
// close the string, appear escaped and open it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Returns what the command wrote to standard output. Its exit status is dropped, and a pipe that
// cannot be opened gives an empty text, so a caller cannot tell failure from silence.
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

// The value of the test's own variable `name`, split at colons and blanks
// as the loader splits LD_PRELOAD.
std::vector<std::string> inheritedList(const char* name) {
    std::vector<std::string> items;
    const char* value = std::getenv(name);
    std::string item;
    // An unset variable is read as an empty one. The closing zero byte goes through the same
    // branch as a separator, so the last item is stored before the loop ends, and separators in a
    // row add no empty items: "a.so: b.so" gives a.so and b.so.
    for (const char* c = value == nullptr ? "" : value;; ++c) {
        if (*c == ':' || *c == ' ' || *c == '\0') {
            if (!item.empty()) items.push_back(item);
            item.clear();
            if (*c == '\0') break;
        } else {
            item += *c;
        }
    }
    return items;
}

// Sets the entry "NAME=value" in `env`, in place of any entry of that name.
void put(std::vector<std::string>& env, const std::string& entry) {
    // The equals sign stays in the name, so setting LD_PRELOAD does not remove a variable whose
    // name merely begins that way.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(entry);
}

// The test's environment with the preloaded libraries, the fake time and
// the extra entries of `options`. A whole test run under faketime (as
// reproducible builds vary the clock) passes neither its clock nor its
// library on to the programs: a run on a date of its own keeps that date,
// and no program gets a library it was not asked to load (a program run
// with a standard stream closed left libfaketime's shared clock broken for
// the programs after it). Other libraries the test itself was started with
// stay, after those of `options`.
std::vector<std::string> environmentFor(const RunOptions& options) {
    const bool ownClock = !options.fakeTime.empty();
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // The bare prefix also drops the clock's further settings, such as
        // FAKETIME_DONT_FAKE_MONOTONIC. LD_PRELOAD is dropped whole and put together again below.
        if (!entry.starts_with("FAKETIME") && !entry.starts_with("LD_PRELOAD=")) envStrings.emplace_back(entry);
    }
    std::vector<std::string> preload = options.preload;
    if (ownClock) preload.push_back(kFakeTimeLib);
    for (const auto& library : inheritedList("LD_PRELOAD"))
        if (library.find("libfaketime") == std::string::npos) preload.push_back(library);
    if (!preload.empty()) {
        // The loader splits LD_PRELOAD at blanks too, but LD_LIBRARY_PATH
        // only at colons: a library in a folder with a blank in its path is
        // preloaded by its name from that folder.
        std::string libraries;
        std::string folders;
        for (const auto& library : preload) {
            std::string name = library;
            // "/tmp/opernam test-ab/x.so" becomes the name x.so in LD_PRELOAD and the folder
            // "/tmp/opernam test-ab" in LD_LIBRARY_PATH.
            if (library.find(' ') != std::string::npos) {
                const fs::path path(library);
                name = path.filename().string();
                if (!folders.empty()) folders += ':';
                folders += path.parent_path().string();
            }
            libraries += (libraries.empty() ? "" : ":") + name;
        }
        put(envStrings, "LD_PRELOAD=" + libraries);
        if (!folders.empty()) {
            // The inherited folders come last, so the loader finds the preloaded library in its
            // own folder first and still finds what the test's environment pointed to.
            const char* inherited = std::getenv("LD_LIBRARY_PATH");
            if (inherited != nullptr && *inherited != '\0') folders += std::string(":") + inherited;
            put(envStrings, "LD_LIBRARY_PATH=" + folders);
        }
    }
    if (ownClock) {
        // The leading @ makes the faked clock start at that time and run on; without it the time
        // would stand still. A plain append is enough, as inherited entries of these names were
        // dropped above.
        envStrings.push_back("FAKETIME=@" + options.fakeTime);
        envStrings.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
        // A sanitizer runtime must otherwise come first in the library list.
        std::string asan = "verify_asan_link_order=0";
        // Options the test was started with are kept, and this one is added after a colon.
        const char* inherited = std::getenv("ASAN_OPTIONS");
        if (inherited != nullptr && *inherited != '\0') asan = inherited + (":" + asan);
        put(envStrings, "ASAN_OPTIONS=" + asan);
    }
    // The caller's entries go in last, so they override anything set above, LD_PRELOAD and
    // FAKETIME included.
    for (const auto& e : options.env) put(envStrings, e);
    return envStrings;
}

// The program's name and then its arguments.
std::vector<std::string> argumentsFor(const std::string& program, const RunOptions& options) {
    std::vector<std::string> args{program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    return args;
}

// Builds the null-terminated array that execve takes. It points into the strings, so they must
// stay alive and unchanged until the exec: call this after throughEmulator, which may rewrite both
// lists.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Under an emulator, a program of the tree runs as EMULATOR... -E
// LD_PRELOAD=... PROGRAM ARGS: the loader's variables are for the emulated
// program, not for the emulator's own loader. Under wine they stay for wine
// itself, whose clock is the Windows program's. Returns the file to execute.
std::string throughEmulator(const std::string& program, std::vector<std::string>& args, std::vector<std::string>& env) {
    // Programs from outside the build folder, such as system tools, run directly even when the
    // tree's own need an emulator.
    if (!underEmulator() || program.rfind(std::string(OPERNAM_BIN_DIR) + "/", 0) != 0) return program;
    std::vector<std::string> command = emulatorWords();
    // Each loader variable moves from the environment into a -E option. erase returns the next
    // entry, so the iterator advances by hand only when nothing was removed.
    for (auto it = env.begin(); it != env.end() && !OPERNAM_UNDER_WINE;) {
        if (it->rfind("LD_PRELOAD=", 0) == 0 || it->rfind("LD_LIBRARY_PATH=", 0) == 0) {
            command.insert(command.end(), {"-E", *it});
            it = env.erase(it);
        } else {
            ++it;
        }
    }
    // The old argument list, program path first, follows the emulator's own words, and the first
    // of those becomes the file to execute.
    command.insert(command.end(), args.begin(), args.end());
    args = command;
    return args.front();
}

// In the child: enters `dir` and becomes the program.
[[noreturn]] void execIn(const std::string& dir, const std::string& program, std::vector<char*>& argv,
                         std::vector<char*>& envp) {
    // The child leaves through _exit, which skips the exit handlers and stream buffers copied from
    // the test process; a plain exit could print the test's buffered output twice. Status 126
    // means the folder could not be entered and 127 that the program could not be executed.
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
}

}  // namespace

// Starts the program without waiting and hands its process id to the caller, who has to collect
// it, for instance with waitProgram. Its console output is discarded; runProgram is the one that
// gathers it.
pid_t startProgram(const std::string& program, const std::string& dir, const RunOptions& options) {
    std::vector<std::string> envStrings = environmentFor(options), argStrings = argumentsFor(program, options);
    const std::string file = throughEmulator(program, argStrings, envStrings);
    std::vector<char*> envp = pointers(envStrings), argv = pointers(argStrings);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // A new session has no controlling terminal, and its process group bears the child's id,
        // so a signal sent to the test's own group does not reach the program.
        setsid();
        // Signals act as at a keeper's prompt, whatever the test runner ignores.
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(number, SIG_DFL);
        // A blocked signal stays blocked across execve, just as an ignored one stays ignored, so
        // the mask is emptied too.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // If the test itself runs with a standard stream closed, open may return 0, 1 or 2, and
        // closing that would take the stream away again.
        if (null > 2) close(null);
        execIn(dir, file, argv, envp);
    }
    return pid;
}

// Gives one number for every way to end: the exit status itself, or 128 plus the signal, so
// SIGKILL, number 9, gives 137. With untilStopped a stop is reported as kStopped; the program then
// still exists and has to be waited for again.
int waitProgram(pid_t pid, bool untilStopped) {
    int status = 0;
    // A signal that arrives in the test process interrupts the wait without any news of the child,
    // so the call is repeated.
    while (waitpid(pid, &status, untilStopped ? WUNTRACED : 0) < 0 && errno == EINTR) {}
    if (WIFSTOPPED(status)) return kStopped;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program to its end, feeds it stdinBytes, and returns both output streams and the
// status. There is no time limit: a program that hangs holds up the test as well.
RunResult runProgram(const std::string& program, const std::string& dir, const RunOptions& options) {
    int outPipe[2], errPipe[2], inPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(inPipe) != 0) throw std::runtime_error("pipe");

    std::vector<std::string> envStrings = environmentFor(options), argStrings = argumentsFor(program, options);
    const std::string file = throughEmulator(program, argStrings, envStrings);
    std::vector<char*> envp = pointers(envStrings), argv = pointers(argStrings);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        setsid();  // no controlling terminal: the console is standard error
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The child's copies go once they stand at 0, 1 and 2. Were it to keep the write end of
        // its own input pipe, it would never see end of file on standard input.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        execIn(dir, file, argv, envp);
    }
    // The parent gives up the child's ends. While it held a write end of an output pipe, reading
    // that pipe would never report the end.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);

    // Feed standard input, then collect both output streams.
    signal(SIGPIPE, SIG_IGN);
    std::size_t fed = 0;
    // Without input the pipe is closed at once, so the program reads end of file. The -1 marks the
    // pipe as done for the loop below.
    if (options.stdinBytes.empty()) {
        close(inPipe[1]);
        inPipe[1] = -1;
    }
    RunResult result;
    bool outOpen = true, errOpen = true;
    // Runs until both outputs have reached their end and the input is written or given up. A
    // process the program leaves behind with an output stream open keeps the loop going.
    while (outOpen || errOpen || inPipe[1] >= 0) {
        pollfd fds[3] = {
            {outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
        // poll passes over entries with a negative descriptor and sets their revents to 0, so
        // finished streams need no list of their own. The -1 waits without a limit.
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char buf[65536];
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up as well: bytes still in the pipe come first,
            // and then the read of 0 bytes marks the stream as closed.
            if (fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            else (i == 0 ? outOpen : errOpen) = false;
        }
        if (inPipe[1] >= 0 && fds[2].revents != 0) {
            ssize_t n = write(inPipe[1], options.stdinBytes.data() + fed, options.stdinBytes.size() - fed);
            if (n > 0) fed += static_cast<std::size_t>(n);
            // A failed write means the program no longer takes input, perhaps because it has
            // ended. The rest is dropped, which is no error here, since a program may stop reading
            // early.
            if (n <= 0 || fed == options.stdinBytes.size()) {
                close(inPipe[1]);
                inPipe[1] = -1;
            }
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    // Waiting comes after the pipes are drained, because a program blocked on a full pipe could
    // not end.
    result.status = waitProgram(pid);
    return result;
}

// Takes the regular files at the top of `from` and leaves its subfolders out. The folder `to` has
// to exist already, and files of the same name in it are replaced.
void copyFiles(const std::string& from, const std::string& to) {
    for (const auto& entry : fs::directory_iterator(from)) {
        if (!entry.is_regular_file()) continue;
        const fs::path copy = fs::path(to) / entry.path().filename();
        fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing);
        // A keeper's files are writable, whatever mode the source tree has.
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    }
}

// Maps file names to contents for the top of the folder. The type test follows links, so a link to
// a regular file appears with its target's bytes, while folders, devices and dangling links are
// left out.
std::map<std::string, std::string> readFiles(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files[entry.path().filename()] = slurp(entry.path());
    return files;
}

// Numbers count from 1, as in __LINE__. A line that holds `call` twice is listed once, and
// comments count as well, since this is a plain text search.
std::vector<int> sourceLines(const std::string& file, const std::string& call) {
    std::ifstream source(sourcePath(file));
    if (!source) ADD_FAILURE() << "cannot read " << sourcePath(file);
    std::vector<int> numbers;
    std::string line;
    for (int number = 1; std::getline(source, line); ++number)
        if (line.find(call) != std::string::npos) numbers.push_back(number);
    return numbers;
}

// `occurrence` counts from 1. If there are too few matches the test is marked as failed and goes
// on with 0, so one stale search text does not stop the other checks.
int sourceLine(const std::string& file, const std::string& call, int occurrence) {
    const std::vector<int> numbers = sourceLines(file, call);
    if (occurrence >= 1 && static_cast<std::size_t>(occurrence) <= numbers.size())
        return numbers[static_cast<std::size_t>(occurrence) - 1];
    ADD_FAILURE() << file << " has no line " << occurrence << " holding " << call;
    return 0;
}

// errorReport(5, 120) gives a line break, "Error 5  at pgm-ctr: 120" and a closing blank, with two
// blanks after the error number.
std::string errorReport(int error, int line) {
    return "\r\nError " + std::to_string(error) + "  at pgm-ctr: " + std::to_string(line) + " ";
}

// Finds the line number in the source at run time, so expected reports follow when the program's
// lines move.
std::string errorReportAt(int error, const std::string& file, const std::string& call, int occurrence) {
    return errorReport(error, sourceLine(file, call, occurrence));
}

std::vector<FixtureCase> fixtureCases(const std::string& program) {
    std::vector<FixtureCase> cases;
    const fs::path root = sourcePath("tests/" + program + "/cases");
    // With the error code, a program without a cases folder yields an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (fs::is_directory(entry.path() / "in") || fs::is_directory(entry.path() / "out"))
            cases.push_back({program, entry.path().filename()});
    // Sorting by name gives the cases the same order on every file system.
    std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return cases;
}

namespace {

// The console files of a case's out/, apart from the files the run leaves.
const std::set<std::string> kConsoleFiles = {"stdout", "stderr", "status"};

// `text` with each "{{line of CALL}}" replaced by the line of CALL in `file`.
std::string withSourceLines(std::string text, const std::string& file) {
    const std::string open = "{{line of ", close = "}}";
    // Each search starts at the front again; that ends, because a marker is replaced by digits. A
    // marker without its closing braces stops the loop and leaves the rest as it is.
    for (std::size_t at; (at = text.find(open)) != std::string::npos;) {
        const std::size_t end = text.find(close, at);
        if (end == std::string::npos) break;
        const std::string call = text.substr(at + open.size(), end - at - open.size());
        text.replace(at, end + close.size() - at, std::to_string(sourceLine(file, call)));
    }
    return text;
}

}  // namespace

// Runs one fixture and checks every name in the scratch folder. A case may lack in/ or out/, and
// missing console files stand for empty output and status 0.
void checkCase(const FixtureCase& fixture) {
    const fs::path c = sourcePath("tests/" + fixture.program + "/cases/" + fixture.name);
    auto filesOf = [](const fs::path& dir) {
        return fs::is_directory(dir) ? readFiles(dir.string()) : std::map<std::string, std::string>();
    };
    const auto inputs = filesOf(c / "in");
    auto expected = filesOf(c / "out");
    auto console = [&](const char* name) {
        auto it = expected.find(name);
        return it == expected.end() ? std::string() : it->second;
    };
    const std::string status = console("status");
    const std::string out = console("stdout");
    // Expected reports name a call in the program's main.cc and not a number, so fixtures survive
    // edits to that source.
    const std::string err = withSourceLines(console("stderr"), fixture.program + "/main.cc");
    // These three describe the console; left in the map, they would be reported below as missing
    // files.
    for (const auto& name : kConsoleFiles) expected.erase(name);

    RunOptions options;
    std::string date = fs::exists(c / "date") ? slurp(c / "date") : std::string();
    // The file's line end would otherwise become part of the FAKETIME value.
    date.erase(std::remove(date.begin(), date.end(), '\n'), date.end());
    if (!date.empty()) {
        SKIP_WITHOUT_FAKETIME();
        options.fakeTime = date;
    }
    ScratchDir dir;
    if (fs::is_directory(c / "in")) copyFiles((c / "in").string(), dir.path());
    RunResult r = runProgram(programPath(fixture.program), dir.path(), options);

    EXPECT_EQ(r.status, status.empty() ? 0 : std::atoi(status.c_str()));
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    const auto actual = readFiles(dir.path());
    // Walks all names and not just the regular files, so a folder or device the run left is
    // reported too. A file listed in out/ must match that copy; one found only in in/ must be
    // unchanged; any other is a failure.
    for (const std::string& name : dir.names()) {
        const auto it = actual.find(name);
        if (it == actual.end()) {
            ADD_FAILURE() << name << " is there and is not a regular file";
        } else if (expected.count(name)) {
            EXPECT_EQ(it->second, expected.at(name)) << "in " << name;
        } else if (inputs.count(name)) {
            EXPECT_EQ(it->second, inputs.at(name)) << name << " changed; out/ has no copy of it";
        } else {
            ADD_FAILURE() << name << " should not exist";
        }
    }
    for (const auto& [name, bytes] : expected)
        if (!dir.exists(name)) ADD_FAILURE() << name << " is missing";
    // An input that out/ also lists was already reported by the loop above, so it is passed over
    // here.
    for (const auto& [name, bytes] : inputs)
        if (!dir.exists(name) && !expected.count(name)) ADD_FAILURE() << name << " was removed";
}

}  // namespace harness
