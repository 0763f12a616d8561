// The ISIS entry of the driver module and its companions.
#pragma once

#include <windows.h>

extern "C" LONG WINAPI PixMain(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);

// The framework's version text.
const char *SDKGetVersionString();

// Tells the user that an allocation failed; answers 0 so that the allocation
// reports its failure to the caller.
int SDKOutOfMemory(size_t size);
