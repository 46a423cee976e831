// callord's opening lines, which the run, fault, terminal and memory tests
// expect of every run, a test of a text's start, and the POSIX ACLs the
// file tests give and read.
#pragma once

#include <sys/xattr.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace faults {

/// The two lines every run of callord opens with, as its console shows them.
inline const std::string kCallordOpening =
    "CALLORD sorts OPERNAM.DAT by date and removes many bad calls.\r\n"
    "CALLORD leaves an untouched copy of OPERNAM.DAT as OPERNAM.OLD\r\n";

/// True when `text` begins with `prefix`.
inline bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

/// A POSIX ACL as the system stores it: a version, then entries of tag,
/// permissions and id.
inline std::string aclBytes(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
    std::string bytes;
    auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    put(2, 4);
    for (const auto& [tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return bytes;
}

/// The access ACL of the file at `path`; empty when it has none.
inline std::string aclOf(const std::string& path) {
    char buf[1024];
    const ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", buf, sizeof buf);
    return n < 0 ? "" : std::string(buf, static_cast<std::size_t>(n));
}

/// A folder's default ACL that opens every new file to one more account,
/// `uid`, for reading and writing.
inline std::string defaultAclFor(std::uint32_t uid) {
    constexpr std::uint32_t kNoId = 0xFFFFFFFF;
    return aclBytes({{0x01, 7, kNoId}, {0x02, 6, uid}, {0x04, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}});
}

}  // namespace faults
