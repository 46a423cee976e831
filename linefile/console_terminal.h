// The console's terminal rules: terminal or stream, when the cursor may be
// asked, the keys typed meanwhile, and what a program in the background may
// do; on the host's terminal primitives.
#pragma once

#include <string_view>

/// The console as found.
struct FoundConsole {
    bool atTerminal = false;  ///< console bytes go to a terminal
    bool placed = false;      ///< the cursor is known: text is placed there
                              ///< with escape sequences
    int width = 80;
    int height = 25;
    int row = 1;
    int column = 1;
    bool background = false;  ///< a terminal of a program in the background:
                              ///< where its cursor stands is unknown
};

/// How long the layer waits for the terminal to tell where its cursor
/// stands; a terminal silent that long gets a plain stream.
constexpr int kCursorAnswerWaitMs = 3000;

/// How long after a break that cut the wait short the answer still on its
/// way is waited for, so that it never reaches the shell.
constexpr int kAnswerAfterBreakMs = 500;

/// Takes over the controlling terminal (its modes saved, echo off) and asks
/// it where the cursor stands, waiting at most `kCursorAnswerWaitMs`. Keys
/// typed before the answer are put back for the shell; a break during the
/// wait (Ctrl+C, or the byte 03h) ends it at once and is kept for
/// `checkBreak`, the answer still due. With TERM unset or "dumb" the
/// terminal is not asked and gets a plain stream. Without a terminal the
/// console is standard error (or nothing, when that is closed). A program
/// in the background (or already broken) leaves the modes alone; in the
/// background it writes a plain stream from column 1 of a line of its own.
FoundConsole findConsole();

/// What happened to the console since the last look.
struct ConsoleChange {
    enum Kind {
        kNone,
        kResized,   ///< a new size; `console.placed` when the cursor was asked anew
        kTakenAnew  ///< continued after a stop, in the fore- or background
    };
    Kind kind = kNone;
    FoundConsole console;
};

/// Looks for a resize or a continue since the last call. After one in the
/// foreground the cursor is asked anew; in the background the console is a
/// plain stream from column 1 (echo is put off again at once by the
/// continue itself, not here).
ConsoleChange consoleChanged();

/// Writes console bytes; failures are ignored, interrupted writes go on. In
/// the background nothing is written to a terminal set to stop background
/// output (stty tostop): the program never stops for it.
void writeConsole(std::string_view bytes);

/// Before the end, in the foreground: takes the answers that came after
/// the wait out of the terminal's input, the keys around them put back as
/// typed keys; an answer on its way at a break is waited for as at the
/// break stop. Gives how many typed keys the system refused to put back
/// during the run.
int settleConsoleInput();

/// Puts the shell's modes back and lets go of the terminal; safe to call
/// again. From the background only while the terminal still has the
/// layer's modes: a shell that took it back keeps its own.
void releaseConsole();

/// Discards the keys typed ahead on the terminal (in the foreground only:
/// in the background they are the shell's). When a break cut the wait for
/// an answer short, the answer is waited for until `kAnswerAfterBreakMs`
/// after the break and taken out; keys typed after the discard go back.
void discardConsoleTypeAhead();

/// Keeps the bytes that leave the screen for the shell's line should the
/// program be stopped (Ctrl+Z) before its next text.
void keepConsoleForAStop(std::string_view bytes);
