// Test hooks of the THR.DLL stand-in. The driver never calls these; tests
// load the library by the full path the driver uses and find them by name.
#pragma once

#include <windows.h>

// Back to the state after loading: thresholder kinds {1, 2, 3}, version
// "Stand-in Thresholder 1.0", every entry answers 0, no failures injected,
// empty journal. Open thresholders stay open.
typedef void(WINAPI *ThrTestResetProc)(void);
// The kinds ThrPropNum reports, one per thresholder (at most 16).
typedef void(WINAPI *ThrTestSetKindsProc)(LONG count, const LONG *kinds);
// The status an entry answers (by its name, "ThrVerLen" ... "ThrDeInit", or
// one of the context's calls "ThrSetGeneric", "ThrWrite", "ThrRead").
typedef void(WINAPI *ThrTestSetStatusProc)(LPCSTR entry, LONG status);
// The call-th call of the entry from now (1 the next) answers `status`.
typedef void(WINAPI *ThrTestFailCallProc)(LPCSTR entry, LONG call, LONG status);
// The version text (at most 1023 characters).
typedef void(WINAPI *ThrTestSetVersionProc)(LPCSTR text);
// Number of calls journalled; copies call `index` into the buffer when index
// is below the count: "ThrOpen(0x2000000)", "ThrSetGeneric(<brightness>,
// <contrast>)", "ThrWrite(<source bytes>)", "ThrRead(<output size>)".
typedef LONG(WINAPI *ThrTestJournalProc)(LONG index, LPSTR buffer, LONG size);
// Whether the library is initialised (ThrInit without ThrDeInit).
typedef LONG(WINAPI *ThrTestInitialisedProc)(void);
