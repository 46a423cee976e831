// Memory on Windows.
#include "host/host.h"
#include "host/win32.h"

namespace host {

void* allocateZeroedPages(std::size_t bytes) {
    // Committed pages come zero-filled.
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

}  // namespace host
