// SDKTagBaseC: the abstract base of every tag. One wide virtual interface
// that the whole driver uses; every operation has a default. A call of the
// wrong type does not fail: the base writes a "bad; called" trace line and
// answers a neutral value.
#pragma once

#include "choice.h"
#include "isis_tags.h"
#include "scope.h"
#include "values.h"

#include <string>

class SDKTagHostC;
class SDKTagBaseC;

// One index tag of a tag, filled by Initialize.
struct SDKTagIndexC {
    LONG range = 0;   // maximum - minimum + 1 of the index tag's choice
    LONG minimum = 0; // its first choice value
    LONG count = 0;   // the number of entries of its choice
    SDKTagBaseC *tag = nullptr;
};

// An element of the list a class answers from GetIndexTags. The list is the
// class's, shared by the tags of every driver: Initialize finds the index
// tag by `name` into the tag's own entries and leaves `tag` as it is.
struct SDKIndexTagRefC {
    SDKTagBaseC *tag;
    const char *name;
};

class SDKTagBaseC {
public:
    SDKTagBaseC() = default;
    virtual ~SDKTagBaseC();
    SDKTagBaseC(const SDKTagBaseC &) = delete;
    SDKTagBaseC &operator=(const SDKTagBaseC &) = delete;

    // ---- the virtual operations, in slot order ----
    virtual void Initialize();
    virtual SDKTagHostC *GetDriver();
    virtual void BeginScanSnapshot();
    virtual void EndScanSnapshot();
    virtual WORD GetType();
    virtual WORD GetTagID();
    virtual bool IsSaved();          // written to profile files
    virtual bool IsSticky();         // takes values the scan side reports
    virtual bool IsEnabled();
    virtual bool IsCachedDuringScan();
    virtual bool IsVisible();
    virtual bool IsWindowLocked();
    virtual void GetChoice(SDKChoiceHolderC &holder);
    virtual void GetDisabledChoice(SDKChoiceHolderC &holder);

    virtual LONG GetLong(LONG index);
    virtual void SetLong(LONG index, LONG value);
    virtual LONG GetLongCheck(LONG index, bool driverRead);
    virtual bool SetLongCheck(LONG index, LONG value);
    virtual LONG GetDisabledLong();
    virtual LONG GetLongDefault(LONG index);
    virtual void UserSetLong(LONG index, LONG value);
    virtual LONG UserGetLong(LONG index);
    virtual LONG DriverGetLong(LONG index);

    virtual const char *GetAscii();
    virtual void SetAscii(const char *text);
    virtual const char *GetAsciiCheck(bool driverRead);
    virtual bool SetAsciiCheck(const char *text);
    virtual const char *GetDisabledAscii();
    virtual void GetAsciiDefault(LONG length, char *buffer);
    virtual void UserSetAscii(const char *text);
    virtual const char *UserGetAscii();
    virtual const char *DriverGetAscii();

    virtual SDKRationalC GetRational(LONG index);
    virtual void SetRational(LONG index, const SDKRationalC &value);
    virtual SDKRationalC GetRationalCheck(LONG index, bool driverRead);
    virtual bool SetRationalCheck(LONG index, const SDKRationalC &value);
    virtual SDKRationalC GetDisabledRational();
    virtual SDKRationalC GetRationalDefault(LONG index);
    virtual void UserSetRational(LONG index, const SDKRationalC &value);
    virtual SDKRationalC UserGetRational(LONG index);
    virtual SDKRationalC DriverGetRational(LONG index);

    virtual void SetDefaultOne();
    virtual void SetDefault(); // the default into every version
    virtual LONG GetLengthDefault();
    virtual const char *GetName();

    // Text forms; an answer lives in a buffer of the calling thread until
    // that thread's next call of the same operation.
    virtual const char *GetValueText(LONG index, LONG mask);
    virtual const char *GetChoiceText(LONG index, LONG mask);
    virtual void SetValueText(const char *text, LONG mask);
    virtual void SetValueTextAt(LONG index, const char *text, LONG mask);

    virtual DWORD GetTwainInfo();
    virtual void SaveValue();
    virtual void RestoreValue();
    virtual void FlushValue();
    virtual LONG GetLength();
    virtual void SetLength(LONG count);
    // The class's index tags (a list it owns for the program's life).
    virtual SDKIndexTagRefC *GetIndexTags(LONG &count);
    // The version that the index tags select now; -4501 when an index tag
    // holds a value outside its choice's range.
    virtual LONG GetVersionIndex();

    // ---- helpers for the other parts ----
    void SetLongAll(LONG value);
    void SetRationalAll(const SDKRationalC &value);
    LONG GetLongValue() { return GetLong(0); }
    void GetRationalValue(SDKRationalC &out) { out = GetRational(0); }
    SDKRationalC GetRationalValueCopy() { return GetRational(0); }
    LONG GetRationalAsLong() { return GetRational(0).ToLong(); }
    const char *GetAsciiValue() { return GetAscii(); }
    // Per-window tag while both sides (Window 0) are selected.
    bool IsBothWindows();
    // A new choice of the tag (GetChoice into a holder).
    SDKChoiceHolderC Choice();
    // A value as a check read of the element answers it once stored:
    // brought into the tag's choice as that read brings it; as given for a
    // tag not open for check access.
    LONG BringLong(LONG index, LONG value);
    SDKRationalC BringRational(LONG index, const SDKRationalC &value);
    std::string BringAscii(const char *text);
    // `read` made for the version that the index tags select now, from that
    // version's own values: every check read in it at Window 0 reads version
    // 0 itself, not the front side that such a read answers otherwise.
    template <class Read> auto ReadVersion(Read read) -> decltype(read());
    // The choice of that version, made so; a restore checks each version it
    // reads against it, as a save writes what each version reads so.
    void GetVersionChoice(SDKChoiceHolderC &holder);

    // ---- index state (filled by Initialize) ----
    LONG m_iIndexCount = 0;
    LONG m_iIndexMax = 1;
    bool m_bPerWindow = false;
    std::unique_ptr<SDKTagIndexC[]> m_pIndexTags;
    // Check-read cache of the scan thread (written and reset on that thread).
    LONG m_lCachedValue = 0;
    bool m_bCacheValid = false;
    bool m_bCacheEnabled = false;

protected:
    // Builds the index entries from GetIndexTags (steps 1 and 2 of Initialize).
    void BuildIndexEntries();
    // Open for check access: the driver is bulk loading or the tag is enabled.
    bool IsOpenForCheck();
    bool IsBulkLoading();
    bool OnScanThread();
    bool InVersionChoice(); // the calling thread asks a version's own choice
    SDKTagBaseC *WindowTag();

    // The both-windows pattern of every check operation, in one place. Reads
    // are made with Window at 1 (at 0 while the calling thread asks a
    // version's own choice); writes go to Window 1, then -1. Window is 0
    // again afterwards on every path; an error of the front side stops the
    // back side and passes on.
    template <class Read> auto ReadBothWindows(Read read) -> decltype(read());
    template <class Write> void WriteBothWindows(Write write);

    // The check read of every typed layer: on the scan thread (unless this is
    // the driver's own read) `scanRead`; for a tag not open for check access
    // `disabled`; otherwise `userRead` (in the both-windows case with Window
    // at 1) brought into the tag's choice by `snap`.
    template <class ScanRead, class Disabled, class UserRead, class Snap>
    auto CheckRead(bool driverRead, ScanRead scanRead, Disabled disabled, UserRead userRead, Snap snap)
        -> decltype(userRead());
    // The check write of every typed layer: nothing for a tag not open for
    // check access (false); `write` on both sides in the both-windows case
    // (once while bulk loading when `onceWhileBulk`), else once.
    template <class Write> bool CheckWrite(Write write, bool onceWhileBulk = false);
};

// Sets an index tag for the tag model's own temporary changes (the window
// scope, the version walk): the plain typed store of a LONG index tag, so
// that a class's side effects (Window resetting SubWindow) do not run.
void SDKSetIndexValue(SDKTagBaseC *indexTag, LONG value);

// Sets the Window tag back to `value` where a scope that changed it ends,
// also by an error: a failure is traced, never raised.
void SDKSetWindowBack(SDKTagBaseC *window, LONG value) noexcept;

// The calling thread reads one version's own values while the scope lasts
// (SDKTagBaseC::ReadVersion); the outer state comes back at its end.
class SDKVersionReadScopeC {
public:
    explicit SDKVersionReadScopeC(SDKTagBaseC *tag);
    ~SDKVersionReadScopeC();
    SDKVersionReadScopeC(const SDKVersionReadScopeC &) = delete;
    SDKVersionReadScopeC &operator=(const SDKVersionReadScopeC &) = delete;

private:
    SDKTagHostC *m_driver;
    DWORD m_outer = 0;
};

template <class Read> auto SDKTagBaseC::ReadVersion(Read read) -> decltype(read())
{
    SDKVersionReadScopeC scope(this);
    return read();
}

template <class Read> auto SDKTagBaseC::ReadBothWindows(Read read) -> decltype(read())
{
    if (!IsBothWindows() || InVersionChoice())
        return read();
    SDKTagBaseC *window = WindowTag();
    SDKSetIndexValue(window, 1);
    SDKScopeGuardC back([window] { SDKSetWindowBack(window, 0); });
    return read();
}

template <class Write> void SDKTagBaseC::WriteBothWindows(Write write)
{
    SDKTagBaseC *window = WindowTag();
    SDKSetIndexValue(window, 1);
    SDKScopeGuardC back([window] { SDKSetWindowBack(window, 0); });
    write();
    SDKSetIndexValue(window, -1);
    write();
}

template <class ScanRead, class Disabled, class UserRead, class Snap>
auto SDKTagBaseC::CheckRead(bool driverRead, ScanRead scanRead, Disabled disabled, UserRead userRead, Snap snap)
    -> decltype(userRead())
{
    if (OnScanThread() && !driverRead)
        return scanRead();
    if (!IsOpenForCheck())
        return disabled();
    auto value = ReadBothWindows(userRead);
    return snap(value);
}

template <class Write> bool SDKTagBaseC::CheckWrite(Write write, bool onceWhileBulk)
{
    if (!IsOpenForCheck())
        return false;
    if (IsBothWindows() && !(onceWhileBulk && IsBulkLoading()))
        WriteBothWindows(write);
    else
        write();
    return true;
}
