// Move-only owners of Windows modules and kernel handles, so that every early
// return and every thrown status releases what was obtained.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

// A loaded library.
class SDKLibraryC {
public:
    SDKLibraryC() = default;
    explicit SDKLibraryC(HMODULE module) : m_module(module) {}
    ~SDKLibraryC() { Reset(); }
    SDKLibraryC(SDKLibraryC &&other) noexcept : m_module(other.Detach()) {}
    SDKLibraryC &operator=(SDKLibraryC &&other) noexcept
    {
        if (this != &other) {
            Reset();
            m_module = other.Detach();
        }
        return *this;
    }
    SDKLibraryC(const SDKLibraryC &) = delete;
    SDKLibraryC &operator=(const SDKLibraryC &) = delete;

    // Loads `fileName` from the system folder, never from the current one;
    // an empty owner when it cannot be loaded.
    static SDKLibraryC LoadSystem(const char *fileName);
    // Loads `fileName` from the folder of `module`'s own file (the driver's
    // folder); an empty owner when it cannot be loaded.
    static SDKLibraryC LoadBeside(HMODULE module, const char *fileName);

    HMODULE Get() const { return m_module; }
    explicit operator bool() const { return m_module != nullptr; }
    // An entry by name (cast to the caller's function type); null when absent.
    template <class F> F Proc(const char *name) const
    {
        return m_module ? reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(m_module, name))) : nullptr;
    }
    // Full path of the loaded file ("" when none).
    std::string Path() const;

    void Reset()
    {
        if (m_module)
            FreeLibrary(m_module);
        m_module = nullptr;
    }
    // Gives up ownership: the library stays loaded for the process.
    HMODULE Detach() { return std::exchange(m_module, nullptr); }

private:
    HMODULE m_module = nullptr;
};

// A kernel handle closed with CloseHandle (events, files, threads).
class SDKHandleC {
public:
    SDKHandleC() = default;
    explicit SDKHandleC(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~SDKHandleC() { Reset(); }
    SDKHandleC(SDKHandleC &&other) noexcept : m_handle(other.Detach()) {}
    SDKHandleC &operator=(SDKHandleC &&other) noexcept
    {
        if (this != &other) {
            Reset();
            m_handle = other.Detach();
        }
        return *this;
    }
    SDKHandleC(const SDKHandleC &) = delete;
    SDKHandleC &operator=(const SDKHandleC &) = delete;

    HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void Reset()
    {
        if (m_handle)
            CloseHandle(m_handle);
        m_handle = nullptr;
    }
    HANDLE Detach() { return std::exchange(m_handle, nullptr); }

private:
    HANDLE m_handle = nullptr;
};

// One COM reference, released when the owner ends.
template <class T> class SDKComPtrC {
public:
    SDKComPtrC() = default;
    // Takes over a reference the caller holds.
    explicit SDKComPtrC(T *p) : m_p(p) {}
    ~SDKComPtrC() { Reset(); }
    SDKComPtrC(SDKComPtrC &&other) noexcept : m_p(other.Detach()) {}
    SDKComPtrC &operator=(SDKComPtrC &&other) noexcept
    {
        if (this != &other) {
            Reset();
            m_p = other.Detach();
        }
        return *this;
    }
    SDKComPtrC(const SDKComPtrC &) = delete;
    SDKComPtrC &operator=(const SDKComPtrC &) = delete;

    T *Get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Releases a held reference and answers the address a new one is written to.
    T **Put()
    {
        Reset();
        return &m_p;
    }
    void Reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    T *Detach() { return std::exchange(m_p, nullptr); }

private:
    T *m_p = nullptr;
};
