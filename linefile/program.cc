// Start and end of a program and the break key.
#include "linefile/program.h"

#include "linefile/host.h"
#include "linefile/internal.h"
#include "linefile/line_file.h"

void programStart() {
    hostInstallHandlers();
    consoleStart();
    checkBreak();
}

void programEnd() {
    closeAll();
    consoleEnd();
    hostRestoreHandlers();
    hostExit();
}

void checkBreak() {
    if (!hostTakeBreak()) return;
    hostDiscardTypeAhead();
    programEnd();
}
