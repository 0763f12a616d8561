// Product modules loaded as their callers load them, and a driver of the
// installed DE550.pxn reached through its PixMain as an ISIS application
// reaches it.
#pragma once

#include <windows.h>

#include <string>

#include "isis.h"

// A file of the driver's installed folder (under the Windows folder).
std::string installed_file(const char *name);
inline std::string installed_driver() { return installed_file("DE550.pxn"); }
// A file of the ISIS folder under the Windows folder (PIXIP.PXN's).
std::string isis_file(const char *name);

// A module loaded by path (a fresh load starts its process-wide state anew)
// and freed when the object ends.
class LoadedModule {
public:
    explicit LoadedModule(const std::string &path) : m_handle(LoadLibraryA(path.c_str())) {}
    ~LoadedModule() { unload(); }
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    HMODULE handle() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void unload()
    {
        if (m_handle)
            FreeLibrary(m_handle);
        m_handle = nullptr;
    }
    // An export by name; null when the module or the export is missing.
    template <class F> F proc(const char *name) const
    {
        return m_handle ? reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(m_handle, name))) : nullptr;
    }

private:
    HMODULE m_handle;
};

// A driver of a loaded module through its PixMain; ended with the object.
struct ModuleDriver {
    explicit ModuleDriver(const LoadedModule &m) : pixMain(m.proc<PIXMAINPROC>("PixMain")) {}
    ~ModuleDriver() { end(); }
    ModuleDriver(const ModuleDriver &) = delete;
    ModuleDriver &operator=(const ModuleDriver &) = delete;

    // The create-driver message; the block is kept only when it succeeds.
    // The record's entry is the driver's own PixMain, as for an element of
    // a pipe, so that the starts of stacks, pages and zones reach the driver.
    LONG create();
    LONG start() { return call(PIX_DRV_SDRIVER, 0, 0); }
    void end();
    LONG call(DWORD message, LONG lParam1, LONG lParam2) const { return pixMain(block, message, lParam1, lParam2); }

    PIXMAINPROC pixMain;
    LPVOID block = nullptr;
};

// The installed module loaded afresh with a created and (unless told not
// to) started driver; `ok` says that all of it worked.
struct StartedModule {
    explicit StartedModule(const std::string &path = installed_driver(), bool start = true) : m(path), d(m)
    {
        ok = m && d.pixMain && d.create() == 0 && (!start || d.start() == 0);
    }
    LONG call(DWORD message, LONG lParam1, LONG lParam2) const { return d.call(message, lParam1, lParam2); }
    // Tag requests whose failure is a test failure naming the tag.
    LONG get_long(WORD tag);
    std::pair<LONG, LONG> get_rational(WORD tag);
    std::string get_ascii(WORD tag);
    void set_long(WORD tag, LONG value);

    LoadedModule m;
    ModuleDriver d;
    bool ok = false;
};
