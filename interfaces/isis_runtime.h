// ISIS run time services used by the driver: PIXDFLTN.dll and PIXLOCN.dll.
// Both libraries are imported by ordinal (see pixdfltn.def and pixlocn.def);
// the names below are this project's own.
#pragma once

#include <windows.h>

#ifdef __cplusplus
#include <cstddef>
#endif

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

// The handle block that the run time makes for a pipe element (ordinals 29
// and 71): 96 bytes, then the element's private data (64 bytes, zeroed).
// The element finds its private data at the block plus `privateOffset`.
// Ordinal 70 puts into `started` a block of the same form whose private data
// starts with the driver that started the element.
typedef struct PIXELEMENTBLOCK {
    PIXNEXTELEMENT self;             // 0: the element's record; its handle is this block
    DWORD privateOffset;             // 16
    DWORD privateSize;               // 20
    PIXNEXTELEMENT next;             // 24: set by PIX_DRV_SETNEXT through the default handler
    char name[16];                   // 40: its name in the chain text ("" for ordinal 29)
    char parameters[24];             // 56: the text after the name's comma ("" for none)
    struct PIXELEMENTBLOCK *started; // 80
    DWORD reserved[3];               // 84
} PIXELEMENTBLOCK;

#define PIXELEMENT_PRIVATE_SIZE 64

#ifdef __cplusplus
static_assert(sizeof(PIXNEXTELEMENT) == 16, "pipe element record is 16 bytes");
static_assert(sizeof(PIXELEMENTBLOCK) == 96, "element handle block is 96 bytes");
static_assert(offsetof(PIXELEMENTBLOCK, privateOffset) == 16 && offsetof(PIXELEMENTBLOCK, next) == 24 &&
                  offsetof(PIXELEMENTBLOCK, name) == 40 && offsetof(PIXELEMENTBLOCK, parameters) == 56 &&
                  offsetof(PIXELEMENTBLOCK, started) == 80,
              "element handle block layout");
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
// The pipe. The default handler (@23) called with an element's block keeps
// the element's next record (PIX_DRV_SETNEXT, PIX_DRV_GETNEXT) and passes the
// page messages (tag sets 0x320-0x323, 0x511-0x513, 0x521-0x523, 0x531-0x534,
// PIX_DRV_DATA, PIX_DRV_BARDATAREADY) on to the next element, answering its
// status (0 without one); data goes on in pieces of at most 16384 bytes, and
// an element may hand over any count. Other messages to an element answer 0.
//
// @29 make a pipe element for an entry point: `element` receives its record.
PIXRT_API LONG WINAPI PixPipeElementCreate(DWORD reserved, PIXENTRY entry, PIXNEXTELEMENT *element, DWORD flags);
// @70 start a pipe element: it receives PIX_DRV_SDRIVER with the driver as lParam2.
PIXRT_API LONG WINAPI PixPipeElementStart(PIXNEXTELEMENT *element, DWORD reserved, LPVOID driver);
// @71 build the filter pipe of a filter-chain text ("NAME[,parameters]|..."):
// one element per name, each linked to the next; `head` receives the first.
// An unknown name answers -4501, a module that cannot be loaded -4514.
PIXRT_API LONG WINAPI PixPipeChainCreate(DWORD reserved, LPCSTR chain, PIXNEXTELEMENT *head, DWORD flags);
// @72 close a pipe (given its head) or an element: each element receives
// PIX_DRV_EDRIVER and its block is freed.
PIXRT_API LONG WINAPI PixPipeElementClose(PIXNEXTELEMENT *element);
// @87 the record that a page's tag messages go to (the head), null for an unknown page.
PIXRT_API PIXNEXTELEMENT *WINAPI PixPageRecord(LPVOID page);
// @88 open a page on a pipe head: the head receives PIX_DRV_SPAGE.
PIXRT_API LONG WINAPI PixPageOpen(PIXNEXTELEMENT *head, LPVOID *page);
// @89 write bytes (at most 16384) to a page: the head receives PIX_DRV_DATA
// (count, data); its negative status is answered.
PIXRT_API LONG WINAPI PixPageWrite(LPVOID page, const void *data, DWORD count, DWORD reserved);
// @90 close a page: the head receives PIX_DRV_EPAGE; its negative status is answered.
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
