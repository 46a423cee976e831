// Start and end of a program and the break key.
#include "linefile/program.h"

#include "host/host.h"
#include "linefile/console_terminal.h"
#include "linefile/internal.h"
#include "linefile/line_file.h"
#include "linefile/run_error.h"

#include <cstdlib>

void programStart() {
    host::installConsoleHandlers();
    // Console writes never fail the program: a closed pipe is ignored.
    host::ignoreBrokenPipe();
    // A write past the file-size limit fails as on a full disk.
    host::ignoreFileSizeLimit();
    setRunErrorEnd(programEnd);
    consoleStart();
    checkBreak();
}

void programEnd() {
    closeAll();
    consoleEnd();
    host::restoreConsoleHandlers();
    std::exit(0);
}

void checkBreak() {
    if (!host::takeBreak()) return;
    discardConsoleTypeAhead();
    programEnd();
}
