// Line files under small file numbers: input read in 128-byte blocks by the
// line rules, output handed to the system at once, one write per call.
#include "linefile/line_file.h"

#include "host/host.h"
#include "linefile/internal.h"
#include "linefile/line_reader.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <vector>

namespace {

constexpr int kLargest16Bit = std::numeric_limits<std::int16_t>::max();  // file numbers and record lengths

// A new output file's permission bits before the umask, and the one bit it
// may have that its input lacks: the owner's right to write it.
constexpr unsigned kNewFileMode = 0666;
constexpr unsigned kOwnerWrite = 0200;

struct LineFile {
    int number = 0;
    bool input = false;
    int fd = -1;
    host::FileId id;
    std::optional<LineReader> reader;  ///< input only
};

/// The open files, first opened first.
std::vector<LineFile> openFiles;

/// The call being served: a read failure inside the reader is reported there.
Where currentCall;

/// True once an output was created: the folder's entries are synced too.
bool madeNewName = false;

LineFile* findFile(int fileNumber) {
    for (LineFile& file : openFiles)
        if (file.number == fileNumber) return &file;
    return nullptr;
}

void checkOpenable(int fileNumber, const std::string& name, Where where) {
    if (fileNumber < 1 || fileNumber > kLargest16Bit) raiseRunError(kFileNotOpen, where);
    if (findFile(fileNumber) != nullptr) raiseRunError(kFileAlreadyOpen, where);
    if (name.empty()) raiseRunError(kEmptyFileName, where);
}

/// True when the regular file is one already open, under its own or another
/// name. Devices are shared freely: two outputs may both be /dev/null.
bool alreadyOpen(const host::FileId& id) {
    if (!id.regular) return false;
    for (const LineFile& file : openFiles)
        if (host::sameFile(file.id, id)) return true;
    return false;
}

/// True when `name` is a FIFO or a socket, not following a link.
bool isPipe(const std::string& name) {
    host::FileId id;
    return host::lookAt(name.c_str(), false, id) == 0 && !id.regular && !id.deviceFile && !id.symbolicLink;
}

/// The permission bits a new output file is created with: none that an open
/// input lacks, the owner's write bit aside.
unsigned newFileMode() {
    unsigned mode = kNewFileMode;
    for (const LineFile& file : openFiles)
        if (file.input) mode &= file.id.mode | kOwnerWrite;
    return mode;
}

LineFile& inputFile(int fileNumber, Where where) {
    LineFile* file = findFile(fileNumber);
    if (file == nullptr) raiseRunError(kFileNotOpen, where);
    if (!file->input) raiseRunError(kBadFileMode, where);
    currentCall = where;
    return *file;
}

LineFile& outputFile(int fileNumber, Where where) {
    LineFile* file = findFile(fileNumber);
    if (file == nullptr) raiseRunError(kFileNotOpen, where);
    if (file->input) raiseRunError(kBadFileMode, where);
    return *file;
}

void writeBytes(const LineFile& file, std::string_view bytes, Where where) {
    if (bytes.empty()) return;
    std::size_t written = 0;
    int error = host::writeAll(file.fd, bytes.data(), bytes.size(), written);
    if (error != 0) raiseRunError(runErrorForSystem(error), where);
    if (written < bytes.size()) raiseRunError(kDiskFull, where);
}

}  // namespace

void openForInput(int fileNumber, const std::string& name, int /*recordLength*/, Where where) {
    checkOpenable(fileNumber, name, where);
    int fd = -1;
    if (int error = host::openRegularForRead(name.c_str(), fd); error != 0) raiseRunError(runErrorForSystem(error), where);
    host::FileId id;
    std::uint64_t size = 0;
    int error = host::identify(fd, id);
    if (error == 0) error = host::measureFile(fd, size);
    if (error != 0) {
        host::closeFile(fd);
        raiseRunError(runErrorForSystem(error), where);
    }
    currentCall = where;
    try {
        // The reader reads the first block at once; a failing read is
        // reported from inside, so register the file first to have it closed.
        openFiles.push_back(LineFile{fileNumber, true, fd, id, std::nullopt});
        openFiles.back().reader.emplace(
            [fd](char* block, std::size_t capacity) {
                std::size_t got = 0;
                if (int error = host::readSome(fd, block, capacity, got); error != 0)
                    raiseRunError(runErrorForSystem(error), currentCall);
                return got;
            },
            size);
    } catch (const std::bad_alloc&) {
        raiseRunError(kNoTextRoom, where);
    }
}

void openForOutput(int fileNumber, const std::string& name, int /*recordLength*/, Where where) {
    checkOpenable(fileNumber, name, where);
    // Never through a symbolic link (ELOOP), and never waiting for a FIFO's
    // reader (ENXIO while it has none).
    int fd = -1;
    int error = host::openToWrite(name.c_str(), host::Create::kOnlyNew, newFileMode(), true, fd);
    const bool created = error == 0;
    if (error == EEXIST) error = host::openToWrite(name.c_str(), host::Create::kNever, 0, true, fd);
    if (error == ENXIO && isPipe(name)) error = EACCES;
    if (error != 0) raiseRunError(runErrorForSystem(error), where);
    // Refused as a file the system will not let be created, and left
    // untouched: a file already open (the input under another name), a file
    // with a second name (a hard link), which may be another's, and a FIFO,
    // whose reader may stop at any time.
    host::FileId id;
    error = host::identify(fd, id);
    const bool refused =
        error == 0 && (alreadyOpen(id) || (id.regular && id.links > 1) || (!id.regular && !id.deviceFile));
    // A new file carries no ACL: one from the folder's default would open it
    // to accounts the input is closed to.
    if (error == 0 && !refused && created) error = host::removeAccessAcl(fd);
    if (error == 0 && !refused) error = host::emptyFile(fd);
    // A device goes on not waiting: a write it would hold fails instead.
    if (error == 0 && !refused && id.regular) error = host::allowWaiting(fd);
    if (error != 0 || refused) {
        host::closeFile(fd);
        raiseRunError(refused ? std::uint16_t{kAccessDenied} : runErrorForSystem(error), where);
    }
    madeNewName = madeNewName || created;
    try {
        openFiles.push_back(LineFile{fileNumber, false, fd, id, std::nullopt});
    } catch (const std::bad_alloc&) {
        host::closeFile(fd);
        raiseRunError(kNoTextRoom, where);
    }
}

void readLine(int fileNumber, std::string& line, Where where) {
    LineFile& file = inputFile(fileNumber, where);
    bool read = false;
    try {
        read = file.reader->readLine(line);
    } catch (const std::bad_alloc&) {
        raiseRunError(kNoTextRoom, where);
    }
    if (!read) raiseRunError(kInputPastEnd, where);
}

std::string readLine(int fileNumber, Where where) {
    std::string line;
    readLine(fileNumber, line, where);
    return line;
}

bool atEnd(int fileNumber, Where where) { return inputFile(fileNumber, where).reader->atEnd(); }

void writeText(int fileNumber, std::string_view text, Where where) {
    writeBytes(outputFile(fileNumber, where), text, where);
}

void endLine(int fileNumber, Where where) { writeBytes(outputFile(fileNumber, where), kLineEnd, where); }

void syncOutputs(Where where) {
    for (const LineFile& file : openFiles) {
        if (file.input) continue;
        if (int error = host::syncFile(file.fd); error != 0) raiseRunError(runErrorForSystem(error), where);
    }
    if (!madeNewName) return;
    // The new names reach the disk too. A folder that cannot be opened (no
    // read permission) leaves them to the system.
    int directory = -1;
    if (host::openDirectory(".", directory) != 0) return;
    const int error = host::syncFile(directory);
    host::closeFile(directory);
    if (error != 0) raiseRunError(runErrorForSystem(error), where);
}

void closeAll() {
    for (LineFile& file : openFiles) {
        host::closeFile(file.fd);
    }
    openFiles.clear();
}
