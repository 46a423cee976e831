// The end of an output file.
#include "callord/run.h"

void finishOut(OutputFile& out) {
    if (!out.failed) noteFailure(out, flushBytes(out.file));
    if (!out.failed) noteFailure(out, syncFile(out.file));
}
