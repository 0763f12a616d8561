// The software thresholding library THR.DLL: nine stdcall entry points found
// by name, and the records that pass through them. The driver loads the
// library at run time; the stand-in under platform/thr exports the same.
#pragma once

#include <windows.h>

#ifdef __cplusplus
#include <cstddef>
extern "C" {
#endif

typedef struct THRCONTEXT THRCONTEXT;

// The three words reset before the library is initialised (0, 1 and 31).
typedef struct THRSETTINGS {
    LONG word0;
    LONG word1;
    LONG word2;
} THRSETTINGS;

// Calls that the library puts into the context when it opens a thresholder;
// each takes the context and one record and answers 0 for success.
typedef LONG(WINAPI *THRSETGENERICPROC)(THRCONTEXT *context, const void *settings);
typedef LONG(WINAPI *THRWRITEPROC)(THRCONTEXT *context, void *params);
typedef LONG(WINAPI *THRREADPROC)(THRCONTEXT *context, void *params);

// The thresholder context (100 bytes): the library keeps its state in it.
struct THRCONTEXT {
    THRSETTINGS settings;      // 0
    BYTE reserved1[16];        // 12
    THRSETGENERICPROC setGeneric; // 28
    THRWRITEPROC write;        // 32
    THRREADPROC read;          // 36
    BYTE reserved2[60];        // 40
};

// The 156-byte block exchanged with the context's write and read calls.
typedef struct THRPARAMS {
    LONG first;            // 0: 24 before the first write of a window
    const void *source;    // 4
    LONG sourceBytes;      // 8
    LONG sourceWidth;      // 12
    LONG sourceLength;     // 16
    LONG sourceCompression; // 20: 0x4745504A ("JPEG") for JPEG data, else 0
    LONG bitsPerSample;    // 24
    LONG samplesPerPixel;  // 28
    LONG word32;           // 32
    LONG word36;           // 36
    LONG resolution2;      // 40
    LONG resolution;       // 44
    BYTE reserved1[20];    // 48
    void *output;          // 68
    LONG outputSize;       // 72
    LONG outputWritten;    // 76
    LONG outputWidth;      // 80
    LONG reserved2;        // 84
    LONG outputLength;     // 88
    LONG reserved3;        // 92
    LONG outputXResolution; // 96
    LONG outputYResolution; // 100
    BYTE reserved4[52];    // 104
} THRPARAMS;

// One thresholder the library offers (ThrPropNum, ThrPropHndl).
typedef struct THRPROPERTY {
    LONG size;   // of the record
    LONG kind;   // 1, 2 or 3 name the thresholding modes 3, 5 and 4
    LONG handle;
    char name[64];
} THRPROPERTY;

// Mode of ThrOpen for the highest-speed thresholder.
#define THR_OPEN_HIGHEST_SPEED 0x2000000

#ifndef THR_API
#define THR_API DECLSPEC_IMPORT
#endif

// Every entry answers 0 for success.
THR_API LONG WINAPI ThrVerLen(LONG *length);            // version text length, terminator included
THR_API LONG WINAPI ThrVerCopy(LPSTR buffer);           // copies the version text
THR_API LONG WINAPI ThrEnum(LONG *count);               // number of thresholders
THR_API LONG WINAPI ThrPropNum(LONG index, THRPROPERTY *property);
THR_API LONG WINAPI ThrPropHndl(LONG handle, THRPROPERTY *property);
THR_API LONG WINAPI ThrOpen(DWORD mode, THRCONTEXT *context);
THR_API LONG WINAPI ThrClose(THRCONTEXT *context);
THR_API LONG WINAPI ThrInit(void);
THR_API LONG WINAPI ThrDeInit(void);

typedef LONG(WINAPI *THRVERLENPROC)(LONG *length);
typedef LONG(WINAPI *THRVERCOPYPROC)(LPSTR buffer);
typedef LONG(WINAPI *THRENUMPROC)(LONG *count);
typedef LONG(WINAPI *THRPROPNUMPROC)(LONG index, THRPROPERTY *property);
typedef LONG(WINAPI *THRPROPHNDLPROC)(LONG handle, THRPROPERTY *property);
typedef LONG(WINAPI *THROPENPROC)(DWORD mode, THRCONTEXT *context);
typedef LONG(WINAPI *THRCLOSEPROC)(THRCONTEXT *context);
typedef LONG(WINAPI *THRINITPROC)(void);
typedef LONG(WINAPI *THRDEINITPROC)(void);

#ifdef __cplusplus
}

static_assert(sizeof(THRSETTINGS) == 12, "settings are three words");
static_assert(sizeof(THRCONTEXT) == 100, "context is 100 bytes");
static_assert(offsetof(THRCONTEXT, setGeneric) == 28 && offsetof(THRCONTEXT, write) == 32 &&
                  offsetof(THRCONTEXT, read) == 36,
              "the library's calls sit at 28, 32 and 36");
static_assert(sizeof(THRPARAMS) == 156, "parameter block is 156 bytes");
static_assert(offsetof(THRPARAMS, resolution) == 44 && offsetof(THRPARAMS, output) == 68 &&
                  offsetof(THRPARAMS, outputWidth) == 80 && offsetof(THRPARAMS, outputLength) == 88 &&
                  offsetof(THRPARAMS, outputYResolution) == 100,
              "parameter block layout");
#endif
