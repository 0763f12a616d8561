// Test hooks of the THR.DLL stand-in. The driver never calls these; tests
// load the library by the full path the driver uses and find them by name.
#pragma once

#include <windows.h>

// Back to the state after loading: thresholder kinds {1, 2, 3}, version
// "Stand-in Thresholder 1.0", every entry answers 0, empty journal.
typedef void(WINAPI *ThrTestResetProc)(void);
// The kinds ThrPropNum reports, one per thresholder (at most 16).
typedef void(WINAPI *ThrTestSetKindsProc)(LONG count, const LONG *kinds);
// The status an entry answers (by its name, "ThrInit" ... "ThrDeInit").
typedef void(WINAPI *ThrTestSetStatusProc)(LPCSTR entry, LONG status);
// The version text (at most 1023 characters).
typedef void(WINAPI *ThrTestSetVersionProc)(LPCSTR text);
// Number of calls journalled; copies call `index` ("ThrOpen(0x2000000)")
// into the buffer when index is below the count.
typedef LONG(WINAPI *ThrTestJournalProc)(LONG index, LPSTR buffer, LONG size);
// Whether the library is initialised (ThrInit without ThrDeInit).
typedef LONG(WINAPI *ThrTestInitialisedProc)(void);
