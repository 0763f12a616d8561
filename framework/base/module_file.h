// The module that holds the framework code and the base name of a module's file.
#pragma once

#include <windows.h>

// The module that holds the framework code (the driver DLL, or a test program).
HMODULE SDKModuleHandle();

// Base name of a module file: the name without folder and without anything
// from its first dot ("C:\x\a.b.c.pxn" gives "a"). Raises -4433 when the
// module's file name cannot be read.
void SDKModuleBaseName(HMODULE module, char *buffer, size_t size);
