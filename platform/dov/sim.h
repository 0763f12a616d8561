// Private parts of the simulated scanner-control library: the call journal
// with its failure injection, the live-object count, and the scanner profile.
#pragma once

#include <windows.h>

#include <string>

#include "dov.h"

// Writes one entry to the journal (printf form) and answers true when a
// test injected a failure for this call; *status then holds the status to
// answer instead of doing the call's work. Any thread.
bool sim_call(LONG *status, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Journal entry without failure injection (for calls that cannot fail).
void sim_note(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Objects handed out (COM objects of the library) that are still alive.
void sim_object_created();
void sim_object_destroyed();

// Current scanner profile (what GetScannerInformation reports).
SCANNER_INFO sim_profile();
void sim_set_profile(const SCANNER_INFO *profile);
void sim_default_profile(SCANNER_INFO *profile);

// Back to the state after loading: journal, failures, profile.
void sim_reset_journal();

// Bounded, always terminated copy into a fixed field.
template <size_t N> void sim_copy(char (&dst)[N], const char *src)
{
    lstrcpynA(dst, src ? src : "", int(N));
}
