// The line-file and console layer shared by weedout and dedupe: line files
// under small file numbers, console text at the cursor, the start and end
// sequences, the break key and the numbered run-time error report.
//
// No operation here hands a failure back: every failure writes the error
// report and ends the program with exit status 0.
#pragma once

#include "linefile/checked.h"
#include "linefile/console.h"
#include "linefile/line_file.h"
#include "linefile/program.h"
#include "linefile/run_error.h"
