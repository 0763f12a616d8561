// The fix-up layers' byte loops. The vector forms are built for their own
// instruction set through target attributes, so the rest of the driver keeps
// its minimum CPU; they are chosen only when CPUID reports the set. Each does
// the whole 16-byte steps that stay inside its buffers and leaves the rest to
// the plain form.

#include "fixup_kernels.h"

#include <cpuid.h>
#include <emmintrin.h>
#include <tmmintrin.h>

#include <atomic>

namespace {

// ---- plain forms ----

// A sample's sixth, 0 to 5: value x 6 / 256.
struct SixthTable {
    BYTE v[256];
    constexpr SixthTable() : v()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = BYTE(i * 6 / 256);
    }
};
constexpr SixthTable kSixth;

void gray4_plain(const BYTE *in, BYTE *out, LONG pairs)
{
    for (LONG i = 0; i < pairs; ++i)
        out[i] = BYTE((in[2 * i] & 0xF0) | (in[2 * i + 1] >> 4));
}

void spread3_plain(const BYTE *in, BYTE *out, LONG count)
{
    for (LONG i = 0; i < count; ++i)
        out[3 * i] = in[i];
}

void cube6_plain(const BYTE *in, BYTE *out, LONG pixels)
{
    for (LONG i = 0; i < pixels; ++i, in += 3)
        out[i] = BYTE((kSixth.v[in[0]] * 6 + kSixth.v[in[1]]) * 6 + kSixth.v[in[2]]);
}

// ---- vector forms ----
// Threads may start with a stack aligned to 4 bytes only: the vector forms
// align their own frame.
#define SDK_VECTOR(set) __attribute__((target(set), force_align_arg_pointer))
#define SDK_VECTOR_PART(set) __attribute__((target(set)))

// Shuffle masks for 16 pixels of 3 bytes: for byte k of 16, the source byte
// 3k + c (c the sample) when it lies in the 16-byte register r, else 0x80.
struct TripleMasks {
    alignas(16) BYTE gather[3][3][16]; // [sample][register][k]
    alignas(16) BYTE spread[3][16];    // [register][k]: where input byte i goes (byte 3i)
    alignas(16) BYTE keep[3][16];      // [register][k]: 0xFF where the output byte stays
    constexpr TripleMasks() : gather(), spread(), keep()
    {
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 16; ++k) {
                    int at = 3 * k + c - 16 * r;
                    gather[c][r][k] = BYTE(at >= 0 && at < 16 ? at : 0x80);
                }
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 16; ++k) {
                int at = 16 * r + k;
                spread[r][k] = BYTE(at % 3 == 0 ? at / 3 : 0x80);
                keep[r][k] = BYTE(at % 3 == 0 ? 0x00 : 0xFF);
            }
    }
};
constexpr TripleMasks kTriples;

SDK_VECTOR_PART("sse2") inline __m128i load(const BYTE *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
SDK_VECTOR_PART("sse2") inline void store(BYTE *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
SDK_VECTOR_PART("sse2") inline __m128i mask(const BYTE *m) { return _mm_load_si128(reinterpret_cast<const __m128i *>(m)); }

SDK_VECTOR("sse2") void gray4_sse2(const BYTE *in, BYTE *out, LONG pairs)
{
    // A 16-bit lane holds a pair: the first byte low, the second high.
    const __m128i high = _mm_set1_epi16(0x00F0);
    LONG i = 0;
    for (; i + 16 <= pairs; i += 16) {
        __m128i a = load(in + 2 * i), b = load(in + 2 * i + 16);
        a = _mm_or_si128(_mm_and_si128(a, high), _mm_srli_epi16(a, 12));
        b = _mm_or_si128(_mm_and_si128(b, high), _mm_srli_epi16(b, 12));
        store(out + i, _mm_packus_epi16(a, b));
    }
    gray4_plain(in + 2 * i, out + i, pairs - i);
}

// Writes 48 output bytes a step, keeping the two of every three it does not
// own: a step runs only while its last byte is inside the output (one input
// byte to spare).
SDK_VECTOR("ssse3") void spread3_ssse3(const BYTE *in, BYTE *out, LONG count)
{
    LONG i = 0;
    for (; i + 17 <= count; i += 16) {
        const __m128i v = load(in + i);
        BYTE *o = out + 3 * i;
        for (int r = 0; r < 3; ++r) {
            __m128i kept = _mm_and_si128(load(o + 16 * r), mask(kTriples.keep[r]));
            store(o + 16 * r, _mm_or_si128(kept, _mm_shuffle_epi8(v, mask(kTriples.spread[r]))));
        }
    }
    spread3_plain(in + i, out + 3 * i, count - i);
}

SDK_VECTOR_PART("ssse3") inline __m128i gather(const __m128i src[3], int sample)
{
    __m128i v = _mm_shuffle_epi8(src[0], mask(kTriples.gather[sample][0]));
    v = _mm_or_si128(v, _mm_shuffle_epi8(src[1], mask(kTriples.gather[sample][1])));
    return _mm_or_si128(v, _mm_shuffle_epi8(src[2], mask(kTriples.gather[sample][2])));
}

// The cube index of 8 pixels whose samples are in 16-bit lanes.
SDK_VECTOR_PART("ssse3") inline __m128i cube_lanes(__m128i r, __m128i g, __m128i b)
{
    const __m128i six = _mm_set1_epi16(6), thirtySix = _mm_set1_epi16(36);
    r = _mm_srli_epi16(_mm_mullo_epi16(r, six), 8);
    g = _mm_srli_epi16(_mm_mullo_epi16(g, six), 8);
    b = _mm_srli_epi16(_mm_mullo_epi16(b, six), 8);
    return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, thirtySix), _mm_mullo_epi16(g, six)), b);
}

SDK_VECTOR("ssse3") void cube6_ssse3(const BYTE *in, BYTE *out, LONG pixels)
{
    const __m128i zero = _mm_setzero_si128();
    LONG i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const __m128i src[3] = {load(in + 3 * i), load(in + 3 * i + 16), load(in + 3 * i + 32)};
        const __m128i r = gather(src, 0), g = gather(src, 1), b = gather(src, 2);
        const __m128i low = cube_lanes(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(g, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = cube_lanes(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(g, zero), _mm_unpackhi_epi8(b, zero));
        store(out + i, _mm_packus_epi16(low, high));
    }
    cube6_plain(in + 3 * i, out + i, pixels - i);
}

// ---- choice ----
// A vector form is used where CPUID reports its set and, timed once on a
// few buffers, it clearly beats the plain form: emulators and some older
// CPUs run the shuffles slower than the byte loop.

const SDKFixKernelsC kPlain = {"plain", gray4_plain, spread3_plain, cube6_plain};

constexpr LONG kTrialBytes = 12288; // of input, a multiple of 6
constexpr int kTrials = 5;
constexpr int kMarginPercent = 90; // a vector form must take at most this share of the plain form's time

template <class Kernel> LONGLONG best_ticks(Kernel kernel, const BYTE *in, BYTE *out, LONG n)
{
    LONGLONG best = -1;
    for (int i = 0; i < kTrials; ++i) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        kernel(in, out, n);
        QueryPerformanceCounter(&end);
        LONGLONG t = end.QuadPart - start.QuadPart;
        if (best < 0 || t < best)
            best = t;
    }
    return best;
}

template <class Kernel> bool faster(Kernel vector, Kernel plain, LONG n)
{
    static BYTE in[kTrialBytes], out[3 * kTrialBytes];
    for (LONG i = 0; i < kTrialBytes; ++i)
        in[i] = BYTE(i * 7);
    return best_ticks(vector, in, out, n) * 100 < best_ticks(plain, in, out, n) * kMarginPercent;
}

SDKFixKernelsC choose_best()
{
    SDKFixKernelsC k = kPlain;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(d & bit_SSE2))
        return k;
    const bool ssse3 = (c & bit_SSSE3) != 0;
    if (faster(gray4_sse2, gray4_plain, kTrialBytes / 2))
        k.gray4 = gray4_sse2;
    if (ssse3 && faster(spread3_ssse3, spread3_plain, kTrialBytes))
        k.spread3 = spread3_ssse3;
    if (ssse3 && faster(cube6_ssse3, cube6_plain, kTrialBytes / 3))
        k.cube6 = cube6_ssse3;
    k.name = k.gray4 == gray4_sse2 ? (k.spread3 != spread3_plain || k.cube6 != cube6_plain ? "sse2, ssse3" : "sse2")
                                   : (k.spread3 != spread3_plain || k.cube6 != cube6_plain ? "ssse3" : "plain");
    return k;
}

// The vector forms whatever they cost, for the tests that compare them.
SDKFixKernelsC all_vector()
{
    SDKFixKernelsC k = kPlain;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(d & bit_SSE2))
        return k;
    k.name = "sse2";
    k.gray4 = gray4_sse2;
    if (c & bit_SSSE3) {
        k.name = "sse2, ssse3";
        k.spread3 = spread3_ssse3;
        k.cube6 = cube6_ssse3;
    }
    return k;
}

std::atomic<const SDKFixKernelsC *> g_forced{nullptr};

} // namespace

const SDKFixKernelsC &SDKFixPlainKernels() { return kPlain; }

const SDKFixKernelsC &SDKFixBestKernels()
{
    static const SDKFixKernelsC best = choose_best();
    return best;
}

const SDKFixKernelsC &SDKFixKernels()
{
    const SDKFixKernelsC *forced = g_forced.load(std::memory_order_relaxed);
    return forced ? *forced : SDKFixBestKernels();
}

void SDKFixTestUseKernels(const SDKFixKernelsC *kernels) { g_forced = kernels; }

const SDKFixKernelsC &SDKFixTestVectorKernels()
{
    static const SDKFixKernelsC vector = all_vector();
    return vector;
}
