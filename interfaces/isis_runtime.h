// ISIS run time services used by the driver: PIXDFLTN.dll and PIXLOCN.dll.
// Both libraries are imported by ordinal (see pixdfltn.def and pixlocn.def);
// the names below are this project's own.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// One element of the ISIS pipe: {entry function, value, handle of the element, value}.
typedef LONG(WINAPI *PIXENTRY)(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);
typedef struct PIXNEXTELEMENT {
    PIXENTRY entry;
    DWORD value1;
    LPVOID handle;
    DWORD value2;
} PIXNEXTELEMENT;

#ifdef __cplusplus
static_assert(sizeof(PIXNEXTELEMENT) == 16, "pipe element record is 16 bytes");
#endif

#ifndef PIXRT_API
#define PIXRT_API DECLSPEC_IMPORT
#endif

// ---- PIXDFLTN.dll -------------------------------------------------------

// @23 default message handler: the same form as PixMain.
PIXRT_API LONG WINAPI PixDefaultMessage(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);
// @28 text of a status; a negative answer means no text. `block` may be null.
PIXRT_API LONG WINAPI PixErrorText(DWORD reserved, LPVOID block, LONG status, LPSTR buffer, LONG size);
// @1 / @3 palette memory.
PIXRT_API LPVOID WINAPI PixPaletteAlloc(DWORD size, DWORD flags);
PIXRT_API LONG WINAPI PixPaletteFree(LPVOID block);
// @2 / @4 general memory (file-read buffers and others); null when out of memory.
PIXRT_API LPVOID WINAPI PixMemAlloc(DWORD size, DWORD flags);
PIXRT_API LONG WINAPI PixMemFree(LPVOID block);
// @10 open a file for reading: a handle of 0 or more, negative on failure.
PIXRT_API LONG WINAPI PixFileOpen(LPCSTR path, DWORD a, DWORD b, DWORD c, DWORD d);
// @11 read `count` bytes (the driver reads 1): the count read, 0 at the end, negative on failure.
PIXRT_API LONG WINAPI PixFileRead(LONG file, LPVOID buffer, DWORD count);
// @8 close a file.
PIXRT_API LONG WINAPI PixFileClose(LONG file);
// @53 complement `count` bytes (at most 16384) of `src` into `dst` (may be the same buffer).
PIXRT_API LONG WINAPI PixInvertBytes(const void *src, void *dst, DWORD count);
// @29 make a pipe element for an entry point.
PIXRT_API LONG WINAPI PixPipeElementCreate(DWORD reserved, PIXENTRY entry, PIXNEXTELEMENT *element, DWORD flags);
// @70 start a pipe element: it receives PIX_DRV_SDRIVER with the driver.
PIXRT_API LONG WINAPI PixPipeElementStart(PIXNEXTELEMENT *element, DWORD reserved, LPVOID driver);
// @71 build the filter pipe of a filter-chain text.
PIXRT_API LONG WINAPI PixPipeChainCreate(DWORD reserved, LPCSTR chain, PIXNEXTELEMENT *head, DWORD flags);
// @72 close a pipe element.
PIXRT_API LONG WINAPI PixPipeElementClose(PIXNEXTELEMENT *element);
// @87 the record that a page's tag messages go to.
PIXRT_API PIXNEXTELEMENT *WINAPI PixPageRecord(LPVOID page);
// @88 open a page on a pipe head.
PIXRT_API LONG WINAPI PixPageOpen(PIXNEXTELEMENT *head, LPVOID *page);
// @89 write bytes (at most 16384) to a page; negative on failure.
PIXRT_API LONG WINAPI PixPageWrite(LPVOID page, const void *data, DWORD count, DWORD reserved);
// @90 close a page; negative on failure.
PIXRT_API LONG WINAPI PixPageClose(LPVOID page);
// @144 certification level of a driver's handle block; 0x7FFF and 0x7FFE mean not certified.
PIXRT_API LONG WINAPI PixCertificationLevel(LPVOID block, LONG *level);

// ---- PIXLOCN.dll --------------------------------------------------------

// @60 set the locale number.
PIXRT_API LONG WINAPI PixLocSetLocale(LONG locale);
// @61 the run time's Windows language identifier (0x409 English).
PIXRT_API LONG WINAPI PixLocLanguageId(void);
// @62 load a language file ("<module base name>.loc").
PIXRT_API LONG WINAPI PixLocLoadFile(LPCSTR file);
// @64 look up an English text: a translation reference or null; always sets
// *length to the size of the text to copy, terminator included.
PIXRT_API LPVOID WINAPI PixLocLookup(LPCSTR english, LONG *length);
// @65 the same for a UTF-16 text; the reference copies out as a narrow text.
PIXRT_API LPVOID WINAPI PixLocLookupWide(LPCWSTR english, LONG *length);
// @67 copy a translation into `dest` (`length` bytes, terminator included).
PIXRT_API LONG WINAPI PixLocCopy(LPSTR dest, LPVOID reference, LONG length);
// @68 localise a dialog's caption and control texts in place.
PIXRT_API LONG WINAPI PixLocDialog(HWND dialog);
// @76 select the language context of a driver (its module base name in upper
// case); null restores the default context.
PIXRT_API LONG WINAPI PixLocSetContext(LPCSTR context);

#ifdef __cplusplus
}
#endif
