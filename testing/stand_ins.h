// Access to the installed stand-ins of the system folder (wnaspi32.dll and
// sti.dll) and their test hooks. The transports load the same files by the
// same full paths, so hooks and product share one module.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ini_fixture.h"

// A loaded stand-in; `hook` finds a test hook by name.
class StandIn {
public:
    explicit StandIn(const char *file) : m_path(system_path(file)) { Load(); }
    ~StandIn() { Unload(); }
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    void Load()
    {
        if (!m_module)
            m_module = LoadLibraryA(m_path.c_str());
    }
    void Unload()
    {
        if (m_module)
            FreeLibrary(m_module);
        m_module = nullptr;
    }
    bool Ready(const char *probe) const { return m_module && GetProcAddress(m_module, probe); }
    const std::string &Path() const { return m_path; }

    template <class F> F hook(const char *name) const
    {
        FARPROC p = m_module ? GetProcAddress(m_module, name) : nullptr;
        if (!p)
            ADD_FAILURE() << "stand-in hook " << name << " missing in " << m_path
                          << " (installed by ./run with its DLL override)";
        return reinterpret_cast<F>(reinterpret_cast<void *>(p));
    }

private:
    std::string m_path;
    HMODULE m_module = nullptr;
};

// One loader per stand-in for the whole test program, so that a test can
// unload a stand-in completely (the transports must be uninitialised).
inline StandIn &aspi_stand_in()
{
    static StandIn s("wnaspi32.dll");
    return s;
}

inline StandIn &sti_stand_in()
{
    static StandIn s("sti.dll");
    return s;
}

// Holds Shift and Ctrl down for the calling thread while it lives.
class ShiftCtrlHeld {
public:
    ShiftCtrlHeld() { set(0x80); }
    ~ShiftCtrlHeld() { set(0); }

private:
    static void set(BYTE state)
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = keys[VK_CONTROL] = state;
        SetKeyboardState(keys);
    }
};

// Message-box hook that answers a fixed button and counts the boxes.
struct BoxScript {
    int answer = IDCANCEL;
    int shown = 0;
    std::string caption;
    std::string text;
    UINT type = 0;
};

inline BoxScript &box_script()
{
    static BoxScript s;
    return s;
}

inline int WINAPI scripted_box(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    BoxScript &s = box_script();
    ++s.shown;
    s.caption = caption ? caption : "";
    s.text = text ? text : "";
    s.type = type;
    return s.answer;
}
