// The inner loops of the fix-up layers over whole bytes, in a plain form for
// any CPU and, where the CPU has SSE2 or SSSE3, a vector form chosen once at
// run time. Both forms give the same bytes; the DLLs still run on CPUs
// without either.
#pragma once

#include <windows.h>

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

// What the layers use: the vector forms where the CPU has them.
const SDKFixKernelsC &SDKFixKernels();
// The plain forms, and the best this CPU runs.
const SDKFixKernelsC &SDKFixPlainKernels();
const SDKFixKernelsC &SDKFixBestKernels();

// Test seam: the layers use the plain forms (true) or the best (false).
void SDKFixTestUsePlain(bool plain);
