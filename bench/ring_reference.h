// The references the data path is judged by: a minimal two-thread ring that
// makes the same copies with the same hand-off between cores. A producer
// thread copies chunks from the device's buffer into the ring's slots; the
// consumer does a layer's work on each chunk with a plain best loop and
// copies the result into read-sized buffers, as an application's
// PIX_DRV_DATA calls take the data. The ring holds as many bytes as the
// driver's byte limit lets the queue hold.
#pragma once

#include <windows.h>

struct SDKFixKernelsC;

enum class RingWork {
    kCopy,       // the bare path: nothing between the two copies
    kInvert,     // complement in place through the run time, 16384 bytes at a time
    kGray4,      // pairs of 8-bit samples to one byte (lines of even width)
    kStrip,      // lines of `line` bytes padded by `pad`: the padding dropped in place
    kInterleave, // plane lines of `line` 8-bit samples to chunky lines
    kPalette,    // 8-bit RGB triples to colour-cube indexes
};

struct RingSpec {
    RingWork work = RingWork::kCopy;
    const SDKFixKernelsC *kernels = nullptr;
    const BYTE *source = nullptr; // the device's buffer; the copies go round it
    LONG sourceSize = 0;
    LONG chunk = 65536;
    LONG ringBytes = 2 << 20;
    LONG readSize = 65535;
    LONGLONG total = 0; // device bytes of one run
    LONG line = 0;
    LONG pad = 0;
    DWORD_PTR producerCores = 0; // the producer thread's affinity (0: the process's)
};

// Device bytes per second of one run, timed from the producer's start on (its
// thread already running); 0 when the output came out short.
double ring_run(const RingSpec &setup);
