// The safe replace of OPERNAM.DAT by the sorted records.
#pragma once

#include "callord/run.h"

/// Keeps the input as OPERNAM.OLD, writes the sorted records as the new
/// OPERNAM.DAT and closes the files: the run's exit code. OPERNAM.DAT only
/// ever names a whole file, and every way out leaves the records where one
/// line on standard error says.
int replaceRecordFile(Run& run);
