// Memory on a POSIX system.
#include "host/host.h"

#include <sys/mman.h>

namespace host {

void* allocateZeroedPages(std::size_t bytes) {
    // Fresh anonymous pages are zero; MAP_POPULATE maps them all at once.
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

}  // namespace host
