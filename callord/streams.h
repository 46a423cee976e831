// callord's two console streams, standard output held back where it is no
// terminal, and the signals held while the record files change. Nothing
// here allocates memory, and every text handed in is written as the bytes
// it is.
#pragma once

#include <string_view>

/// The two console streams.
enum class Stream { kOut = 1, kErr = 2 };

/// Writes `bytes` to standard output or standard error; a failure is
/// ignored. At a terminal each text is written at once, so a progress line
/// ending in a lone CR shows as it happens. Standard output that is no
/// terminal collects its texts and writes them in larger pieces: when its
/// room is full, before anything goes to standard error, and when the
/// program ends (at exit, or before held signals are let go), so that the
/// two streams keep their order.
void writeStream(Stream stream, std::string_view bytes);

/// Holds back SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGXFSZ while the record
/// files change: one that arrives waits until releaseStopSignals, so the
/// change is finished or undone first. A signal ignored at start stays so.
void holdStopSignals();

/// Lets the held signals act again; one that arrived meanwhile ends the
/// program here, as it asks, after the console text held back is written.
void releaseStopSignals();
