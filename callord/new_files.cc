// The files callord creates and the protection they take from the input.
#include "callord/new_files.h"

#include "host/host.h"

#include <cerrno>

namespace {

// Permission bits: the group's, the others', the owner's write.
constexpr unsigned kGroupBits = 070;
constexpr unsigned kOtherBits = 07;
constexpr unsigned kOwnerWrite = 0200;

// A file system that cannot hold modes, owners or ACLs (FAT), or an owner
// the run may not give: the file keeps what it has.
bool cannotHold(int error) {
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL;
}

// The permissions a file made from `input` is created with: none that the
// input lacks, but the owner's write, so that it can be written.
unsigned creationMode(const RecordInput& input, unsigned allowed) {
    const unsigned mode = input.opened.mode;
    return (((mode & ~kGroupBits) | host::keptGroupBits(mode)) & allowed) | kOwnerWrite;
}

// Gives `fd` the input's owner (where the run may) and group. A group the
// run cannot give (it is no member) leaves the file's own group no more
// than others have: `mode` is cut to that. False on any other failure.
bool takeOwners(int fd, const RecordInput& input, unsigned& mode) {
    const host::FileId& like = input.opened;
    int error = host::giveOwners(fd, like.owner, like.group);
    if (error == 0) return true;
    if (!cannotHold(error)) return false;
    error = host::giveOwners(fd, host::kKeepOwner, like.group);
    if (error == 0) return true;
    if (!cannotHold(error)) return false;
    if (error == EPERM) mode = (mode & ~kGroupBits) | (mode & kGroupBits & ((mode & kOtherBits) << 3));
    return true;
}

bool takeMode(int fd, unsigned mode) {
    const int error = host::giveMode(fd, mode);
    return error == 0 || cannotHold(error);
}

// Copies the input's access ACL whole when `copy`; otherwise, or when the
// input has none, the new file keeps none: one it took from the folder's
// default ACL goes. A file system without ACLs has nothing to change.
bool takeAcl(int fd, const RecordInput& input, bool copy) {
    if (copy && input.aclUnread) return false;
    const int error = copy && host::accessAclKept() ? host::giveKeptAccessAcl(fd) : host::removeAccessAcl(fd);
    return error == 0 || cannotHold(error);
}

}  // namespace

bool openListFile(BufferedOutput& out, const char* name, const RecordInput& input) {
    // Not emptied at the open: it may be the input under another name. A
    // symbolic link is never opened.
    using host::Create;
    int error = host::openToWrite(name, Create::kOnlyNew, creationMode(input, 0666), true, out.fd);
    const bool created = error == 0;
    if (error == EEXIST) error = host::openToWrite(name, Create::kNever, 0, true, out.fd);
    if (error != 0) return false;
    host::FileId info;
    const bool checked = host::identify(out.fd, info) == 0;
    // A file with a second name may be another's file the list would overwrite.
    const bool shared = checked && (host::sameFile(info, input.opened) || (info.regular && info.links > 1));
    unsigned mode = info.mode;
    // A new list carries no ACL: one from the folder's default would open it
    // to accounts the input is closed to.
    const bool owned = !created || (takeOwners(out.fd, input, mode) && takeAcl(out.fd, input, false) &&
                                    (mode == info.mode || takeMode(out.fd, mode)));
    // Only then emptied; a device (/dev/full) takes writes as it is.
    const bool emptied = checked && !shared && owned && (!info.regular || host::emptyFile(out.fd) == 0);
    if (emptied && host::allowWaiting(out.fd) == 0) return true;
    closeDescriptor(out.fd);
    return false;
}

bool createNewFile(BufferedOutput& out, const char* name, const RecordInput& input) {
    if (host::openToWrite(name, host::Create::kOnlyNewForAcl, creationMode(input, 0777), false, out.fd) != 0)
        return false;
    // The owner first: a change of owner clears the set-ID bits. The mode
    // last, over the ACL, since the ACL's mask sets the group's bits. A mode
    // cut for a group the run cannot give takes no ACL.
    const unsigned inputMode = input.opened.mode;
    unsigned mode = inputMode;
    if (takeOwners(out.fd, input, mode) && takeAcl(out.fd, input, mode == inputMode) && takeMode(out.fd, mode))
        return true;
    closeDescriptor(out.fd);
    host::deleteFile(name);
    return false;
}
