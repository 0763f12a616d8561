// SDKTagC<T>: the stored values of a tag (one vector per version, the scan
// thread's copy and the save stacks), and the three typed layers over it:
// SDKTagLongC (TIFF type 4), SDKTagRationalC (5) and SDKTagAsciiC (2).
#pragma once

#include "tag_base.h"

#include <vector>

// Value set 0 is the normal set; set 1 is the scan thread's copy, present
// only while a scan runs. A call on the scan thread while the driver's
// scan-running flag is set uses set 1; every other call set 0.
template <class T> class SDKTagC : public SDKTagBaseC {
public:
    using VectorT = SDKArrayOwnerC<T>;
    using ValueSetT = std::vector<VectorT>;

    void Initialize() override;
    void BeginScanSnapshot() override;
    void EndScanSnapshot() override;
    void SaveValue() override;    // pushes a copy of the calling thread's set
    void RestoreValue() override; // pops it back; -4501 when nothing was saved
    void FlushValue() override;   // pops and drops it; -4501 when nothing was saved
    LONG GetLength() override;
    void SetLength(LONG count) override; // 0 to 65535 elements, else -4501

    // The stored vector of the current version in the calling thread's set
    // (plain values, no class rules). -4433 before Initialize.
    VectorT &CurrentVector();
    // Element `index` of it; -4501 at or past the vector's length.
    T &Element(LONG index);

    // Number of saved copies of set 0 and set 1 (tests and diagnostics).
    size_t SavedCount(int set) const { return m_saved[set].size(); }
    bool HasScanCopy() const { return m_scanCopy; }

protected:
    int ValueSet();
    void RequireInitialised(); // -4433 before Initialize

    ValueSetT m_versions[2];
    bool m_initialised = false; // set 0 exists
    bool m_scanCopy = false;    // set 1 exists
    std::vector<ValueSetT> m_saved[2];
};

extern template class SDKTagC<SDKLongC>;
extern template class SDKTagC<SDKRationalC>;
extern template class SDKTagC<SDKStringC>;

class SDKTagLongC : public SDKTagC<SDKLongC> {
public:
    WORD GetType() override;
    void GetChoice(SDKChoiceHolderC &holder) override;         // the current value
    void GetDisabledChoice(SDKChoiceHolderC &holder) override;
    LONG GetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;
    // Snapped to a range's steps and clamped to its ends, or the list's
    // default when not listed; never changes the stored value.
    LONG GetLongCheck(LONG index, bool driverRead) override;
    // Stores unchanged (both sides while Window is 0); false when disabled.
    bool SetLongCheck(LONG index, LONG value) override;
    LONG GetDisabledLong() override;
    LONG DriverGetLong(LONG index) override;
    void SetDefaultOne() override;
    virtual void GetDisabledValue(SDKLongC &out);
};

class SDKTagRationalC : public SDKTagC<SDKRationalC> {
public:
    WORD GetType() override;
    void GetChoice(SDKChoiceHolderC &holder) override;
    void GetDisabledChoice(SDKChoiceHolderC &holder) override;
    SDKRationalC GetRational(LONG index) override;
    void SetRational(LONG index, const SDKRationalC &value) override; // plain copy
    void SetLong(LONG index, LONG value) override;
    bool SetLongCheck(LONG index, LONG value) override;
    SDKRationalC GetRationalCheck(LONG index, bool driverRead) override;
    bool SetRationalCheck(LONG index, const SDKRationalC &value) override;
    SDKRationalC GetDisabledRational() override;
    SDKRationalC DriverGetRational(LONG index) override;
    void SetDefaultOne() override;
    virtual void GetDisabledValue(SDKRationalC &out);
};

// Only element 0 holds the text.
class SDKTagAsciiC : public SDKTagC<SDKStringC> {
public:
    WORD GetType() override;
    void GetChoice(SDKChoiceHolderC &holder) override;
    void GetDisabledChoice(SDKChoiceHolderC &holder) override;
    const char *GetAscii() override;
    void SetAscii(const char *text) override; // a null text clears it
    const char *GetAsciiCheck(bool driverRead) override;
    bool SetAsciiCheck(const char *text) override;
    const char *GetDisabledAscii() override;
    const char *DriverGetAscii() override;
    LONG GetLength() override; // the text with its terminator
    void SetDefaultOne() override;
    virtual const char *GetDisabledValue();

protected:
    SDKStringC &Text(); // element 0 of the current version
};
