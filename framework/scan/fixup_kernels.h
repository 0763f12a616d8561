// The inner loops of the fix-up layers over whole bytes, in a plain form for
// any CPU and, where the CPU has SSE2 or SSSE3, a vector form chosen once at
// run time. Both forms give the same bytes; the DLLs still run on CPUs
// without either.
#pragma once

#include <windows.h>

#include <cstring>

struct SDKFixKernelsC {
    const char *name;
    // out[i] = high nibble of in[2i], then that of in[2i + 1].
    void (*gray4)(const BYTE *in, BYTE *out, LONG pairs);
    // out[3i] = in[i]; the bytes between are left as they are.
    void (*spread3)(const BYTE *in, BYTE *out, LONG count);
    // Each triple of 8-bit samples to its index in a 6 x 6 x 6 colour cube,
    // (R x 6 / 256 x 6 + G x 6 / 256) x 6 + B x 6 / 256.
    void (*cube6)(const BYTE *in, BYTE *out, LONG pixels);
};

// What the layers use: the best forms, unless a test seam chose others.
const SDKFixKernelsC &SDKFixKernels();
// The plain forms, and the best this CPU runs: a vector form where the CPU
// has its set and it proved faster in a short trial at the first call.
const SDKFixKernelsC &SDKFixPlainKernels();
const SDKFixKernelsC &SDKFixBestKernels();

// Test seams: the forms the layers use (null: the best); every vector form
// that the CPU has, whether or not it is the faster.
void SDKFixTestUseKernels(const SDKFixKernelsC *kernels);
const SDKFixKernelsC &SDKFixTestVectorKernels();

// Drops the padding of padded lines in place: the bytes are alternating
// segments of line bytes (kept, moved down) and pad bytes; the place within
// a segment carries over from one run of bytes to the next.
class SDKFixStripC {
public:
    void Start(LONG lineBytes, LONG padBytes)
    {
        m_line = lineBytes;
        m_pad = padBytes;
        m_left = lineBytes;
        m_inPad = false;
    }
    // The bytes kept of the n at p, now at its start.
    LONG Compact(BYTE *p, LONG n)
    {
        LONG read = 0, write = 0;
        while (read < n) {
            LONG take = m_left < n - read ? m_left : n - read;
            if (!m_inPad) {
                if (write != read)
                    memmove(p + write, p + read, size_t(take));
                write += take;
            }
            read += take;
            m_left -= take;
            if (m_left == 0) {
                m_inPad = !m_inPad;
                m_left = m_inPad ? m_pad : m_line;
            }
        }
        return write;
    }

private:
    LONG m_line = 0, m_pad = 0;
    LONG m_left = 0; // of the current segment
    bool m_inPad = false;
};
