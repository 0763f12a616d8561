#include "ring_reference.h"

#include "fixup_kernels.h"
#include "isis_runtime.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kSpins = 4000;          // looks before a wait (as the queues do)
constexpr LONG kInvertPiece = 16384;  // the run time's invert takes at most this much
constexpr LONG kOutputMessage = 65536; // the layers' output messages
constexpr LONG kPaletteMessage = 8192;
constexpr DWORD kWaitMs = 10;         // a wait's longest sleep

// One side's index, and its wait for the other side: a spin, then an event
// that the other side sets after it moved its index while this one waits.
struct alignas(64) Side {
    std::atomic<LONGLONG> index{0};
    std::atomic<bool> waiting{false};
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ~Side() { CloseHandle(event); }

    template <class Ready> void WaitUntil(Ready ready)
    {
        for (;;) {
            for (int i = 0; i < kSpins; ++i) {
                if (ready())
                    return;
                YieldProcessor();
            }
            waiting = true;
            if (!ready())
                WaitForSingleObject(event, kWaitMs);
            waiting = false;
        }
    }
    // Moves the index on and wakes the other side when it waits.
    void Move(LONGLONG to, Side &other)
    {
        index.store(to);
        if (other.waiting.load())
            SetEvent(other.event);
    }
};

// The application's reads: each fills a buffer of the read size from the
// pieces in turn and counts what it passed on.
class Reads {
public:
    explicit Reads(LONG size) : m_buffer(size_t(size)), m_size(size) {}
    void Put(const BYTE *p, LONG n)
    {
        while (n > 0) {
            LONG take = std::min(n, m_size - m_fill);
            memcpy(m_buffer.data() + m_fill, p, size_t(take));
            m_fill += take;
            p += take;
            n -= take;
            if (m_fill == m_size)
                Send();
        }
    }
    void Send()
    {
        m_sent += m_fill;
        m_fill = 0;
    }
    LONGLONG Sent() const { return m_sent; }

private:
    std::vector<BYTE> m_buffer;
    LONG m_size;
    LONG m_fill = 0;
    LONGLONG m_sent = 0;
};

// The consumer's side of one layer: what it does with each chunk.
class Work {
public:
    Work(const RingSpec &setup, Reads &reads)
        : m_spec(setup), m_kernels(*setup.kernels), m_reads(reads), m_out(size_t(kOutputMessage) + 64)
    {
        m_strip.Start(setup.line, setup.pad);
    }

    void Chunk(BYTE *p, LONG n)
    {
        switch (m_spec.work) {
        case RingWork::kCopy:
            m_reads.Put(p, n);
            break;
        case RingWork::kInvert:
            for (LONG done = 0; done < n; done += kInvertPiece)
                PixInvertBytes(p + done, p + done, DWORD(std::min(n - done, kInvertPiece)));
            m_reads.Put(p, n);
            break;
        case RingWork::kGray4:
            for (LONG done = 0; done < n; done += 2 * kOutputMessage) {
                LONG pairs = std::min(n - done, 2 * kOutputMessage) / 2;
                m_kernels.gray4(p + done, m_out.data(), pairs);
                m_reads.Put(m_out.data(), pairs);
            }
            break;
        case RingWork::kStrip:
            Strip(p, n);
            break;
        case RingWork::kInterleave:
            Interleave(p, n);
            break;
        case RingWork::kPalette:
            Palette(p, n);
            break;
        }
    }

    void End()
    {
        if (m_pos > 0)
            m_reads.Put(m_out.data(), m_pos);
        m_reads.Send();
    }

private:
    void Strip(BYTE *p, LONG n) { m_reads.Put(p, m_strip.Compact(p, n)); }

    // Plane lines that start at chunk boundaries (the line divides the chunk).
    void Interleave(const BYTE *p, LONG n)
    {
        const LONG chunky = 3 * m_spec.line;
        for (LONG at = 0; at + m_spec.line <= n; at += m_spec.line) {
            m_kernels.spread3(p + at, m_out.data() + m_pos + m_plane, m_spec.line);
            if (++m_plane < 3)
                continue;
            m_plane = 0;
            m_pos += chunky;
            if (kOutputMessage - m_pos < chunky) {
                m_reads.Put(m_out.data(), m_pos);
                m_pos = 0;
            }
        }
    }

    void Palette(const BYTE *p, LONG n)
    {
        LONG i = 0;
        while (m_carried > 0 && i < n) { // a triple begun in the last chunk
            m_carry[m_carried++] = p[i++];
            if (m_carried == 3) {
                m_kernels.cube6(m_carry, m_out.data() + m_pos, 1);
                PaletteWrote(1);
                m_carried = 0;
            }
        }
        while (n - i >= 3) {
            LONG k = std::min((n - i) / 3, kPaletteMessage - m_pos);
            m_kernels.cube6(p + i, m_out.data() + m_pos, k);
            i += 3 * k;
            PaletteWrote(k);
        }
        while (i < n)
            m_carry[m_carried++] = p[i++];
    }

    void PaletteWrote(LONG k)
    {
        m_pos += k;
        if (m_pos == kPaletteMessage) {
            m_reads.Put(m_out.data(), m_pos);
            m_pos = 0;
        }
    }

    const RingSpec &m_spec;
    const SDKFixKernelsC &m_kernels;
    Reads &m_reads;
    std::vector<BYTE> m_out;
    LONG m_pos = 0;
    SDKFixStripC m_strip;
    // ---- interleave ----
    LONG m_plane = 0;
    // ---- palette ----
    BYTE m_carry[3] = {};
    LONG m_carried = 0;
};

} // namespace

double ring_run(const RingSpec &setup)
{
    const LONG slots = std::max<LONG>(2, setup.ringBytes / setup.chunk);
    std::vector<BYTE> ring(size_t(slots) * size_t(setup.chunk));
    const LONGLONG chunks = setup.total / setup.chunk;
    Side put, taken; // the producer's and the consumer's
    Reads reads(setup.readSize);
    Work work(setup, reads);

    LARGE_INTEGER start, end, freq;
    std::atomic<bool> ready{false}, go{false};
    std::thread producer([&] {
        if (setup.producerCores)
            SetThreadAffinityMask(GetCurrentThread(), setup.producerCores);
        ready = true;
        while (!go.load())
            YieldProcessor();
        LONG at = 0;
        for (LONGLONG c = 0; c < chunks; ++c) {
            put.WaitUntil([&] { return c - taken.index.load() < slots; });
            if (at + setup.chunk > setup.sourceSize)
                at = 0;
            memcpy(ring.data() + size_t(c % slots) * size_t(setup.chunk), setup.source + at, size_t(setup.chunk));
            at += setup.chunk;
            put.Move(c + 1, taken);
        }
    });
    // The thread's start is not the ring's: the clock runs from both sides ready.
    while (!ready.load())
        Sleep(0);
    QueryPerformanceCounter(&start);
    go = true;
    for (LONGLONG c = 0; c < chunks; ++c) {
        taken.WaitUntil([&] { return put.index.load() > c; });
        work.Chunk(ring.data() + size_t(c % slots) * size_t(setup.chunk), setup.chunk);
        taken.Move(c + 1, put);
    }
    work.End();
    producer.join();
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&freq);
    if (reads.Sent() == 0)
        return 0;
    return double(chunks * setup.chunk) * double(freq.QuadPart) / double(end.QuadPart - start.QuadPart);
}
