/*
 * Builds test pages, computes how they should look after a quarter turn, and feeds them to the
 * scan driver and reads them back. A test sets the format tags, makes bytes of the same size,
 * scripts them as one window in chosen chunks, reads the page and compares it with the plain turn.
 * The script is shared with other threads and is written under its lock. Journals are copied line
 * by line, for tests to check what the pipe and the module were asked to do.
 */
#include "filter_fixture.h"

std::vector<std::string> pipe_journal()
{
    std::vector<std::string> out;
    // A call without a buffer gives the number of lines, which is read once before the loop.
    for (LONG i = 0, n = PixTestPipeJournal(0, nullptr, 0); i < n; ++i) {
        char text[128] = {0};
        PixTestPipeJournal(i, text, sizeof text);
        out.push_back(text);
    }
    return out;
}

LONG journal_count(const std::vector<std::string> &journal, const std::string &line)
{
    return LONG(std::count(journal.begin(), journal.end(), line));
}

std::vector<std::string> pixip_journal()
{
    std::vector<std::string> out;
    // This call neither loads the module nor holds it. Once the module has left the process the
    // journal comes back empty, so a test that needs it must hold the module itself.
    HMODULE module = GetModuleHandleA(PIXIP_MODULE);
    auto read = module ? reinterpret_cast<PixIpTestJournalProc>(
                             reinterpret_cast<void *>(GetProcAddress(module, "PixIpTestJournal")))
                       : nullptr;
    if (!read)
        return out;
    for (LONG i = 0, n = read(0, nullptr, 0); i < n; ++i) {
        char text[128] = {0};
        read(i, text, sizeof text);
        out.push_back(text);
    }
    return out;
}

std::vector<BYTE> page_bytes(LONG width, LONG rows, LONG bits)
{
    const LONG rowBytes = (width * bits + 7) / 8;
    std::vector<BYTE> v(size_t(rowBytes * rows));
    // The i / 251 term shifts the pattern, which would otherwise repeat every 256 bytes: byte 0 is
    // 0, byte 256 is 1. Misplaced blocks therefore show.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = BYTE(i * 7 + i / 251);
    if (bits == 1 && width % 8) // the padding bits are clear
        for (LONG y = 0; y < rows; ++y)
            v[size_t(y * rowBytes + rowBytes - 1)] &= BYTE(0xFF << (8 - width % 8));
    // For 21 one-bit pixels a row takes 3 bytes, and the mask 0xF8 keeps the 5 used bits of the
    // last one.
    return v;
}

namespace {

bool pixel_bit(const std::vector<BYTE> &v, LONG rowBytes, LONG x, LONG y)
{
    return v[size_t(y * rowBytes + x / 8)] & (0x80 >> (x % 8));
}

} // namespace

std::vector<BYTE> turned(const std::vector<BYTE> &in, LONG width, LONG rows, LONG bits)
{
    const LONG inRow = (width * bits + 7) / 8, outWidth = rows, outRows = width, outRow = (outWidth * bits + 7) / 8;
    std::vector<BYTE> out(size_t(outRow * outRows), 0);
    for (LONG y = 0; y < outRows; ++y)
        for (LONG x = 0; x < outWidth; ++x) {
            // For 3 x 2 pixels the output is 2 x 3: its (0, 0) comes from input (0, 1), its (1, 0)
            // from input (0, 0).
            const LONG sx = y, sy = rows - 1 - x;
            if (bits == 1) {
                if (pixel_bit(in, inRow, sx, sy))
                    out[size_t(y * outRow + x / 8)] |= BYTE(0x80 >> (x % 8));
            } else {
                const LONG n = bits / 8;
                memcpy(&out[size_t(y * outRow + x * n)], &in[size_t(sy * inRow + sx * n)], size_t(n));
            }
        }
    return out;
}

void FilterThread::SetUp()
{
    // The extra tags are listed only while the base class sets up, and cleared after it so that a
    // later fixture does not inherit them.
    scan_extra_tags() = {
        {"ScanOrientation", kScanOrientation, 'L', FixtureChoice::MakeList({1, 2, 3, 4}, 1)},
        {"DataOrientation", kDataOrientation, 'L', FixtureChoice::MakeList({1, 2, 3, 4}, 1)},
        {"FilterChain", kFilterChain, 'A', FixtureChoice()},
        {"FilterChainEnabled", kFilterChainEnabled, 'L', FixtureChoice::MakeList({0, 1}, 0)},
    };
    ScanTest::SetUp();
    scan_extra_tags().clear();
    ASSERT_EQ(set_long(kDataOrientation, 2), 0); // a quarter from the scan orientation
}

void FilterThread::TearDown()
{
    ScanTest::TearDown();
    LONG pages = 0;
    EXPECT_EQ(PixTestLivePipe(&pages), 0);
    EXPECT_EQ(pages, 0);
}

void FilterThread::Format(LONG bits, LONG width, LONG rows)
{
    ASSERT_EQ(set_long(STAG_SAMPLES, bits == 24 ? 3 : 1), 0);
    ASSERT_EQ(set_long(STAG_BITS, bits == 1 ? 1 : 8), 0);
    ASSERT_EQ(set_long(STAG_PHOTOMETRIC, bits == 24 ? 2 : 0), 0);
    ASSERT_EQ(set_long(STAG_IMAGE_WIDTH, width), 0);
    ASSERT_EQ(set_long(STAG_IMAGE_LENGTH, rows), 0);
}

ScriptWindow FilterThread::Window(const std::vector<BYTE> &bytes, std::initializer_list<size_t> chunks)
{
    ScriptWindow w;
    size_t at = 0;
    for (size_t n : chunks) {
        // A size beyond the end is cut: 39 bytes in chunks of 5, 17 and 1000 become 5, 17 and 17.
        n = std::min(n, bytes.size() - at);
        w.chunks.push_back(ScriptChunk{std::vector<BYTE>(bytes.begin() + LONG(at), bytes.begin() + LONG(at + n))});
        at += n;
    }
    if (at < bytes.size())
        w.chunks.push_back(ScriptChunk{std::vector<BYTE>(bytes.begin() + LONG(at), bytes.end())});
    return w;
}

void FilterThread::Script(const std::vector<BYTE> &bytes, std::initializer_list<size_t> chunks)
{
    ScriptWindow w = Window(bytes, chunks);
    std::lock_guard<std::mutex> g(scan_script_lock());
    scan_script().windows = {w};
}

LONG FilterThread::Page(std::vector<BYTE> *got)
{
    size_t before = scan_next().bytes.size();
    LONG status = call(PIX_DRV_SPAGE);
    // Zero from the start of the page and positive answers to data reads go on; a negative one
    // ends the loop, so a failed start reads nothing. The end of the stack is left to the caller.
    while (status == 0 || status > 0)
        status = data(30000);
    got->assign(scan_next().bytes.begin() + LONG(before), scan_next().bytes.end());
    return status;
}
