// callord's console streams and the signals held while its files change.
#include "callord/streams.h"

#include "callord/buffered_output.h"
#include "host/host.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Standard output's text while it is no terminal: collected here and
// written in larger pieces, always before standard error is written and
// before the program ends.
struct HeldText {
    bool checked = false;  // whether standard output was looked at yet
    bool atTerminal = false;
    std::size_t used = 0;
    std::array<char, 4096> bytes;
};

HeldText heldText;

void writeHeld() {
    writeWhole(static_cast<int>(Stream::kOut), heldText.bytes.data(), heldText.used);
    heldText.used = 0;
}

// Looks at standard output once: a terminal shows each text at once.
void checkStandardOutput() {
    heldText.checked = true;
    heldText.atTerminal = host::isTerminal(static_cast<int>(Stream::kOut));
    if (!heldText.atTerminal) std::atexit(writeHeld);
}

}  // namespace

void holdStopSignals() { host::holdEndingSignals(); }

void releaseStopSignals() {
    // A signal that waited ends the program here.
    writeHeld();
    host::releaseEndingSignals();
}

void writeStream(Stream stream, std::string_view bytes) {
    if (!heldText.checked) checkStandardOutput();
    if (stream == Stream::kErr || heldText.atTerminal) {
        writeHeld();
        writeWhole(static_cast<int>(stream), bytes.data(), bytes.size());
        return;
    }
    if (heldText.used + bytes.size() > heldText.bytes.size()) writeHeld();
    if (bytes.size() > heldText.bytes.size()) {
        writeWhole(static_cast<int>(stream), bytes.data(), bytes.size());
        return;
    }
    std::memcpy(heldText.bytes.data() + heldText.used, bytes.data(), bytes.size());
    heldText.used += bytes.size();
}
