// Start and end of a program and the break key.
#include "linefile/program.h"

#include "linefile/host.h"
#include "linefile/layer.h"
#include "linefile/line_file.h"

void programStart() {
    hostInstallHandlers();
    // A break pressed while the console is taken over counts.
    hostClearBreak();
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
