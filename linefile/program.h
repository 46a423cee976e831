// Start and end of a program and the break key.
#pragma once

/// Takes over the console at the cursor and installs the break handler; then
/// runs `checkBreak`. Call first in `main`.
void programStart();

/// Closes every file, puts the terminal and the handlers back as they were,
/// and ends the process with exit status 0.
[[noreturn]] void programEnd();

/// Ends the program silently through `programEnd` when the break key (Ctrl+C)
/// was pressed since the last test, discarding the keys typed ahead.
void checkBreak();
