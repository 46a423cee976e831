// The safe replace of OPERNAM.DAT by the sorted records.
#pragma once

#include "callord/run.h"

/// Keeps the input as OPERNAM.OLD, writes the sorted records as the new
/// OPERNAM.DAT and closes the files: the run's exit code. OPERNAM.DAT only
/// ever names a whole file, and each failure leaves the input whole under
/// OPERNAM.DAT or OPERNAM.OLD.
int replaceRecordFile(Run& run);
