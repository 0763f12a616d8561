// Test hooks of the ISIS run-time stand-ins. The driver never calls these;
// tests configure the stand-ins and read their journals through them.
#pragma once

#include <windows.h>

#include "isis_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef PIXRT_HOOK_API
#define PIXRT_HOOK_API DECLSPEC_IMPORT
#endif

// One call that reached the default message handler (ordinal 23).
typedef struct PixTestDefaultCall {
    LPVOID handle;
    DWORD message;
    LONG lParam1;
    LONG lParam2;
} PixTestDefaultCall;

// ---- PIXDFLTN.dll ----
// Back to the state after loading: empty journals and tables, default answers.
PIXRT_HOOK_API void WINAPI PixTestReset(void);
// Status answered by the default message handler (0 by default).
PIXRT_HOOK_API void WINAPI PixTestSetDefaultStatus(LONG status);
// Number of journalled default-handler calls; fills *call for index < count.
PIXRT_HOOK_API LONG WINAPI PixTestDefaultCalls(LONG index, PixTestDefaultCall *call);
// Text answered for an exact status value (null text removes the entry).
PIXRT_HOOK_API void WINAPI PixTestSetErrorText(LONG status, LPCSTR text);
// Status and level answered by the certification query.
PIXRT_HOOK_API void WINAPI PixTestSetCertification(LONG status, LONG level);
// Blocks of palette and general memory not yet freed.
PIXRT_HOOK_API LONG WINAPI PixTestLiveBlocks(void);

// ---- the pipe (PixTestReset also empties its journal and failures, forgets
// the test elements and restores the piece size) ----
// Number of journalled pipe calls; copies call `index` into the buffer when
// it is below the count: the ordinal, for 71 a blank and the chain text, for
// 89 a blank and the byte count ("71 PIXROT,1", "89 16384", "90").
PIXRT_HOOK_API LONG WINAPI PixTestPipeJournal(LONG index, LPSTR buffer, LONG size);
// The call-th call of `ordinal` (29, 70-72, 88-90) from now answers `status`
// without doing its work (a close still frees the page); call 0 makes every
// call fail; status 0 removes the failure.
PIXRT_HOOK_API void WINAPI PixTestSetPipeFailure(LONG ordinal, LONG call, LONG status);
// The largest PIX_DRV_DATA that the default handler passes on to a next
// element (1 to 65535; 0 restores 16384).
PIXRT_HOOK_API void WINAPI PixTestSetPieceSize(LONG bytes);
// A chain-text name for an entry of the caller's (null removes it); test
// elements come before the image-processing module's.
PIXRT_HOOK_API void WINAPI PixTestSetElement(LPCSTR name, PIXENTRY entry);
// Elements not closed; *pages (may be null) receives the pages not closed.
PIXRT_HOOK_API LONG WINAPI PixTestLivePipe(LONG *pages);
// PixInvertBytes uses its plain word loop (TRUE) or, where the CPU has
// SSE2, its vector loop (FALSE, the start).
PIXRT_HOOK_API void WINAPI PixTestSetInvertPlain(BOOL plain);
// The journals keep their first 65536 entries since the last reset and only
// count the later ones: the number a journal did not keep.
enum { PIX_TEST_JOURNAL_PIPE = 0, PIX_TEST_JOURNAL_DEFAULT_CALLS = 1 };
PIXRT_HOOK_API LONG WINAPI PixTestJournalDropped(LONG journal);

// ---- PIXLOCN.dll ----
// Empty translation table, language 1033, no context.
PIXRT_HOOK_API void WINAPI PixLocTestReset(void);
// Translation of an English text (null translation removes it).
PIXRT_HOOK_API void WINAPI PixLocTestSetTranslation(LPCSTR english, LPCSTR translated);
PIXRT_HOOK_API void WINAPI PixLocTestSetLanguageId(LONG id);
// Number of context selections; copies the one at `index` ("" for null) into buffer.
PIXRT_HOOK_API LONG WINAPI PixLocTestContexts(LONG index, LPSTR buffer, LONG size);
// Context selections after the first 65536 since the last reset, which are not kept.
PIXRT_HOOK_API LONG WINAPI PixLocTestContextsDropped(void);
// Number of text lookups (ordinals 64 and 65) since the last reset.
PIXRT_HOOK_API LONG WINAPI PixLocTestLookups(void);
// Last locale number set through ordinal 60, and the last file asked to load.
PIXRT_HOOK_API LONG WINAPI PixLocTestLocale(void);
PIXRT_HOOK_API LONG WINAPI PixLocTestLoadedFile(LPSTR buffer, LONG size);

#ifdef __cplusplus
}
#endif
