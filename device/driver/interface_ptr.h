// SDKInterfacePtrC: the owner of one COM interface pointer of the scanner-
// control library. Clearing it, or giving it a new pointer, releases the one
// it held; so does its destruction. Move-only.
#pragma once

#include <unknwn.h>

#include <utility>

template <class I> class SDKInterfacePtrC {
public:
    SDKInterfacePtrC() = default;
    ~SDKInterfacePtrC() { Release(); }
    SDKInterfacePtrC(SDKInterfacePtrC &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    SDKInterfacePtrC &operator=(SDKInterfacePtrC &&other) noexcept
    {
        if (this != &other) {
            Release();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    SDKInterfacePtrC(const SDKInterfacePtrC &) = delete;
    SDKInterfacePtrC &operator=(const SDKInterfacePtrC &) = delete;

    I *GetPointer() const { return p_; }
    I *get() const { return p_; }
    I *operator->() const { return p_; }
    bool IsNull() const { return p_ == nullptr; }

    // Releases the held pointer (the holder is empty before the call, so a
    // re-entrant look at it sees none).
    void Release()
    {
        if (I *p = std::exchange(p_, nullptr))
            p->Release();
    }
    // Releases the held pointer and answers where a new one is written.
    I **ReleaseAndGetAddress()
    {
        Release();
        return &p_;
    }

private:
    I *p_ = nullptr;
};
