// The layer's console text for the programs: each text tests the break key
// first, as the programs' texts always did; a line end does not.
#include "linefile/console.h"

#include "linefile/internal.h"
#include "linefile/program.h"

#include <cstdlib>

void printText(std::string_view text) {
    checkBreak();
    consoleShow(text);
}

void printLineEnd() { consoleLineEnd(); }

void printNumber(std::int16_t number) { printText(numberText(number) + " "); }

std::string numberText(std::int16_t number) {
    int value = number;
    std::string text(1, value < 0 ? '-' : ' ');
    text += std::to_string(std::abs(value));
    return text;
}
