// A 5x7 bitmap font for the texts printed on the synthetic pages.
#pragma once

// Seven rows of five bits (bit 4 the leftmost column) for a character;
// null for a character the font lacks (drawn as a blank).
const unsigned char *sim_glyph(char c);
