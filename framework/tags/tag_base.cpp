/*
 * Supplies the fallback behaviour of a tag and the version arithmetic that tags share. Default
 * values come from a choice that GetChoice puts into a fresh holder. BuildIndexEntries turns the
 * list of index tags into ranges, and GetVersionIndex later combines those with the index tags'
 * current values into one version number; until the entries are built, a tag counts as having a
 * single version, number 0. The bulk-loading flag and the id of the thread reading a version's own
 * values sit in the driver, so the helpers reach them through GetDriver and treat a null driver as
 * "not set".
 */
#include "tag_base.h"

#include "choice.h"
#include "isis.h"
#include "raise.h"
#include "safe_str.h"
#include "tag_host.h"
#include "trace.h"
#include "version_iter.h"

#include <cstring>

SDKTagBaseC::~SDKTagBaseC() = default;

// ---- base answers: a trace line and a neutral value ----

void SDKTagBaseC::Initialize() { SDKPrintf("bad; called SDKTagC Initialize\n"); }

SDKTagHostC *SDKTagBaseC::GetDriver()
{
    // The helpers below call this too: a class that does not override it counts as not bulk
    // loading, not on the scan thread and without a Window tag.
    SDKPrintf("bad; called SDKTagC GetDriver();\n");
    return nullptr;
}

void SDKTagBaseC::BeginScanSnapshot() {}
void SDKTagBaseC::EndScanSnapshot() {}

WORD SDKTagBaseC::GetType()
{
    SDKPrintf("bad; called SDKTagC GetType\n");
    return TIFF_LONG;
}

WORD SDKTagBaseC::GetTagID() { return 0; }
// A tag whose id is 0 stays out of profile files unless its class overrides this.
bool SDKTagBaseC::IsSaved() { return GetTagID() != 0; }
bool SDKTagBaseC::IsSticky() { return true; }
bool SDKTagBaseC::IsEnabled() { return true; }
bool SDKTagBaseC::IsCachedDuringScan() { return false; }
bool SDKTagBaseC::IsVisible() { return true; }

// A setting common to all windows is locked while a single side is selected.
bool SDKTagBaseC::IsWindowLocked()
{
    SDKTagBaseC *window = WindowTag();
    return !m_bPerWindow && window && window->GetLong(0) != 0;
}

void SDKTagBaseC::GetChoice(SDKChoiceHolderC &) { SDKPrintf("bad; called SDKTagC::GetChoice"); }
void SDKTagBaseC::GetDisabledChoice(SDKChoiceHolderC &) { SDKPrintf("bad; called SDKTagBAaseC::GetDisabledChoice\n"); }

LONG SDKTagBaseC::GetLong(LONG)
{
    SDKPrintf("bad; called SDKTagC GetLong\n");
    return 1;
}

void SDKTagBaseC::SetLong(LONG, LONG) { SDKPrintf("bad; called SDKTagC SetLong\n"); }

LONG SDKTagBaseC::GetLongCheck(LONG, bool)
{
    SDKPrintf("bad; called SDKTagC GetLongCheck\n");
    return 1;
}

// False is also what CheckWrite answers for a closed tag, so a caller sees "nothing stored" in
// both cases.
bool SDKTagBaseC::SetLongCheck(LONG, LONG)
{
    SDKPrintf("bad; called SDKTagC SetLongCheck\n");
    return false;
}

LONG SDKTagBaseC::GetDisabledLong() { return 0; }

LONG SDKTagBaseC::GetLongDefault(LONG index)
{
    SDKChoiceHolderC holder;
    GetChoice(holder);
    // The mask turns negative special indexes into their 16-bit form: -1 becomes 0xFFFF and -2
    // becomes 0xFFFE.
    return holder.Ref().GetLongDefault(index & 0xFFFF);
}

// The LONG pair forwards to the plain accessors, so a class that overrides just GetLong and
// SetLong has working user access; the ASCII and RATIONAL pairs merely trace.
void SDKTagBaseC::UserSetLong(LONG index, LONG value) { SetLong(index, value); }
LONG SDKTagBaseC::UserGetLong(LONG index) { return GetLong(index); }

LONG SDKTagBaseC::DriverGetLong(LONG)
{
    SDKPrintf("bad; called SDKTagBaseC::DriverGetLong");
    return 0;
}

const char *SDKTagBaseC::GetAscii()
{
    SDKPrintf("bad; called SDKTagBaseC GetAscii\n");
    return "bad";
}

void SDKTagBaseC::SetAscii(const char *) { SDKPrintf("bad; called SDKTagBase SetAscii\n"); }

const char *SDKTagBaseC::GetAsciiCheck(bool)
{
    SDKPrintf("bad; called SDKTagBaseC GetAsciiCheck\n");
    return "bad";
}

bool SDKTagBaseC::SetAsciiCheck(const char *)
{
    SDKPrintf("bad; called SDKTagBase SetAsciiCheck\n");
    return false;
}

const char *SDKTagBaseC::GetDisabledAscii() { return "bad; called SDKTagBaseC::GetDisabledAscii"; }

// At most length - 1 characters and a terminator; a length of 0 writes nothing.
void SDKTagBaseC::GetAsciiDefault(LONG length, char *buffer)
{
    SDKChoiceHolderC holder;
    GetChoice(holder);
    SDKSafeStrCpy(buffer, holder.Ref().GetAsciiDefault(), size_t(length & 0xFFFF));
}

void SDKTagBaseC::UserSetAscii(const char *) { SDKPrintf("bad; called SKDTagBase::UserSetAscii\n"); }

const char *SDKTagBaseC::UserGetAscii()
{
    SDKPrintf("bad; called SDKTagBaseC::UserGetAscii\n");
    return "bad";
}

const char *SDKTagBaseC::DriverGetAscii()
{
    SDKPrintf("bad; called SDKTagBaseC::DriverGetAscii\n");
    return "bad";
}

SDKRationalC SDKTagBaseC::GetRational(LONG)
{
    SDKPrintf("bad; called SDKTagC GetRational\n");
    return SDKRationalC(1);
}

void SDKTagBaseC::SetRational(LONG, const SDKRationalC &) { SDKPrintf("bad; called SDKTagC SetRational\n"); }

SDKRationalC SDKTagBaseC::GetRationalCheck(LONG, bool)
{
    SDKPrintf("bad; called SDKTagC GetRational\n");
    return SDKRationalC(1);
}

bool SDKTagBaseC::SetRationalCheck(LONG, const SDKRationalC &)
{
    SDKPrintf("bad; called SDKTagC SetRational\n");
    return false;
}

SDKRationalC SDKTagBaseC::GetDisabledRational() { return SDKRationalC(); }

SDKRationalC SDKTagBaseC::GetRationalDefault(LONG index)
{
    SDKChoiceHolderC holder;
    GetChoice(holder);
    return holder.Ref().GetRationalDefault(index & 0xFFFF);
}

void SDKTagBaseC::UserSetRational(LONG, const SDKRationalC &) { SDKPrintf("bad; called SKDTagBase::UserSetRational\n"); }

SDKRationalC SDKTagBaseC::UserGetRational(LONG)
{
    SDKPrintf("bad; called SDKTagBaseC::UserGetRational\n");
    return SDKRationalC();
}

SDKRationalC SDKTagBaseC::DriverGetRational(LONG)
{
    SDKPrintf("bad; called SDKTagBaseC::DriverGetRational\n");
    return SDKRationalC();
}

void SDKTagBaseC::SetDefaultOne() { SDKPrintf("bad; called SDKTagC SetDefaultOne\n"); }

// Writes the default into every version with the bulk-loading flag set, so
// that disabled tags take theirs too. An error ends the walk and is only
// traced; the walk restores the index tags in either case.
void SDKTagBaseC::SetDefault()
{
    SDKTagHostC *driver = GetDriver();
    // Declared outside the try block, so the flag stays set until the walk has put the index tags
    // back and a caught error has been traced. Errors that are not a LONG pass on to the caller,
    // with the flag still restored.
    SDKBulkLoadingScopeC bulk(driver);
    try {
        SDKTagVersionIterC walk(this, -1);
        walk.Begin();
        // Begin already stands on the first version, so the body must run before the first Next.
        do
            SetDefaultOne();
        while (walk.Next());
    } catch (LONG) {
        SDKPrintf("save failed");
    }
}

LONG SDKTagBaseC::GetLengthDefault()
{
    SDKChoiceHolderC holder;
    GetChoice(holder);
    return holder.Ref().GetLengthDefault();
}

const char *SDKTagBaseC::GetName() { return "bad; from SDKTagBaseC\n"; }

void SDKTagBaseC::SetValueText(const char *text, LONG mask) { SetValueTextAt(0, text, mask); }

DWORD SDKTagBaseC::GetTwainInfo() { return 0; }
void SDKTagBaseC::SaveValue() { SDKPrintf("bad; called SDKTagBaseC\n"); }
void SDKTagBaseC::RestoreValue() { SDKPrintf("bad; called SDKTagBaseC\n"); }
void SDKTagBaseC::FlushValue() { SDKPrintf("bad; called SDKTagBaseC\n"); }

LONG SDKTagBaseC::GetLength()
{
    SDKPrintf("bad; called SDKTagC GetLength\n");
    return 1;
}

void SDKTagBaseC::SetLength(LONG) { SDKPrintf("bad: called SDKTagC SetLength\n"); }

// A count of 0 with a null list means "not indexed"; BuildIndexEntries then keeps one version.
SDKIndexTagRefC *SDKTagBaseC::GetIndexTags(LONG &count)
{
    count = 0;
    return nullptr;
}

// Mixed radix over the index tags, the first one least significant.
LONG SDKTagBaseC::GetVersionIndex()
{
    // With ranges 5 and 3 and digits 3 and 2, the loop starts at the last tag: v = 2, then 2 * 5 +
    // 3 = 13, out of 15 versions. Without index tags v stays 0.
    long long v = 0;
    for (LONG k = m_iIndexCount - 1; k >= 0; --k) {
        const SDKTagIndexC &entry = m_pIndexTags[k];
        long long digit = (long long)entry.tag->GetLong(0) - entry.minimum;
        // A digit outside its range would carry into the next tag's place and silently select
        // another version.
        if (digit < 0 || digit >= entry.range)
            SDKRaise(PIX_ERR_BAD_PARAMETER);
        v = v * entry.range + digit;
    }
    if (v >= m_iIndexMax)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    return LONG(v);
}

// ---- helpers ----

void SDKTagBaseC::SetLongAll(LONG value)
{
    for (LONG i = 0; i < GetLength(); ++i)
        SetLong(i, value);
}

void SDKTagBaseC::SetRationalAll(const SDKRationalC &value)
{
    for (LONG i = 0; i < GetLength(); ++i)
        SetRational(i, value);
}

SDKChoiceHolderC SDKTagBaseC::Choice()
{
    SDKChoiceHolderC holder;
    GetChoice(holder);
    return holder;
}

// The exchange hands back the previous thread id, so an inner scope that ends gives the outer one
// its state again.
SDKVersionReadScopeC::SDKVersionReadScopeC(SDKTagBaseC *tag) : m_driver(tag->GetDriver())
{
    if (m_driver)
        m_outer = m_driver->m_versionChoiceThread.exchange(GetCurrentThreadId());
}

SDKVersionReadScopeC::~SDKVersionReadScopeC()
{
    if (m_driver)
        m_driver->m_versionChoiceThread = m_outer;
}

void SDKTagBaseC::GetVersionChoice(SDKChoiceHolderC &holder)
{
    // The lambda runs before ReadVersion returns, so capturing the holder by reference is enough.
    ReadVersion([&] { GetChoice(holder); });
}

// Window 0 stands for both sides. A tag not indexed by Window answers false here, which spares it
// the double write in CheckWrite.
bool SDKTagBaseC::IsBothWindows()
{
    SDKTagBaseC *window = WindowTag();
    return m_bPerWindow && window && window->GetLong(0) == 0;
}

void SDKTagBaseC::BuildIndexEntries()
{
    LONG count = 0;
    SDKIndexTagRefC *refs = GetIndexTags(count);
    // The old state goes first and the new one is stored at the very end, so an error in between
    // leaves an unindexed tag with one version, not half-filled entries.
    m_pIndexTags.reset();
    m_iIndexCount = 0;
    m_iIndexMax = 1;
    m_bPerWindow = false;
    if (!refs || count <= 0)
        return;
    SDKTagHostC *driver = GetDriver();
    if (!driver)
        SDKRaise(PIX_ERR_TAG_NOT_FOUND);
    std::unique_ptr<SDKTagIndexC[]> entries(new SDKTagIndexC[size_t(count)]);
    long long versions = 1;
    bool perWindow = false;
    for (LONG k = 0; k < count; ++k) {
        SDKTagBaseC *tag = driver->FindTagByName(refs[k].name);
        SDKChoiceHolderC holder;
        tag->GetChoice(holder);
        SDKChoiceAnyC &choice = holder.Ref();
        SDKTagIndexC &e = entries[k];
        e.tag = tag;
        // The range spans values, not entries: a choice listing 1, 2 and 4 has a count of 3 but a
        // range of 4, so the value 3 takes up a version number as well.
        e.minimum = choice.GetLong(SDK_CHOICE_FIRST);
        e.count = choice.GetCount();
        e.range = choice.GetLong(SDK_CHOICE_LAST) - e.minimum + 1;
        // An empty or reversed range makes the product 0; GetVersionIndex then raises, as no digit
        // fits such a range.
        versions *= e.range > 0 ? e.range : 0;
        // Checked after each factor, so the next 64-bit product cannot overflow and the total fits
        // a LONG.
        if (versions > 0x7FFFFFFF)
            SDKRaise(PIX_ERR_OUT_OF_MEMORY);
        // Window is recognised by its id, not by the name it was looked up with.
        if (tag->GetTagID() == ISIS_TAG_WINDOW)
            perWindow = true;
    }
    m_pIndexTags = std::move(entries);
    m_iIndexCount = count;
    m_iIndexMax = LONG(versions);
    m_bPerWindow = perWindow;
}

bool SDKTagBaseC::IsBulkLoading()
{
    SDKTagHostC *driver = GetDriver();
    return driver && driver->m_bulkLoading;
}

// Bulk loading is asked first, so disabled tags accept defaults while SetDefault walks the
// versions.
bool SDKTagBaseC::IsOpenForCheck() { return IsBulkLoading() || IsEnabled(); }

bool SDKTagBaseC::InVersionChoice()
{
    SDKTagHostC *driver = GetDriver();
    // The id is compared, not just tested for being set, so other threads keep reading the front
    // side at Window 0 meanwhile.
    return driver && driver->m_versionChoiceThread == GetCurrentThreadId();
}

bool SDKTagBaseC::OnScanThread()
{
    SDKTagHostC *driver = GetDriver();
    return driver && driver->IsScanThread();
}

// Null both without a driver and for a driver that has no Window tag; IsBothWindows and
// IsWindowLocked test for it before reading.
SDKTagBaseC *SDKTagBaseC::WindowTag()
{
    SDKTagHostC *driver = GetDriver();
    return driver ? driver->GetWindowTag() : nullptr;
}

// Scope guards call this, possibly while another error is unwinding. An exception leaving it would
// end the program, so whatever is thrown gets caught, not just LONG codes.
void SDKSetWindowBack(SDKTagBaseC *window, LONG value) noexcept
{
    try {
        SDKSetIndexValue(window, value);
    } catch (...) {
        SDKPrintf("Window could not be set back to %ld", long(value));
    }
}
