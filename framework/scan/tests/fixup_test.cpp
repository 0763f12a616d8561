// The fix-up layers through PixMain: the bytes and the format tags that
// reach the next element for data the device sends in its own form.
#include "scan_fixture.h"

#include <algorithm>

namespace {

using Fixup = ScanTest;

// One row of the table in cases(), filled by position, so a new field belongs at the end with a
// default or every row shifts. Rows that leave out the last two fields get no line padding and no
// grey packing.
struct Case {
    const char *name;
    std::vector<TagSet> driverTags;  // the application's settings
    std::vector<ScriptTag> deviceTags; // what the device adds to the format
    std::vector<ScriptChunk> chunks;
    std::vector<BYTE> expected;
    std::vector<TagSet> announced; // tag sets after the framework's format (its ImageLength), in order
    // Device lines are padded to a multiple of this many bytes: with 4, a 101-byte line takes 104.
    LONG alignment = 1;
    bool gray4 = false;
};

// Counts up from first, one value per byte, then appends the pad. 0xEE lies outside the values 0
// to 201 used here, so a pad byte that leaks into the result shows up as a mismatch.
std::vector<BYTE> line_with_pad(BYTE first, int bytes, int pad)
{
    std::vector<BYTE> v;
    for (int i = 0; i < bytes; ++i)
        v.push_back(BYTE(first + i));
    v.insert(v.end(), size_t(pad), 0xEE);
    return v;
}

// Splits bytes into chunks of the given sizes (the rest in a last chunk).
std::vector<ScriptChunk> split(const std::vector<BYTE> &bytes, std::initializer_list<size_t> sizes)
{
    // Each size but the last must leave its successor a start inside the bytes, because only the
    // end of a chunk is clamped.
    std::vector<ScriptChunk> out;
    size_t at = 0;
    for (size_t n : sizes) {
        ScriptChunk c;
        c.bytes.assign(bytes.begin() + LONG(at), bytes.begin() + LONG(std::min(at + n, bytes.size())));
        out.push_back(c);
        at += n;
    }
    if (at < bytes.size()) {
        ScriptChunk c;
        c.bytes.assign(bytes.begin() + LONG(at), bytes.end());
        out.push_back(c);
    }
    return out;
}

std::vector<BYTE> concat(std::initializer_list<std::vector<BYTE>> parts)
{
    std::vector<BYTE> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The second line carries on at 101, so the result is 0 to 201 without a gap.
std::vector<BYTE> strip_expected()
{
    return concat({line_with_pad(0, 101, 0), line_with_pad(101, 101, 0)});
}

std::vector<Case> cases()
{
    std::vector<Case> c;
    // Each byte is complemented, 0x0F to 0xF0, and the announced value changes from the requested
    // 1 to 0.
    c.push_back({"photometric inversion of one sample, black as zero",
                 {{STAG_PHOTOMETRIC, 1}},
                 {},
                 {chunk({0x00, 0x0F, 0xFF})},
                 {0xFF, 0xF0, 0x00},
                 {{STAG_PHOTOMETRIC, 0}}});
    c.push_back({"RGB announced as PhotoMetric 2, not inverted",
                 {{STAG_SAMPLES, 3}, {STAG_PHOTOMETRIC, 2}},
                 {},
                 {chunk({0x00, 0x0F, 0xFF})},
                 {0x00, 0x0F, 0xFF},
                 {{STAG_PHOTOMETRIC, 2}}});
    // The expected indexes fit six levels per colour weighted 36, 6 and 1: white gives 5*36 + 5*6
    // + 5 = 215, and (128, 0, 255) gives 3*36 + 0 + 5 = 113.
    c.push_back({"palette reduction of 8-bit RGB, a triple split across chunks",
                 {{STAG_PHOTOMETRIC, 3}},
                 {{STAG_SAMPLES, 3}},
                 {chunk({255, 255}), chunk({255, 0, 0, 0, 128, 0, 255})},
                 {215, 0, 113},
                 {{STAG_SAMPLES, 3}, {STAG_PHOTOMETRIC, 2}, {STAG_SAMPLES, 1}, {STAG_BITS, 8}, {STAG_PHOTOMETRIC, 3}}});
    c.push_back({"palette reduction of 1-bit RGB into nibbles",
                 {{STAG_PHOTOMETRIC, 3}, {STAG_IMAGE_WIDTH, 3}},
                 {{STAG_SAMPLES, 3}, {STAG_BITS, 1}},
                 {chunk({0xFA, 0xC0})}, // pixels 111 110 101 1|00...: indexes 7, 6, 5 then a new line
                 {0x76, 0x50},
                 {{STAG_SAMPLES, 3}, {STAG_BITS, 1}, {STAG_PHOTOMETRIC, 2}, {STAG_SAMPLES, 1}, {STAG_BITS, 4},
                  {STAG_PHOTOMETRIC, 3}}});
    // The high nibble of each sample is kept, so 12 34 56 becomes 13 50: an odd width leaves the
    // last low nibble zero, and the next line starts on a new byte.
    c.push_back({"4-bit grey packing, width 3, a line split across chunks",
                 {{STAG_BITS, 4}, {STAG_IMAGE_WIDTH, 3}},
                 {{STAG_BITS, 8}},
                 {chunk({0x12, 0x34, 0x56, 0x78}), chunk({0x9A, 0xBC})},
                 {0x13, 0x50, 0x79, 0xB0},
                 {{STAG_BITS, 8}, {STAG_BITS, 4}},
                 1,
                 true});
    // The chunks end at bytes 50, 103, 104, 106, 205 and 208, so cuts fall inside a line, inside
    // its pad and right before the last pad, which arrives as a chunk of its own.
    c.push_back({"pad stripping, width 101 in 104-byte lines",
                 {{STAG_IMAGE_WIDTH, 101}},
                 {},
                 split(concat({line_with_pad(0, 101, 3), line_with_pad(101, 101, 3)}), {50, 53, 1, 2, 99}),
                 strip_expected(),
                 {},
                 4});
    c.push_back({"no padding to strip, width 100 with alignment 4",
                 {{STAG_IMAGE_WIDTH, 100}},
                 {},
                 split(line_with_pad(0, 100, 0), {30}),
                 line_with_pad(0, 100, 0),
                 {},
                 4});
    // Red 10 11, green 20 21 and blue 30 31 become 10 20 30 11 21 31. The final 0x70 starts a
    // group of three lines that never completes, and it does not reach the output.
    c.push_back({"RGB plane lines interleaved, 8 bits",
                 {{STAG_SAMPLES, 3}, {STAG_PHOTOMETRIC, 2}, {STAG_PLANAR, 5000}, {STAG_IMAGE_WIDTH, 2}},
                 {},
                 {chunk({0x10, 0x11, 0x20}), chunk({0x21, 0x30, 0x31, 0x40, 0x41, 0x50, 0x51, 0x60, 0x61, 0x70})},
                 {0x10, 0x20, 0x30, 0x11, 0x21, 0x31, 0x40, 0x50, 0x60, 0x41, 0x51, 0x61},
                 {{STAG_PHOTOMETRIC, 2}, {STAG_PLANAR, 1}}});
    // A0, 60 and C0 hold the bits 101, 011 and 110, so the pixels are 101 011 110, packed as AF
    // 00. The 0xEE pads are dropped.
    c.push_back({"RGB plane lines interleaved, 1 bit, lines padded to 2 bytes",
                 {{STAG_SAMPLES, 3}, {STAG_PHOTOMETRIC, 2}, {STAG_PLANAR, 5000}, {STAG_IMAGE_WIDTH, 3}},
                 {{STAG_BITS, 1}},
                 {chunk({0xA0, 0xEE, 0x60}), chunk({0xEE, 0xC0, 0xEE})},
                 {0xAF, 0x00},
                 {{STAG_BITS, 1}, {STAG_PHOTOMETRIC, 2}, {STAG_PLANAR, 1}},
                 2});
    // The second argument of chunk is the colour, 1 to 3 for red, green and blue. Green arrives
    // before red in both rounds, so it has to be held back until red has gone out.
    c.push_back({"colour planes put in red, green, blue order",
                 {},
                 {},
                 {chunk({2}, 2), chunk({1}, 1), chunk({3}, 3), chunk({5}, 2), chunk({4}, 1), chunk({6}, 3)},
                 {1, 2, 3, 4, 5, 6},
                 {}});
    return c;
}

TEST_F(Fixup, LayersRewriteTheDataAndAnnounceTheFormat)
{
    for (const Case &k : cases()) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(scan_window(k.driverTags, k.deviceTags, k.chunks, k.alignment, k.gray4, 1000),
                  status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(scan_next().bytes, k.expected);
        // The device's tags and the layers' announcements follow the framework's format.
        const auto &tags = scan_next().tags;
        auto length = std::find_if(tags.begin(), tags.end(), [](const TagSet &t) { return t.tag == STAG_IMAGE_LENGTH; });
        // Stops here if no length was sent, since the next line steps past the found element.
        ASSERT_NE(length, tags.end());
        std::vector<TagSet> after(length + 1, tags.end());
        // Equal sizes are required before the loop indexes both lists; an extra or missing
        // announcement fails here, a swapped pair in the loop.
        ASSERT_EQ(after.size(), k.announced.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].tag, k.announced[i].tag) << i;
            EXPECT_EQ(after[i].value, k.announced[i].value) << i;
        }
        // Ends the run before the next case, which uses the same driver; a failure stops the whole
        // table.
        ASSERT_EQ(call(PIX_DRV_ESTACK), 0);
    }
}

} // namespace
