// What the THR.DLL stand-in's entries and its thresholding share.
#pragma once

#include <windows.h>

#include <string>

#include "thr.h"

// Journals a call ("<entry>(<arguments>)") and answers the status scripted
// for the entry or injected for this call (0 when none).
LONG thr_called(const char *entry, const std::string &arguments = "");

// Puts the working calls and a new image state into the context; closing
// frees the state (the calls then answer 1).
bool thr_image_open(THRCONTEXT *context);
void thr_image_close(THRCONTEXT *context);
