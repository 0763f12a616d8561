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
    explicit SDKLibraryC(HMODULE module) : module_(module) {}
    ~SDKLibraryC() { Reset(); }
    SDKLibraryC(SDKLibraryC &&other) noexcept : module_(other.Detach()) {}
    SDKLibraryC &operator=(SDKLibraryC &&other) noexcept
    {
        if (this != &other) {
            Reset();
            module_ = other.Detach();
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

    HMODULE Get() const { return module_; }
    explicit operator bool() const { return module_ != nullptr; }
    // An entry by name (cast to the caller's function type); null when absent.
    template <class F> F Proc(const char *name) const
    {
        return module_ ? reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module_, name))) : nullptr;
    }
    // Full path of the loaded file ("" when none).
    std::string Path() const;

    void Reset()
    {
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
    }
    // Gives up ownership: the library stays loaded for the process.
    HMODULE Detach() { return std::exchange(module_, nullptr); }

private:
    HMODULE module_ = nullptr;
};

// A kernel handle closed with CloseHandle (events, files, threads).
class SDKHandleC {
public:
    SDKHandleC() = default;
    explicit SDKHandleC(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~SDKHandleC() { Reset(); }
    SDKHandleC(SDKHandleC &&other) noexcept : handle_(other.Detach()) {}
    SDKHandleC &operator=(SDKHandleC &&other) noexcept
    {
        if (this != &other) {
            Reset();
            handle_ = other.Detach();
        }
        return *this;
    }
    SDKHandleC(const SDKHandleC &) = delete;
    SDKHandleC &operator=(const SDKHandleC &) = delete;

    HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Reset()
    {
        if (handle_)
            CloseHandle(handle_);
        handle_ = nullptr;
    }
    HANDLE Detach() { return std::exchange(handle_, nullptr); }

private:
    HANDLE handle_ = nullptr;
};

// One COM reference, released when the owner ends.
template <class T> class SDKComPtrC {
public:
    SDKComPtrC() = default;
    // Takes over a reference the caller holds.
    explicit SDKComPtrC(T *p) : p_(p) {}
    ~SDKComPtrC() { Reset(); }
    SDKComPtrC(SDKComPtrC &&other) noexcept : p_(other.Detach()) {}
    SDKComPtrC &operator=(SDKComPtrC &&other) noexcept
    {
        if (this != &other) {
            Reset();
            p_ = other.Detach();
        }
        return *this;
    }
    SDKComPtrC(const SDKComPtrC &) = delete;
    SDKComPtrC &operator=(const SDKComPtrC &) = delete;

    T *Get() const { return p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Releases a held reference and answers the address a new one is written to.
    T **Put()
    {
        Reset();
        return &p_;
    }
    void Reset()
    {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    T *Detach() { return std::exchange(p_, nullptr); }

private:
    T *p_ = nullptr;
};
