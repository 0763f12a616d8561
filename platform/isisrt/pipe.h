// The pipe of the PIXDFLTN.dll stand-in, as the default handler and the
// test reset reach it.
#pragma once

#include <windows.h>

// The default handling of a message to a pipe element made by the run time:
// answers true and sets *answer for an element's handle, false for others.
bool pixrt_pipe_default(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2, LONG *answer);
// Empties the pipe journal, the failures and the test elements and restores
// the piece size; live elements and pages stay.
void pixrt_pipe_reset();
// Pipe calls not kept by the journal since the last reset.
LONG pixrt_pipe_dropped();
