// The "PIXROT" and "PIXIP" elements in a pipe that the run time builds: a
// page's bytes arrive turned, each where a plain rotation puts it, after
// NZONE and the page's tags with sizes and resolutions exchanged.
#include "pixip_fixture.h"

#include "isis.h"
#include "isis_runtime.h"
#include "isisrt_hooks.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace {

// What the element after the pipe received.
struct Received {
    // A run of data messages makes one "DATA" entry, so the list doesn't depend on how the bytes
    // were cut.
    Lines messages; // "NZONE", "256=9", "282=200/1", "DATA", "EPAGE", ...
    std::vector<BYTE> data;
    LONG largestPiece = 0;
};
// The receiver is a plain function that keeps nothing behind its handle, so it records here. A
// test clears it after the pipe is built and before the page is sent.
Received g_got;

// Turns each message into one line of text and answers 0, so a test can compare a whole page's
// traffic with a single list.
LONG WINAPI receiver(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    char line[64] = {0};
    switch (message) {
    // These three go to the run time's default handler and return before the push_back at the end,
    // so linking the pipe leaves no entries in the record.
    case PIX_DRV_SETNEXT:
    case PIX_DRV_GETNEXT:
    case PIX_DRV_EDRIVER:
        return PixDefaultMessage(handle, message, lParam1, lParam2);
    case PIX_DRV_NZONE: snprintf(line, sizeof line, "NZONE"); break;
    case PIX_DRV_EPAGE: snprintf(line, sizeof line, "EPAGE"); break;
    case PIX_DRV_SPAGE: snprintf(line, sizeof line, "SPAGE"); break;
    case PIX_DRV_NEXTPAGE: snprintf(line, sizeof line, "NEXTPAGE"); break;
    case PIX_TAG_SET_LONG: snprintf(line, sizeof line, "%ld=%ld", lParam1, lParam2); break;
    case PIX_TAG_SET_ASCII:
        snprintf(line, sizeof line, "%ld=%s", lParam1, reinterpret_cast<const char *>(INT_PTR(lParam2)));
        break;
    case PIX_TAG_SET_RATIONAL: {
        // Pointers travel in a LONG, which is 32 bits on Windows, so the whole exchange relies on
        // 32-bit addresses. A rational arrives as the address of two LONGs, numerator first.
        const LONG *pair = reinterpret_cast<const LONG *>(INT_PTR(lParam2));
        snprintf(line, sizeof line, "%ld=%ld/%ld", lParam1, pair[0], pair[1]);
        break;
    }
    case PIX_DRV_DATA: {
        const BYTE *p = reinterpret_cast<const BYTE *>(INT_PTR(lParam2));
        // The low word of lParam1 is the byte count. The bytes are copied during the call, so the
        // record doesn't depend on how long the sender keeps its buffer.
        g_got.data.insert(g_got.data.end(), p, p + (lParam1 & 0xFFFF));
        g_got.largestPiece = std::max(g_got.largestPiece, lParam1);
        // Only the first piece of a run adds an entry: five pieces in a row still leave one
        // "DATA", while data after another message would add a second.
        if (g_got.messages.empty() || g_got.messages.back() != "DATA")
            g_got.messages.push_back("DATA");
        return 0;
    }
    // A message without a case is recorded by its number, so unexpected traffic breaks the
    // comparison instead of vanishing.
    default: snprintf(line, sizeof line, "0x%lx", message); break;
    }
    g_got.messages.push_back(line);
    return 0;
}

// ---- a plain rotation, pixel by pixel ----

size_t row_bytes(LONG width, LONG bits) { return (size_t(width) * size_t(bits) + 7) / 8; }

// Gives whole bytes for depths of 8 and more, otherwise one byte with the value in its low bits.
// The leftmost pixel sits in the high bits: at 1 bit, column 10 is in byte 1, shifted right by 8 -
// 1 - 2 = 5.
std::vector<BYTE> pixel(const std::vector<BYTE> &image, LONG width, LONG bits, LONG row, LONG col)
{
    const BYTE *r = image.data() + size_t(row) * row_bytes(width, bits);
    if (bits >= 8)
        return std::vector<BYTE>(r + size_t(col) * size_t(bits / 8), r + size_t(col + 1) * size_t(bits / 8));
    return {BYTE((r[col * bits / 8] >> (8 - bits - col * bits % 8)) & ((1 << bits) - 1))};
}

// The counterpart of pixel(). Below 8 bits it ORs the value in, so the target must start as zeros
// and each pixel may be put only once.
void put(std::vector<BYTE> &image, LONG width, LONG bits, LONG row, LONG col, const std::vector<BYTE> &value)
{
    BYTE *r = image.data() + size_t(row) * row_bytes(width, bits);
    if (bits >= 8)
        memcpy(r + size_t(col) * size_t(bits / 8), value.data(), value.size());
    else
        r[col * bits / 8] = BYTE(r[col * bits / 8] | (value[0] << (8 - bits - col * bits % 8)));
}

// Clockwise: a quarter turn puts source row r, column c at row c, column rows - 1 - r.
std::vector<BYTE> plain_rotation(const std::vector<BYTE> &image, LONG width, LONG rows, LONG bits, LONG turns)
{
    // With 0 turns this copy is returned as it is.
    std::vector<BYTE> cur = image;
    for (LONG t = 0; t < turns; ++t) {
        // The turned image is `rows` wide and `width` high: 13x7 at 1 bit becomes 7x13, 13 rows of
        // one byte. The zero fill is what put() needs, and it leaves the padding bits clear.
        std::vector<BYTE> next(row_bytes(rows, bits) * size_t(width), 0);
        for (LONG r = 0; r < rows; ++r)
            for (LONG c = 0; c < width; ++c)
                put(next, rows, bits, c, rows - 1 - r, pixel(cur, width, bits, r, c));
        cur.swap(next);
        // The next turn must read `cur` by its new shape. Both are value parameters, so the
        // caller's sizes stay as they were.
        std::swap(width, rows);
    }
    return cur;
}

// Random bytes with the padding bits of each row clear.
std::vector<BYTE> random_image(LONG width, LONG rows, LONG bits, unsigned seed)
{
    // A given seed yields the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    size_t stride = row_bytes(width, bits);
    std::vector<BYTE> image(stride * size_t(rows));
    for (BYTE &b : image)
        b = BYTE(random());
    // For 13 pixels of 1 bit the stride is 2 bytes and pad is 3. The mask 0xFF << 3 then keeps the
    // upper five bits of each row's last byte. Pages are compared by whole bytes, so padding has
    // to be defined.
    LONG pad = LONG(stride * 8) - width * bits;
    for (LONG r = 0; pad && r < rows; ++r)
        image[size_t(r + 1) * stride - 1] = BYTE(image[size_t(r + 1) * stride - 1] & (0xFF << pad));
    return image;
}

// One tag message to send. `rational` counts only for PIX_TAG_SET_RATIONAL, `value` for the
// others.
struct Tag {
    DWORD message;
    WORD tag;
    LONG value;
    LONG rational[2];
};

// A test calls build(), clears g_got, then calls page(), after which the record is complete. A
// test that needs several pipes closes and empties both records itself before building again.
class ElementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // When the module didn't load, this stops the test before module.reset() looks up a hook
        // in it.
        ASSERT_TRUE(module) << pixip_path() << " (installed by ./run)";
        PixTestReset();
        module.reset();
        g_got = Received();
    }
    void TearDown() override
    {
        // A null entry means there is nothing to close, because build() failed early or the test
        // has closed the pipe already. The chain goes before the receiver, which its last element
        // is still linked to.
        if (head.entry) {
            EXPECT_EQ(PixPipeElementClose(&head), 0);
        }
        if (last.entry) {
            EXPECT_EQ(PixPipeElementClose(&last), 0);
        }
        PixTestReset();
    }

    // The chain, with the receiver after its last element.
    void build(const char *chain)
    {
        // A failed ASSERT leaves only build(), not the test that called it; the failure is still
        // recorded.
        ASSERT_EQ(PixPipeChainCreate(0, chain, &head, 0), 0);
        ASSERT_EQ(PixPipeElementCreate(0, receiver, &last, 1), 0);
        // Walks to the end of the chain: each element writes its successor into n, and a null
        // entry there means e is the last one. The receiver is hooked on behind it.
        PIXNEXTELEMENT e = head, n;
        for (;;) {
            ASSERT_EQ(e.entry(e.handle, PIX_DRV_GETNEXT, 0, LONG(INT_PTR(&n))), 0);
            if (!n.entry)
                break;
            e = n;
        }
        ASSERT_EQ(e.entry(e.handle, PIX_DRV_SETNEXT, LONG(INT_PTR(&last)), 0), 0);
    }

    // A page as the filter thread writes it: tags to the page's record, data in 16384-byte writes.
    void page(const std::vector<Tag> &tags, const std::vector<BYTE> &data)
    {
        LPVOID p = nullptr;
        ASSERT_EQ(PixPageOpen(&head, &p), 0);
        PIXNEXTELEMENT *r = PixPageRecord(p);
        ASSERT_NE(r, nullptr);
        for (const Tag &t : tags) {
            // A rational is sent as the address of its pair inside the caller's vector, which
            // stays alive for the whole call.
            LONG value = t.message == PIX_TAG_SET_RATIONAL ? LONG(INT_PTR(t.rational)) : t.value;
            ASSERT_EQ(r->entry(r->handle, t.message, t.tag, value), 0);
        }
        // The last write takes what is left: 87300 bytes go as five writes of 16384 and one of
        // 5380.
        for (size_t at = 0; at < data.size(); at += 16384)
            ASSERT_EQ(PixPageWrite(p, data.data() + at, DWORD(std::min<size_t>(16384, data.size() - at)), 0), 0);
        ASSERT_EQ(PixPageClose(p), 0);
    }

    // A depth of 24 is described as three samples of 8 bits, any other as one sample. The two
    // resolutions differ so that an exchange of them shows.
    static std::vector<Tag> format(LONG width, LONG rows, LONG bits, LONG orientation, LONG compression = 1)
    {
        std::vector<Tag> tags = {
            {PIX_TAG_SET_LONG, ISIS_TAG_SAMPLES_PER_PIXEL, bits == 24 ? 3 : 1, {}},
            {PIX_TAG_SET_LONG, ISIS_TAG_BITS_PER_SAMPLE, bits == 24 ? 8 : bits, {}},
            {PIX_TAG_SET_LONG, ISIS_TAG_IMAGE_WIDTH, width, {}},
            {PIX_TAG_SET_LONG, ISIS_TAG_IMAGE_LENGTH, rows, {}},
            {PIX_TAG_SET_RATIONAL, ISIS_TAG_XRESOLUTION, 0, {300, 1}},
            {PIX_TAG_SET_RATIONAL, ISIS_TAG_YRESOLUTION, 0, {200, 1}},
            {PIX_TAG_SET_LONG, ISIS_TAG_COMPRESSION, compression, {}},
        };
        // Orientation 0 sends no tag at all, for pages that only the filters are to turn.
        if (orientation)
            tags.push_back({PIX_TAG_SET_LONG, ISIS_TAG_ORIENTATION, orientation, {}});
        return tags;
    }

    // What a turned page must look like at the receiver. An odd number of turns exchanges sizes
    // and resolutions: 13x7 gives 256=7, 257=13 and 282=200/1. The orientation tag is absent from
    // the list, so an element that let it through would fail.
    static Lines expected_messages(LONG width, LONG rows, LONG bits, LONG turns)
    {
        bool quarter = turns % 2 == 1;
        return {"SPAGE",
                "NZONE",
                "277=" + std::to_string(bits == 24 ? 3 : 1),
                "258=" + std::to_string(bits == 24 ? 8 : bits),
                "256=" + std::to_string(quarter ? rows : width),
                "257=" + std::to_string(quarter ? width : rows),
                quarter ? "282=200/1" : "282=300/1",
                quarter ? "283=300/1" : "283=200/1",
                "259=1",
                "DATA",
                "EPAGE"};
    }

    PixipModule module;
    PIXNEXTELEMENT head = {};
    PIXNEXTELEMENT last = {};
};

// Orientations 2, 3 and 4 stand here for one, two and three clockwise quarter turns, hence the
// orientation - 1 below.
TEST_F(ElementTest, PixrotTurnsByTheOrientationTag)
{
    // Width 13 leaves padding bits in each row and width 16 none. The last two pages, 87300 and
    // 50000 bytes, need several writes and several pieces.
    struct Row {
        LONG bits, width, rows, orientation;
    } rows[] = {
        {1, 13, 7, 2}, {1, 13, 7, 3}, {1, 13, 7, 4}, {1, 16, 3, 2}, {8, 5, 3, 2},     {8, 5, 3, 3},
        {8, 5, 3, 4},  {24, 5, 3, 2}, {24, 5, 3, 3}, {24, 5, 3, 4}, {24, 300, 97, 2}, {1, 1000, 400, 4},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.bits) + " bits " + std::to_string(r.width) + "x" + std::to_string(r.rows) +
                     " orientation " + std::to_string(r.orientation));
        build("PIXROT,1");
        // Drops whatever reached the receiver while the pipe was being linked.
        g_got = Received();
        std::vector<BYTE> image = random_image(r.width, r.rows, r.bits, unsigned(r.width * r.orientation));
        page(format(r.width, r.rows, r.bits, r.orientation), image);
        LONG turns = r.orientation - 1;
        EXPECT_EQ(g_got.messages, expected_messages(r.width, r.rows, r.bits, turns));
        EXPECT_TRUE(g_got.data == plain_rotation(image, r.width, r.rows, r.bits, turns)) << "bytes differ";
        EXPECT_LE(g_got.largestPiece, 16384);
        ASSERT_EQ(PixPipeElementClose(&head), 0);
        ASSERT_EQ(PixPipeElementClose(&last), 0);
        // Emptied so that TearDown doesn't close the same elements a second time.
        head = last = PIXNEXTELEMENT();
    }
}

// Compression 4 keeps the page from being turned although its orientation asks for it. Tags,
// including 274=2, and data must arrive unchanged.
TEST_F(ElementTest, APageThatCannotBeTurnedGoesOnAsItCame)
{
    build("PIXROT");
    std::vector<BYTE> data = random_image(40, 4, 8, 1);
    page(format(40, 4, 8, 2, 4), data);
    EXPECT_EQ(g_got.messages, (Lines{"SPAGE", "NZONE", "277=1", "258=8", "256=40", "257=4", "282=300/1", "283=200/1", "259=4",
                                     "274=2", "DATA", "EPAGE"}));
    EXPECT_TRUE(g_got.data == data);
    // A page passed on has its own journal line, distinct from a page handled with 0 turns.
    EXPECT_EQ(module.journal(), (Lines{"PIXROT page passed"}));
}

// Between pages the elements pass everything on at once; a short last row is filled.
TEST_F(ElementTest, BetweenPagesMessagesPassStraightOn)
{
    build("PIXROT,1");
    // With pieces of at most 10 bytes the 36-byte page needs at least four.
    PixTestSetPieceSize(10);
    ASSERT_EQ(head.entry(head.handle, PIX_TAG_SET_LONG, 4922, 1), 0);
    ASSERT_EQ(head.entry(head.handle, PIX_DRV_NEXTPAGE, 0, 0), 0);
    EXPECT_EQ(g_got.messages, (Lines{"4922=1", "NEXTPAGE"}));
    g_got = Received();
    std::vector<BYTE> data(25, 0xFF); // 2 rows of 12 and one byte
    page(format(12, 3, 8, 1), data);
    // Three rows of 12 are due: byte 24 is the last one written, and byte 25 is the first of the
    // eleven zeros filled in.
    EXPECT_EQ(g_got.data.size(), 36u);
    EXPECT_EQ(g_got.data[24], 0xFF);
    EXPECT_EQ(g_got.data[25], 0x00);
    EXPECT_EQ(g_got.largestPiece, 10);
    EXPECT_EQ(module.journal(), (Lines{"PIXROT page 12x3x8 turns 0"}));
}

// "PIXIP" turns by the rotation filters of the chain that tag 5135 hands it.
TEST_F(ElementTest, PixipTurnsByTheChainsRotationFilters)
{
    // Must come before the first chain is created and outlive the last one, so it stands outside
    // the loop.
    ComScope com;
    // Turns add up: 1 + 2 gives 3 and PLAIN adds none. In the last row PIXROT makes one turn for
    // orientation 2 and PIXIP another for its filter.
    struct Row {
        const char *pipe;
        const char *filters;
        LONG orientation;
        LONG turns;
    } rows[] = {
        {"PIXIP", "ROTATE,1|PLAIN|ROTATE,2", 0, 3},
        {"PIXIP", "PLAIN", 0, 0},
        {"PIXROT,1|PIXIP", "ROTATE,1", 2, 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.pipe) + " " + r.filters);
        IPixFilterChain *chain = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_PixFilterChain, nullptr, CLSCTX_INPROC_SERVER, IID_IPixFilterChain,
                                   reinterpret_cast<void **>(&chain)),
                  S_OK);
        std::string f = r.filters;
        std::wstring wide(f.begin(), f.end());
        BSTR text = SysAllocString(wide.c_str());
        ASSERT_EQ(chain->LoadText(text), S_OK);
        SysFreeString(text);
        build(r.pipe);
        // Sent to the head before any page is open, so in the two-element pipe PIXROT hands it on
        // to PIXIP.
        ASSERT_EQ(head.entry(head.handle, PIX_TAG_SET_LONG, 5135, LONG(INT_PTR(chain))), 0);
        // The test gives up its own reference before the page, so the turns come out right only if
        // the element holds one too.
        chain->Release();
        g_got = Received();
        std::vector<BYTE> image = random_image(7, 4, 24, 3);
        page(format(7, 4, 24, r.orientation), image);
        EXPECT_EQ(g_got.messages, expected_messages(7, 4, 24, r.turns));
        EXPECT_TRUE(g_got.data == plain_rotation(image, 7, 4, 24, r.turns)) << "bytes differ";
        ASSERT_EQ(PixPipeElementClose(&head), 0);
        ASSERT_EQ(PixPipeElementClose(&last), 0);
        head = last = PIXNEXTELEMENT();
    }
    // Checked after the last pipe is closed: a reference to a chain that was never released would
    // show here.
    EXPECT_EQ(module.live(), 0);
}

} // namespace
