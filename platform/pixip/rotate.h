// Quarter turns of an image of packed rows: pixels of `bits` bits (1, 2, 4
// or a multiple of 8 up to 64), the first pixel in the high bits of a byte,
// each row padded with zero bits to a whole byte.
#pragma once

#include <windows.h>

#include <vector>

bool pixip_rotation_supported(LONG bits);
size_t pixip_row_bytes(LONG width, LONG bits);
// Turns `rows` rows of `width` pixels `turns` quarter turns clockwise (any
// count; taken modulo 4) into `out`, whose width and rows are answered.
void pixip_rotate(const BYTE *image, LONG width, LONG rows, LONG bits, LONG turns, std::vector<BYTE> &out,
                  LONG &outWidth, LONG &outRows);
