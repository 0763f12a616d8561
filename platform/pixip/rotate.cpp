/*
 * Rotates a packed image by sending each source pixel to a computed target. The row size helper
 * gives the strides of both images, the output is zeroed, and the tiled loop then asks target()
 * for a place and moves the pixel, as whole bytes or through get_bits and put_bits. No state is
 * kept between calls.
 */
#include "rotate.h"

#include <cstring>

namespace {

constexpr LONG kTile = 32; // tiles keep both images' rows in the cache

// Where source pixel (row, col) goes for each count of quarter turns.
struct Target {
    LONG row;
    LONG col;
};

// With width 3 and rows 2, one turn sends (0, 0) to (0, 1) and (1, 2) to (2, 0).
Target target(LONG turns, LONG row, LONG col, LONG width, LONG rows)
{
    switch (turns) {
    case 1:
        return {col, rows - 1 - row};
    case 2:
        return {rows - 1 - row, width - 1 - col};
    case 3:
        return {width - 1 - col, row};
    default:
        return {row, col};
    }
}

unsigned get_bits(const BYTE *row, LONG col, LONG bits)
{
    LONG bit = col * bits;
    // Counts from the high end: for 2 bits and col 1, bit is 2 and the shift is 4.
    unsigned shift = unsigned(8 - bits - bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

// Only ORs, so the target bits must still be zero.
void put_bits(BYTE *row, LONG col, LONG bits, unsigned value)
{
    LONG bit = col * bits;
    unsigned shift = unsigned(8 - bits - bit % 8);
    row[bit / 8] = BYTE(row[bit / 8] | (value << shift));
}

} // namespace

bool pixip_rotation_supported(LONG bits)
{
    return bits == 1 || bits == 2 || bits == 4 || (bits > 0 && bits <= 64 && bits % 8 == 0);
}

// Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
size_t pixip_row_bytes(LONG width, LONG bits) { return (size_t(width) * size_t(bits) + 7) / 8; }

void pixip_rotate(const BYTE *image, LONG width, LONG rows, LONG bits, LONG turns, std::vector<BYTE> &out,
                  LONG &outWidth, LONG &outRows)
{
    // Also folds negative counts: -1 becomes 3.
    turns &= 3;
    bool quarter = turns % 2 == 1;
    outWidth = quarter ? rows : width;
    outRows = quarter ? width : rows;
    size_t inRow = pixip_row_bytes(width, bits);
    size_t outRow = pixip_row_bytes(outWidth, bits);
    out.assign(outRow * size_t(outRows), 0);
    // Zero for depths below 8, which selects the bit path below.
    size_t pixel = size_t(bits / 8);
    for (LONG r0 = 0; r0 < rows; r0 += kTile) {
        for (LONG c0 = 0; c0 < width; c0 += kTile) {
            LONG r1 = r0 + kTile < rows ? r0 + kTile : rows;
            LONG c1 = c0 + kTile < width ? c0 + kTile : width;
            for (LONG r = r0; r < r1; ++r) {
                const BYTE *src = image + size_t(r) * inRow;
                for (LONG c = c0; c < c1; ++c) {
                    Target t = target(turns, r, c, width, rows);
                    BYTE *dst = out.data() + size_t(t.row) * outRow;
                    if (pixel)
                        memcpy(dst + size_t(t.col) * pixel, src + size_t(c) * pixel, pixel);
                    else
                        put_bits(dst, t.col, bits, get_bits(src, c, bits));
                }
            }
        }
    }
}
