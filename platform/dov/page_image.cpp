// The synthetic page: a scene of coloured rectangles in inches, turned into
// the delivered frame once, then filled row by row at the scan resolution.
#include "page_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "font.h"

namespace {

const BYTE kWhite[3] = {255, 255, 255};
const BYTE kBlack[3] = {0, 0, 0};
const BYTE kGrid[3] = {150, 180, 220};
const BYTE kTicks[3] = {60, 60, 60};
const BYTE kSide[3] = {0, 0, 160};
const BYTE kUnit[3] = {0, 110, 0};
const BYTE kPatches[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};

constexpr double kPatchWidth = 0.9;
constexpr double kPatchGap = 0.15;
constexpr double kMargin = 0.8;

int clamp_byte(double v) { return v < 0 ? 0 : (v > 255 ? 255 : int(v + 0.5)); }

} // namespace

SimScanSetup sim_turn_setup(const SimScanSetup &page, const SimSheet &sheet)
{
    SimScanSetup out = page;
    out.quarterTurns &= 3;
    // The sheet's far edges in page pixels: the turned area is measured from them.
    LONG right = LONG(std::lround(sheet.width * page.xres));
    LONG bottom = LONG(std::lround(sheet.length * page.yres));
    switch (out.quarterTurns) {
    case 1: // a quarter turn clockwise: the sheet's left edge becomes the top
        out.x = bottom - (page.y + page.length);
        out.y = page.x;
        break;
    case 2:
        out.x = right - (page.x + page.width);
        out.y = bottom - (page.y + page.length);
        break;
    case 3:
        out.x = page.y;
        out.y = right - (page.x + page.width);
        break;
    default:
        return out;
    }
    if (out.quarterTurns % 2) {
        std::swap(out.width, out.length);
        std::swap(out.xres, out.yres);
    }
    return out;
}

SimScanSetup sim_unturn_setup(const SimScanSetup &delivered, const SimSheet &sheet)
{
    SimScanSetup page = delivered;
    page.quarterTurns &= 3;
    if (page.quarterTurns % 2) {
        std::swap(page.width, page.length);
        std::swap(page.xres, page.yres);
    }
    LONG right = LONG(std::lround(sheet.width * page.xres));
    LONG bottom = LONG(std::lround(sheet.length * page.yres));
    switch (page.quarterTurns) {
    case 1:
        page.x = delivered.y;
        page.y = bottom - delivered.x - page.length;
        break;
    case 2:
        page.x = right - delivered.x - page.width;
        page.y = bottom - delivered.y - page.length;
        break;
    case 3:
        page.y = delivered.x;
        page.x = right - delivered.y - page.width;
        break;
    default:
        break;
    }
    return page;
}

SimPageRenderer::SimPageRenderer(const SimSheet &sheet, const SimScanSetup &setup) : setup_(setup)
{
    setup_.width = std::max<LONG>(setup_.width, 1);
    setup_.length = std::max<LONG>(setup_.length, 0);
    setup_.quarterTurns &= 3;
    if (setup_.xres <= 0)
        setup_.xres = 300;
    if (setup_.yres <= 0)
        setup_.yres = 300;
    pageW_ = sheet.width;
    pageH_ = sheet.length;
    LONG bitsPerPixel = (setup_.samples == 3 ? 3 : 1) * (setup_.bits == 1 ? 1 : 8);
    rowBytes_ = LONG((LONGLONG(setup_.width) * bitsPerPixel + 7) / 8);
    pixels_.resize(size_t(setup_.width));
    error_.assign(size_t(setup_.width) + 2, 0);
    nextError_.assign(size_t(setup_.width) + 2, 0);
    colour(sheet.background); // index 0: around the sheet
    build(sheet);
    // A row's centre (y + row + 0.5) / yres enters a rectangle at the row
    // ceil(edge * yres - y - 0.5); its neighbours are taken too, so that
    // rounding cannot hide an edge.
    for (const Rect &r : rects_)
        for (double edge : {r.y0, r.y1}) {
            LONG row = LONG(std::ceil(edge * setup_.yres - setup_.y - 0.5));
            for (LONG d = -1; d <= 1; ++d)
                edges_.push_back(row + d);
        }
    std::sort(edges_.begin(), edges_.end());
    edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
}

BYTE SimPageRenderer::colour(const BYTE rgb[3])
{
    Colour c;
    for (int i = 0; i < 3; ++i)
        c.rgb[i] = adjust(rgb[i]);
    int level = adjust((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000);
    c.level = level;
    c.black = level < 128;
    c.grey = BYTE(setup_.photometric == 0 ? 255 - level : level);
    for (size_t i = 0; i < colours_.size(); ++i)
        if (!memcmp(colours_[i].rgb, c.rgb, 3) && colours_[i].level == level)
            return BYTE(i);
    colours_.push_back(c);
    return BYTE(colours_.size() - 1);
}

// Adds a page-frame rectangle, cut to the sheet, in the delivered frame.
void SimPageRenderer::add(double x0, double y0, double x1, double y1, const BYTE rgb[3])
{
    x0 = std::max(x0, 0.0);
    y0 = std::max(y0, 0.0);
    x1 = std::min(x1, pageW_);
    y1 = std::min(y1, pageH_);
    if (x1 <= x0 || y1 <= y0)
        return;
    double ax = x0, ay = y0, bx = x1, by = y1;
    switch (setup_.quarterTurns) {
    case 1: // a quarter turn clockwise
        ax = pageH_ - y1, ay = x0, bx = pageH_ - y0, by = x1;
        break;
    case 2:
        ax = pageW_ - x1, ay = pageH_ - y1, bx = pageW_ - x0, by = pageH_ - y0;
        break;
    case 3:
        ax = y0, ay = pageW_ - x1, bx = y1, by = pageW_ - x0;
        break;
    default:
        break;
    }
    rects_.push_back({ax, ay, bx, by, colour(rgb)});
}

// Text of 5x7 cells, `height` inches high, top-left at (x, y).
void SimPageRenderer::text(const char *s, double x, double y, double height, const BYTE rgb[3])
{
    double cell = height / 7.0;
    for (; *s; ++s, x += 6 * cell) {
        const unsigned char *g = sim_glyph(*s);
        if (!g)
            continue;
        for (int r = 0; r < 7; ++r) {
            int c = 0;
            while (c < 5) {
                if (!(g[r] & (0x10 >> c))) {
                    ++c;
                    continue;
                }
                int start = c;
                while (c < 5 && (g[r] & (0x10 >> c)))
                    ++c;
                add(x + start * cell, y + r * cell, x + c * cell, y + (r + 1) * cell, rgb);
            }
        }
    }
}

void SimPageRenderer::build(const SimSheet &sheet)
{
    double W = pageW_, H = pageH_;
    double line = std::max(0.02, 1.0 / std::min(setup_.xres, setup_.yres));
    add(0, 0, W, H, kWhite);
    // Ruler grid: a line at every inch, ticks at every quarter along the top
    // and left edges, and the inch numbers beside them.
    for (int i = 1; i < W; ++i)
        add(i - line / 2, 0, i + line / 2, H, kGrid);
    for (int i = 1; i < H; ++i)
        add(0, i - line / 2, W, i + line / 2, kGrid);
    for (int q = 1; q < 4 * W; ++q)
        add(q / 4.0 - line / 2, 0, q / 4.0 + line / 2, q % 2 ? 0.1 : 0.2, kTicks);
    for (int q = 1; q < 4 * H; ++q)
        add(0, q / 4.0 - line / 2, q % 2 ? 0.1 : 0.2, q / 4.0 + line / 2, kTicks);
    char number[16];
    for (int i = 1; i < W; ++i) {
        snprintf(number, sizeof number, "%d", i);
        text(number, i + 0.04, 0.25, 0.14, kTicks);
    }
    for (int i = 1; i < H; ++i) {
        snprintf(number, sizeof number, "%d", i);
        text(number, 0.25, i + 0.04, 0.14, kTicks);
    }
    // What the sheet is, printed large, and which way is up.
    char page[32];
    snprintf(page, sizeof page, "PAGE %ld", long(sheet.number));
    text(page, kMargin, kMargin, 0.9, kBlack);
    text(sheet.back ? "BACK" : "FRONT", kMargin, 2.0, 0.7, kSide);
    text(sheet.flatbed ? "FLATBED" : "FEEDER", kMargin, 3.0, 0.7, kUnit);
    text("^ TOP", W - 2.0, kMargin, 0.4, kBlack);
    // Colour patches in RGB order, then grey steps from black to white.
    for (int p = 0; p < 6; ++p) {
        double x = kMargin + p * (kPatchWidth + kPatchGap);
        add(x, H - 2.4, x + kPatchWidth, H - 1.7, kPatches[p]);
        BYTE grey[3] = {BYTE(p * 51), BYTE(p * 51), BYTE(p * 51)};
        add(x - line, H - 1.5 - line, x + kPatchWidth + line, H - 0.8 + line, kBlack); // so white shows
        add(x, H - 1.5, x + kPatchWidth, H - 0.8, grey);
    }
}

BYTE SimPageRenderer::adjust(int v) const
{
    double contrast = setup_.contrast / 4.0;
    return BYTE(clamp_byte((v - 128) * contrast + 128 + (setup_.brightness - 128)));
}

// The rectangles that a delivered row crosses, in drawing order.
void SimPageRenderer::coverOf(LONG row, std::vector<size_t> *cover) const
{
    cover->clear();
    double yi = (setup_.y + row + 0.5) / setup_.yres;
    for (size_t i = 0; i < rects_.size(); ++i)
        if (yi >= rects_[i].y0 && yi < rects_[i].y1)
            cover->push_back(i);
}

// The colour indexes of one delivered row (its cover in cover_).
void SimPageRenderer::renderRow(LONG)
{
    std::fill(pixels_.begin(), pixels_.end(), BYTE(0));
    for (size_t i : cover_) {
        const Rect &r = rects_[i];
        LONG a = LONG(std::ceil(r.x0 * setup_.xres - 0.5)) - setup_.x;
        LONG b = LONG(std::ceil(r.x1 * setup_.xres - 0.5)) - setup_.x;
        a = std::max<LONG>(a, 0);
        b = std::min<LONG>(b, setup_.width);
        if (a < b)
            memset(&pixels_[size_t(a)], r.colour, size_t(b - a));
    }
}

bool SimPageRenderer::nextRow(BYTE *out)
{
    if (row_ >= setup_.length)
        return false;
    while (nextEdge_ < edges_.size() && edges_[nextEdge_] < row_)
        ++nextEdge_;
    const bool atEdge = nextEdge_ < edges_.size() && edges_[nextEdge_] == row_;
    // Error diffusion carries state from row to row: every row is drawn.
    const bool diffusion = setup_.bits == 1 && setup_.errorDiffusion && setup_.samples != 3;
    bool alike = haveLast_ && !diffusion && !atEdge;
    if (!alike) {
        coverOf(row_, &cover_);
        alike = haveLast_ && !diffusion && cover_ == lastCover_;
    }
    ++row_;
    if (alike) {
        memcpy(out, lastRow_.data(), size_t(rowBytes_));
        return true;
    }
    renderRow(row_ - 1);
    fillRow(out);
    lastCover_ = cover_;
    lastRow_.assign(out, out + rowBytes_);
    haveLast_ = true;
    return true;
}

void SimPageRenderer::fillRow(BYTE *out)
{
    const LONG w = setup_.width;
    if (setup_.samples == 3) {
        for (LONG x = 0; x < w; ++x)
            memcpy(out + x * 3, colours_[pixels_[size_t(x)]].rgb, 3);
        return;
    }
    if (setup_.bits != 1) {
        for (LONG x = 0; x < w; ++x)
            out[x] = colours_[pixels_[size_t(x)]].grey;
        return;
    }
    // One bit per pixel, first pixel in the high bit; thresholded or with
    // Floyd-Steinberg error diffusion.
    memset(out, 0, size_t(rowBytes_));
    const bool whiteIsZero = setup_.photometric == 0;
    if (!setup_.errorDiffusion) {
        for (LONG x = 0; x < w; ++x)
            if (colours_[pixels_[size_t(x)]].black == whiteIsZero)
                out[x / 8] |= BYTE(0x80 >> (x % 8));
        return;
    }
    std::fill(nextError_.begin(), nextError_.end(), 0);
    for (LONG x = 0; x < w; ++x) {
        int v = colours_[pixels_[size_t(x)]].level + error_[size_t(x) + 1];
        bool black = v < 128;
        int e = v - (black ? 0 : 255);
        error_[size_t(x) + 2] += e * 7 / 16;
        nextError_[size_t(x)] += e * 3 / 16;
        nextError_[size_t(x) + 1] += e * 5 / 16;
        nextError_[size_t(x) + 2] += e / 16;
        if (black == whiteIsZero)
            out[x / 8] |= BYTE(0x80 >> (x % 8));
    }
    error_.swap(nextError_);
}
