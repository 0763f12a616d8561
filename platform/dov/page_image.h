// Synthetic page images: a sheet with its page number, side and unit printed
// large, a ruler grid in inches, and colour and grey patches, scanned at the
// settings in force, so that orientation, cropping and colour-order mistakes
// are visible in the delivered image.
#pragma once

#include <windows.h>

#include <vector>

// What lies on the unit: the sheet and the background around it (inches).
struct SimSheet {
    LONG number = 1;         // page number printed on it
    bool back = false;       // the side printed on it
    bool flatbed = false;    // the unit printed on it
    double width = 8.5;
    double length = 11.0;
    BYTE background[3] = {0, 0, 0}; // around the sheet
};

// How it is scanned. Positions and sizes are pixels of the delivered image.
struct SimScanSetup {
    double xres = 300, yres = 300;
    LONG x = 0, y = 0, width = 2550, length = 3300;
    LONG samples = 1;        // 1 or 3
    LONG bits = 1;           // 1 or 8
    LONG photometric = 0;    // 0 white is zero, 1 black is zero, 2 RGB
    bool errorDiffusion = false;
    LONG brightness = 128;   // 1 .. 255, 128 neutral
    LONG contrast = 4;       // 1 .. 7, 4 neutral
    int quarterTurns = 0;    // clockwise turns of the delivered image
};

// The setup of an area given in the sheet's own frame (x across the sheet,
// y along it, each with its resolution), turned as `quarterTurns` says: the
// delivered image shows the area's content turned clockwise, with its size,
// position and resolutions in the delivered frame.
SimScanSetup sim_turn_setup(const SimScanSetup &pageFrame, const SimSheet &sheet);
// Its inverse: the setup of an area given in the delivered frame as the
// sheet's frame has it (sim_turn_setup of the answer gives `delivered`).
SimScanSetup sim_unturn_setup(const SimScanSetup &delivered, const SimSheet &sheet);

class SimPageRenderer {
public:
    SimPageRenderer(const SimSheet &sheet, const SimScanSetup &setup);

    LONG rowBytes() const { return rowBytes_; }
    LONG rows() const { return setup_.length; }
    // Writes the next row (rows come in order from the top); false after the last.
    bool nextRow(BYTE *out);

private:
    // The scene uses a few colours; each pixel of a row holds its colour's
    // index, and the output of each colour is worked out once.
    struct Rect {
        double x0, y0, x1, y1; // delivered-frame inches
        BYTE colour;
    };
    struct Colour {
        BYTE rgb[3];  // after brightness and contrast
        BYTE grey;    // as delivered in 8-bit grey
        bool black;   // below the one-bit threshold
        int level;    // grey level for error diffusion
    };

    void build(const SimSheet &sheet);
    BYTE colour(const BYTE rgb[3]);
    void add(double x0, double y0, double x1, double y1, const BYTE rgb[3]);
    void text(const char *s, double x, double y, double height, const BYTE rgb[3]);
    void renderRow(LONG row);
    void coverOf(LONG row, std::vector<size_t> *cover) const;
    void fillRow(BYTE *out);
    BYTE adjust(int v) const;

    SimScanSetup setup_;
    double pageW_, pageH_; // the sheet, in the page frame
    std::vector<Colour> colours_;
    std::vector<Rect> rects_;
    std::vector<BYTE> pixels_; // colour index per pixel of the current row
    // Rows that the same rectangles cover are alike: the last row's cover
    // and its delivered bytes.
    std::vector<size_t> cover_, lastCover_;
    std::vector<BYTE> lastRow_;
    bool haveLast_ = false;
    // Rows near a rectangle's top or bottom edge, ascending: only there can
    // the cover change.
    std::vector<LONG> edges_;
    size_t nextEdge_ = 0;
    std::vector<int> error_, nextError_;
    LONG rowBytes_ = 0;
    LONG row_ = 0;
};
