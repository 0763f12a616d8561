// The vector forms of the fix-up loops against the plain forms: the same
// bytes through every layer and bit depth, and the same bytes around the
// loops' own output.
#include "fixup_kernels.h"
#include "scan_fixture.h"

#include <algorithm>

namespace {

// A linear congruential generator whose bytes depend on nothing but n and the seed, so a failing
// case gives the same input on every run.
std::vector<BYTE> noise(size_t n, unsigned seed)
{
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very few
        // steps.
        v[i] = BYTE(seed >> 16);
    }
    return v;
}

// Splits bytes into chunks of the given sizes, cycling through them.
std::vector<ScriptChunk> chunks_of(const std::vector<BYTE> &bytes, const std::vector<size_t> &sizes)
{
    std::vector<ScriptChunk> out;
    // `at` is the offset of the next chunk and `i` cycles through the sizes. The sizes must hold
    // at least one that is not zero, or `at` never reaches the end.
    for (size_t at = 0, i = 0; at < bytes.size(); ++i) {
        // The last chunk is cut to what is left: 3001 bytes by {17, 1, 1000} give 17, 1, 1000, 17,
        // 1, 1000, 17, 1 and 947.
        size_t n = std::min(sizes[i % sizes.size()], bytes.size() - at);
        ScriptChunk c;
        c.bytes.assign(bytes.begin() + LONG(at), bytes.begin() + LONG(at + n));
        out.push_back(c);
        at += n;
    }
    return out;
}

// One scan to compare: the tags for each side, and how many bytes of noise the device delivers.
struct Case {
    const char *name;
    std::vector<TagSet> driverTags;
    std::vector<ScriptTag> deviceTags;
    size_t bytes;
    LONG alignment = 1;
    bool gray4 = false;
};

std::vector<Case> cases()
{
    // The byte counts of the plane cases are bytes per line * 3 planes * lines, each line rounded
    // up to whole bytes: 35 samples of 4 bits are 140 bits, so 18 bytes.
    auto rgb_planes = [](LONG width) {
        return std::vector<TagSet>{{STAG_SAMPLES, 3}, {STAG_PHOTOMETRIC, 2}, {STAG_PLANAR, 5000}, {STAG_IMAGE_WIDTH, width}};
    };
    std::vector<Case> c = {
        {"inversion, 8-bit grey", {{STAG_PHOTOMETRIC, 1}}, {}, 40001},
        {"inversion, 1 bit", {{STAG_PHOTOMETRIC, 1}}, {{STAG_BITS, 1}}, 3001},
        {"inversion, RGB", {{STAG_SAMPLES, 3}, {STAG_PHOTOMETRIC, 0}}, {}, 16387},
        {"grey packing, width 1001", {{STAG_BITS, 4}, {STAG_IMAGE_WIDTH, 1001}}, {{STAG_BITS, 8, false}}, 5005, 1, true},
        {"grey packing, width 37", {{STAG_BITS, 4}, {STAG_IMAGE_WIDTH, 37}}, {{STAG_BITS, 8, false}}, 37 * 9, 1, true},
        {"pad stripping, width 101 in 104", {{STAG_IMAGE_WIDTH, 101}}, {}, 104 * 21, 4},
        {"interleave, 8 bits, width 37", rgb_planes(37), {}, 37 * 3 * 7},
        {"interleave, 8 bits, width 1000", rgb_planes(1000), {}, 1000 * 3 * 4},
        {"interleave, 8 bits, lines padded to 4", rgb_planes(101), {}, 104 * 3 * 5, 4},
        {"interleave, 16 bits", rgb_planes(33), {{STAG_BITS, 16}}, 66 * 3 * 3},
        {"interleave, 4 bits", rgb_planes(35), {{STAG_BITS, 4}}, 18 * 3 * 3},
        {"interleave, 2 bits", rgb_planes(35), {{STAG_BITS, 2}}, 9 * 3 * 3},
        {"interleave, 1 bit", rgb_planes(35), {{STAG_BITS, 1}}, 5 * 3 * 3},
    };
    const struct {
        LONG bits;
        const char *name;
    } palettes[] = {{8, "palette, 8 bits"}, {4, "palette, 4 bits"}, {2, "palette, 2 bits"}, {1, "palette, 1 bit"}};
    for (const auto &p : palettes) {
        // Three samples per pixel in one line, rounded up to whole bytes: at 1 bit, 53 * 3 = 159
        // bits give 20 bytes, so five lines are 100.
        const LONG bits = p.bits, width = 53, line = (width * 3 * bits + 7) / 8;
        c.push_back({p.name,
                     {{STAG_PHOTOMETRIC, 3}, {STAG_IMAGE_WIDTH, width}},
                     {{STAG_SAMPLES, 3}, {STAG_BITS, bits}, {STAG_PLANAR, 1}},
                     size_t(line * 5)});
    }
    return c;
}

class Kernels : public ScanTest {
protected:
    // The chosen forms are set through free functions and outlive the fixture. This runs after a
    // failed ASSERT too, so a test that stops halfway doesn't leave its choice to the next one.
    void TearDown() override
    {
        SDKFixTestUseKernels(nullptr);
        PixTestSetInvertPlain(FALSE);
        ScanTest::TearDown();
    }

    // The bytes that reach the next element for the case's data.
    std::vector<BYTE> scan(const Case &k, const std::vector<ScriptChunk> &chunks)
    {
        // EXPECT and not ASSERT, since ASSERT returns without a value and this method returns the
        // bytes.
        EXPECT_EQ(scan_window(k.driverTags, k.deviceTags, chunks, k.alignment, k.gray4, 60001),
                  status_of(PIX_ERR_END_OF_ZONE));
        // Ends the stack so that the next scan on the same driver starts from the idle state.
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
        return scan_next().bytes;
    }
};

// Chunks that end at odd offsets and in one-byte tails, widths that are no
// multiple of 16: both forms give the same bytes.
TEST_F(Kernels, VectorFormsGiveThePlainBytesThroughEveryLayer)
{
    const SDKFixKernelsC &vector = SDKFixTestVectorKernels();
    // The same pointer in both tables means there is no vector form here, and the test would
    // compare the plain loops with themselves.
    if (vector.gray4 == SDKFixPlainKernels().gray4)
        GTEST_SKIP() << "this CPU has no SSE2";
    for (const Case &k : cases()) {
        SCOPED_TRACE(k.name);
        const std::vector<BYTE> input = noise(k.bytes, unsigned(k.bytes));
        // The largest case has 40001 bytes, so the first split passes each input as one chunk; the
        // others make lines and pixels straddle chunks.
        const std::vector<std::vector<size_t>> splits = {{65536}, {1, 4095, 33, 1}, {17, 1, 1000}};
        for (const std::vector<size_t> &sizes : splits) {
            const std::vector<ScriptChunk> chunks = chunks_of(input, sizes);
            SDKFixTestUseKernels(&SDKFixPlainKernels());
            // Inversion has a switch of its own beside the kernel table, so both must change
            // together for each run.
            PixTestSetInvertPlain(TRUE);
            const std::vector<BYTE> plain = scan(k, chunks);
            SDKFixTestUseKernels(&vector);
            PixTestSetInvertPlain(FALSE);
            const std::vector<BYTE> fast = scan(k, chunks);
            // Two empty results would be equal and prove nothing.
            ASSERT_FALSE(plain.empty());
            ASSERT_EQ(fast, plain) << "chunks from " << sizes[0];
        }
    }
}

// Each loop at every length up to a few vector steps, from odd offsets:
// the same output, and the bytes around it (between the spread bytes too)
// untouched.
TEST(FixKernels, VectorFormsWriteOnlyWhatThePlainFormsWrite)
{
    const SDKFixKernelsC &plain = SDKFixPlainKernels(), &vector = SDKFixTestVectorKernels();
    if (vector.gray4 == plain.gray4)
        GTEST_SKIP() << "this CPU has no SSE2";
    const std::vector<BYTE> in = noise(4 * 80 + 8, 7);
    using Form = void (*)(const BYTE *, BYTE *, LONG);
    struct Loop {
        const char *name;
        // A member pointer, so that one row picks the same loop from the plain and the vector
        // table.
        Form SDKFixKernelsC::*kernel;
        size_t inPer, outPer; // bytes per count
    } loops[] = {
        {"gray4", &SDKFixKernelsC::gray4, 2, 1},
        {"spread3", &SDKFixKernelsC::spread3, 1, 3},
        {"cube6", &SDKFixKernelsC::cube6, 3, 1},
    };
    for (const Loop &l : loops) {
        // From 0, where nothing may be written, to 80, five steps of 16, so every remainder of a
        // step occurs.
        for (LONG count = 0; count <= 80; ++count) {
            for (size_t offset : {0u, 1u, 3u}) {
                SCOPED_TRACE(std::string(l.name) + " count " + std::to_string(count) + " offset " + std::to_string(offset));
                // Output starts at 16 + offset, which leaves a margin on both sides: for spread3
                // it ends by 19 + 240 = 259 of 304 bytes. Both buffers start with the same fill,
                // so a stray write by one form shows as a difference.
                std::vector<BYTE> a(l.outPer * 80 + 64, 0xA5), b = a;
                (plain.*l.kernel)(in.data() + offset, a.data() + 16 + offset, count);
                (vector.*l.kernel)(in.data() + offset, b.data() + 16 + offset, count);
                ASSERT_EQ(a, b);
            }
        }
    }
}

} // namespace
