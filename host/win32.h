// What the Windows files of the host share: the system's header, its error
// codes as the callers' errno values, and names in the system's UTF-16.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace host {

/// The errno value the callers test for a GetLastError code: ENOENT for a
/// missing file or folder, EACCES for a denied or shared one, ENOSPC for a
/// full disk, kQuotaFull for a full quota, EIO for any failure without a
/// rule of its own.
int errorFromSystem(unsigned long error);

/// A name in UTF-8 (programArguments') in UTF-16; empty when it is no
/// UTF-8 text.
std::wstring wideName(const char* name);

}  // namespace host
