// The THR.DLL stand-in's thresholding, through the calls that ThrOpen puts
// into a context: known pixels give known bits, rows split anywhere, reads
// in pieces of the output buffer, and the hooks' journal and failures.
#include "thr.h"
#include "ini_fixture.h"
#include "thr_hooks.h"
#include "tests/hook_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using Lines = std::vector<std::string>;

class ThrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(module, nullptr);
        proc<ThrTestResetProc>("ThrTestReset")();
        memset(&context, 0, sizeof context);
        ASSERT_EQ(proc<THROPENPROC>("ThrOpen")(0x3000000, &context), 0);
        ASSERT_NE(context.setGeneric, nullptr);
        ASSERT_NE(context.write, nullptr);
        ASSERT_NE(context.read, nullptr);
    }
    void TearDown() override { EXPECT_EQ(proc<THRCLOSEPROC>("ThrClose")(&context), 0); }

    template <class F> F proc(const char *name)
    {
        return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    }
    Lines journal() { return hook_journal(proc<ThrTestJournalProc>("ThrTestJournal")); }

    LONG generic(LONG brightness, LONG contrast)
    {
        LONG settings[8] = {brightness, contrast, 2};
        return context.setGeneric(&context, settings);
    }
    // A window as the thresholding layer writes it: the first write with 24,
    // each piece its own write.
    LONG write(const Bytes &data, LONG width, const std::vector<size_t> &pieces, LONG samples = 3,
               LONG compression = 0)
    {
        memset(&params, 0, sizeof params);
        params.sourceWidth = width;
        params.sourceLength = LONG(data.size() / size_t(width * samples));
        params.sourceCompression = compression;
        params.bitsPerSample = 8;
        params.samplesPerPixel = samples;
        params.word32 = 2;
        params.resolution2 = 200;
        params.resolution = 300;
        params.first = 24;
        size_t at = 0;
        for (size_t i = 0; at < data.size() || i == 0; ++i) {
            size_t n = i < pieces.size() ? pieces[i] : data.size() - at;
            params.source = data.data() + at;
            params.sourceBytes = LONG(n);
            if (LONG status = context.write(&context, &params))
                return status;
            at += n;
        }
        return 0;
    }
    // Reads until a read writes less than a full buffer; answers the sizes read.
    std::vector<LONG> read_all(Bytes &out, LONG size = 8192)
    {
        std::vector<LONG> sizes;
        Bytes buffer(size_t(size), 0xEE);
        do {
            params.output = buffer.data();
            params.outputSize = size;
            if (context.read(&context, &params) != 0)
                return {-1};
            sizes.push_back(params.outputWritten);
            out.insert(out.end(), buffer.begin(), buffer.begin() + params.outputWritten);
        } while (params.outputWritten == size);
        return sizes;
    }

    HMODULE module = LoadLibraryA(program_file("THR.dll").c_str());
    THRCONTEXT context;
    THRPARAMS params;
};

// RGB pixels: black, white, grey 128 and 127, red (luminance 77), green
// (150), blue (29), yellow (227), dark grey 60, grey 100.
const Bytes kPixels = {0,   0,   0, 255, 255, 255, 128, 128, 128, 127, 127, 127, 255, 0,  0,
                       0,   255, 0, 0,   0,   255, 255, 255, 0,   60,  60,  60,  100, 100, 100};

TEST_F(ThrTest, PixelsDarkerThanTheThresholdAreSetBits)
{
    struct Row {
        LONG brightness, contrast;
        std::vector<size_t> pieces; // sizes of the writes
        Bytes bits;                 // two bytes per row
    } rows[] = {
        {50, 50, {}, {0x9A, 0xC0}},            // threshold 128: black, 127, red, blue, 60, 100
        {50, 50, {1, 2, 26, 1}, {0x9A, 0xC0}}, // the same rows split anywhere
        {70, 50, {7}, {0x8A, 0x80}},           // 88: black, red, blue, 60
        {50, 80, {30}, {0xBE, 0xC0}},          // 158: grey 128 and green too
        {0, 100, {}, {0xFF, 0xC0}},            // 278, taken as 256: every pixel
        {100, 0, {}, {0x00, 0x00}},            // -22, taken as 0: none
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.brightness) + "/" + std::to_string(r.contrast));
        ASSERT_EQ(generic(r.brightness, r.contrast), 0);
        ASSERT_EQ(write(kPixels, 10, r.pieces), 0);
        EXPECT_EQ(params.first, 0) << "the first word is cleared for the later writes";
        Bytes out;
        EXPECT_EQ(read_all(out), (std::vector<LONG>{2}));
        EXPECT_EQ(out, r.bits);
        EXPECT_EQ(params.outputWidth, 10);
        EXPECT_EQ(params.outputLength, 1);
        EXPECT_EQ(params.outputXResolution, 300);
        EXPECT_EQ(params.outputYResolution, 200);
    }
}

TEST_F(ThrTest, GreySamplesAreTheirOwnLuminanceAndAPartialRowIsDropped)
{
    Bytes grey = {0, 127, 128, 255, 10, 200, 3}; // three rows of two and one byte more
    ASSERT_EQ(generic(50, 50), 0);
    ASSERT_EQ(write(grey, 2, {3, 4}, 1), 0);
    Bytes out;
    EXPECT_EQ(read_all(out), (std::vector<LONG>{3}));
    EXPECT_EQ(out, (Bytes{0xC0, 0x00, 0x80}));
    EXPECT_EQ(params.outputLength, 3);
}

// 16384 bytes of output: two full reads and a third that writes nothing.
TEST_F(ThrTest, TheImageIsReadInPiecesOfTheBuffer)
{
    Bytes black(64 * 3 * 2048, 0);
    ASSERT_EQ(generic(50, 50), 0);
    ASSERT_EQ(write(black, 64, {5000, 100000}), 0);
    Bytes out;
    EXPECT_EQ(read_all(out), (std::vector<LONG>{8192, 8192, 0}));
    EXPECT_EQ(out, Bytes(16384, 0xFF));
    EXPECT_EQ(params.outputWidth, 64);
    EXPECT_EQ(params.outputLength, 2048);
    Bytes again;
    EXPECT_EQ(read_all(again), (std::vector<LONG>{0}));
}

TEST_F(ThrTest, DataItCannotTakeAnswersNonZero)
{
    EXPECT_EQ(generic(50, 50), 0);
    EXPECT_EQ(write(kPixels, 10, {}, 3, 0x4745504A), 4) << "JPEG";
    EXPECT_EQ(write(kPixels, 10, {}, 2), 3) << "two samples";
    memset(&params, 0, sizeof params);
    params.source = kPixels.data();
    params.sourceBytes = 3;
    EXPECT_NE(context.write(&context, &params), 0) << "a write before a window's first";
    EXPECT_NE(context.setGeneric(&context, nullptr), 0);
    EXPECT_NE(context.read(&context, nullptr), 0);
    THRCONTEXT closed = context;
    ASSERT_EQ(proc<THRCLOSEPROC>("ThrClose")(&context), 0);
    EXPECT_EQ(closed.write(&context, &params), 1) << "a closed thresholder";
    ASSERT_EQ(proc<THROPENPROC>("ThrOpen")(0x2000000, &context), 0);
}

TEST_F(ThrTest, TheJournalNamesEachCallAndTheNthCallCanFail)
{
    proc<ThrTestFailCallProc>("ThrTestFailCall")("ThrWrite", 2, 7);
    ASSERT_EQ(generic(60, 40), 0);
    EXPECT_EQ(write(kPixels, 10, {6, 6, 18}), 7);
    Bytes out;
    EXPECT_EQ(read_all(out, 16), (std::vector<LONG>{0}));
    EXPECT_EQ(journal(), (Lines{"ThrOpen(0x3000000)", "ThrSetGeneric(60,40)", "ThrWrite(6)", "ThrWrite(6)", "ThrRead(16)"}));
    ASSERT_EQ(write(kPixels, 10, {6, 6, 18}), 0) << "only that call failed";
    proc<ThrTestSetStatusProc>("ThrTestSetStatus")("ThrRead", 5);
    EXPECT_EQ(read_all(out), (std::vector<LONG>{-1}));
}

} // namespace
