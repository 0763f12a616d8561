/*
 * Finds the framework's own module from a code address and derives base names from module paths.
 */
#include "module_file.h"

#include "raise.h"

#include <cstring>

HMODULE SDKModuleHandle()
{
    HMODULE module = nullptr;
    // The reference count stays unchanged, so callers must not free the handle.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&SDKModuleHandle), &module);
    return module;
}

void SDKModuleBaseName(HMODULE module, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    buffer[0] = 0;
    char path[MAX_PATH] = {0};
    DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut, so it is treated as a failure.
    if (n == 0 || n >= MAX_PATH)
        SDKRaise(PIX_ERR_SOFTWARE);
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    size_t len = strcspn(name, ".");
    // A longer name is cut to leave room for the terminator.
    if (len >= size)
        len = size - 1;
    memcpy(buffer, name, len);
    buffer[len] = 0;
}
