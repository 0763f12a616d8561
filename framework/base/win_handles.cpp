/*
 * Loads libraries by full path and hands each one back as an owner that will free it. Both loaders
 * find a folder first, the system's or that of a given module's file, then append the file name
 * and load the result. When a Windows call fails there, its error goes to the trace and the caller
 * gets an empty owner to test for.
 */
#include "win_handles.h"

#include "trace.h"

SDKLibraryC SDKLibraryC::LoadSystem(const char *fileName)
{
    if (!fileName || !*fileName)
        return SDKLibraryC();
    char folder[MAX_PATH] = {0};
    UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        SDKPrintf("GetSystemDirectory failed; error %lu\n", GetLastError());
        return SDKLibraryC();
    }
    std::string path = std::string(folder) + "\\" + fileName;
    // The altered search path lets the library find its own companions
    // beside it rather than in the current folder.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        SDKPrintf("LoadLibrary(%s) failed; error %lu\n", path.c_str(), GetLastError());
    return SDKLibraryC(module);
}

SDKLibraryC SDKLibraryC::LoadBeside(HMODULE owner, const char *fileName)
{
    if (!fileName || !*fileName)
        return SDKLibraryC();
    char path[MAX_PATH] = {0};
    DWORD n = GetModuleFileNameA(owner, path, MAX_PATH);
    // A path too long for the buffer is cut and answered as MAX_PATH, so that count means failure
    // too.
    if (n == 0 || n >= MAX_PATH) {
        SDKPrintf("GetModuleFileName failed; error %lu\n", GetLastError());
        return SDKLibraryC();
    }
    std::string full(path, n);
    size_t slash = full.find_last_of("\\/");
    if (slash == std::string::npos)
        return SDKLibraryC(); // never a bare name: that would search the current folder
    // The cut keeps the slash: for "C:\drv\main.dll" it is at 6, and the first 7 characters are
    // "C:\drv\".
    full = full.substr(0, slash + 1) + fileName;
    HMODULE module = LoadLibraryExA(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        SDKPrintf("LoadLibrary(%s) failed; error %lu\n", full.c_str(), GetLastError());
    return SDKLibraryC(module);
}

std::string SDKLibraryC::Path() const
{
    if (!m_module)
        return std::string();
    char path[MAX_PATH] = {0};
    DWORD n = GetModuleFileNameA(m_module, path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}
