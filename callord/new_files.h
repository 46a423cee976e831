// The files callord creates, OP.BAD and the new record file, and the
// protection each takes from the input: mode, owners and access ACL.
#pragma once

#include "callord/buffered_output.h"
#include "callord/record_input.h"

/// Opens a file for writing and empties it; false when it cannot, when the
/// name is a symbolic link, or when the file has a second name (a hard
/// link: `input` itself under another name, perhaps OPERNAM.OLD, or another
/// file), which is then left untouched. Never waits on a FIFO without a
/// reader. A missing file is created with no permission that `input` lacks
/// but the owner's write (less the umask, or as the folder's default ACL
/// gives them), without an ACL, and given the input's group and, where the
/// run may (as root), its owner; an existing one keeps its own.
bool openListFile(BufferedOutput& out, const char* name, const RecordInput& input);

/// Creates a file that must not exist yet and gives it the protection of
/// `input` before any byte is written: its mode bits, group, owner (where
/// the run may) and access ACL, or no ACL where the input has none (not
/// the one of the folder's default ACL). A file system that cannot hold
/// them (FAT) keeps what it has. False, with nothing left under the name,
/// when the file cannot be created or protected (the input's ACL unread
/// too), or something already has the name.
bool createNewFile(BufferedOutput& out, const char* name, const RecordInput& input);
