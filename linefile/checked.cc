// Checked 16-bit arithmetic, table indexes and the constant data list.
#include "linefile/checked.h"

#include <limits>


std::int16_t checkedAdd(std::int16_t a, std::int16_t b, Where where) {
    // The sum is made in int, so 32767 + 1 is 32768 here and the range test sees it before the
    // cast.
    int sum = a + b;
    if (sum < std::numeric_limits<std::int16_t>::min() || sum > std::numeric_limits<std::int16_t>::max())
        raiseRunError(kOverflow, where);
    return static_cast<std::int16_t>(sum);
}

int checkedIndex(int index, int low, int high, Where where) {
    // With `low` above `high`, no index passes.
    if (index < low || index > high) raiseRunError(kBadIndex, where);
    return index;
}

std::string_view DataList::next(Where where) {
    // An empty list raises at the first call.
    if (read_ == items_.size()) raiseRunError(kNoDataLeft, where);
    return items_[read_++];
}
