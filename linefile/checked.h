// Checked 16-bit arithmetic, table indexes and the constant data list.
#pragma once

#include "linefile/run_error.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <vector>

/// Adds 1 to a 16-bit counter; past 32767 it raises error 6 instead.
/// Inline: the programs count every line they read.
inline void countUp(std::int16_t& counter, Where where = Where::current()) {
    if (counter == std::numeric_limits<std::int16_t>::max()) raiseRunError(kOverflow, where);
    ++counter;
}

/// `a + b` as a 16-bit result; outside -32768..32767 it raises error 6.
std::int16_t checkedAdd(std::int16_t a, std::int16_t b, Where where = Where::current());

/// Gives `index` when it lies in `low..high`, else raises error 9.
int checkedIndex(int index, int low, int high, Where where = Where::current());

/// A constant data list read from the front, one item at a time.
class DataList {
public:
    DataList(std::initializer_list<std::string_view> items) : items_(items) {}
    /// The next item; past the last one it raises error 4.
    std::string_view next(Where where = Where::current());

private:
    std::vector<std::string_view> items_;
    std::size_t read_ = 0;
};
