// SDKDriverBaseC: the framework's driver, the object behind one driver handle
// block. The device layer derives its driver class from it.
#pragma once

#include <windows.h>

#include "isis.h"

class SDKDriverBaseC {
public:
    SDKDriverBaseC();
    virtual ~SDKDriverBaseC();
    SDKDriverBaseC(const SDKDriverBaseC &) = delete;
    SDKDriverBaseC &operator=(const SDKDriverBaseC &) = delete;

    // ---- messages ----
    // The message slot: every message of PixMain for this driver's block.
    virtual LONG HandleMessage(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);

    // ---- handle block ----
    PIXHANDLEBLOCK *m_handleBlock = nullptr;

    // ---- dialogs ----
    HWND m_ownerWindow = nullptr; // application window owning the running dialog
    BOOL m_dialogRunning = FALSE;

    // ---- localisation (application thread only) ----
    LONG m_locGuardCount = 0;
    char m_locContext[MAX_PATH] = {0}; // module base name in upper case
};

// The module that holds the framework code (the driver DLL, or a test program).
HMODULE SDKModuleHandle();

// Base name of a module file: the name without folder and without anything
// from its first dot ("C:\x\a.b.c.pxn" gives "a").
void SDKModuleBaseName(HMODULE module, char *buffer, size_t size);
