// The checks of the standard classes' table and its lookup.
#include "standard_rows.h"

#include "raise.h"

#include <iterator>

namespace {

using sdkstd::kRows;

// The array takes its length from its initializers, so a row too few or too many would otherwise
// compile unnoticed.
static_assert(std::size(kRows) == SDK_STD_ROW_COUNT, "one row per standard class");

constexpr bool rows_in_order()
{
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].row != LONG(i))
            return false;
    return true;
}
static_assert(rows_in_order(), "each row stands at its own place");

} // namespace

const SDKStdRowC &SDKStdRow(LONG row)
{
    // LONG is signed, so negative positions need their own test; a row equal to the count is
    // already past the end.
    if (row < 0 || row >= SDK_STD_ROW_COUNT)
        SDKRaise(PIX_ERR_SOFTWARE);
    return kRows[row];
}

LONG SDKStdRowCount() { return SDK_STD_ROW_COUNT; }
