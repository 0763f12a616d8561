/*
 * Stores tag values as one vector per version in two sets, and builds the LONG, rational and ASCII
 * tags on that storage. Plain gets and sets reach it through CurrentVector, which picks the set by
 * the calling thread and the vector by the version index. Checked reads and writes hand CheckRead
 * and CheckWrite lambdas for their possible paths, and the snap functions fit a value read to the
 * tag's choice. Initialize must come before values are used. Saves and restores act on a whole
 * set, and BeginScanSnapshot gives the scan thread its own copy.
 */
#include "tag.h"

#include "choice.h"
#include "isis.h"
#include "raise.h"
#include "safe_str.h"
#include "tag_host.h"
#include "trace.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr LONG kMaxElements = 65535;
// A list's default text as a check read answers it; the entries of a list
// are names (page sizes, devices, preferences), far shorter.
constexpr size_t kAnswerSize = 1024;

// The range rule of a LONG check read: snapped to the nearest step point
// counted from the minimum (halfway goes up), clamped to both ends. A value
// not in a list reads as the list's default.
LONG snap_long(SDKChoiceAnyC *c, LONG v, LONG element)
{
    if (!c)
        return v;
    LONG flags = c->GetFlags();
    if (flags == SDK_CHOICE_RANGE) {
        LONG min = c->GetLong(SDK_CHOICE_FIRST);
        if (v <= min)
            return min;
        LONG max = c->GetLong(SDK_CHOICE_LAST);
        if (v >= max)
            return max;
        // Held in a wider type so that the distance from a very low minimum cannot overflow a LONG
        // below.
        long long step = c->GetLong(SDK_CHOICE_STEP);
        // A step of 0 means no steps and must leave here, since the next line divides by it.
        if (step == 1 || step == 0)
            return v;
        // With minimum 100 and step 50, 175 gives (75 + 25) / 50 = 2 and so 200, while 174 gives
        // 99 / 50 = 1 and so 150.
        return LONG(((v - (long long)min + step / 2) / step) * step + min);
    }
    if (flags == SDK_CHOICE_LIST) {
        for (LONG j = c->GetCount() - 1; j >= 0; --j)
            if (c->GetLong(j) == v)
                return v;
        // The element index is passed on because a default can have several elements, each with
        // its own value.
        return c->GetLongDefault(element);
    }
    return v;
}

SDKRationalC snap_rational(SDKChoiceAnyC *c, const SDKRationalC &v, LONG element)
{
    if (!c)
        return v;
    LONG flags = c->GetFlags();
    if (flags == SDK_CHOICE_RANGE) {
        SDKRationalC min = c->GetRational(SDK_CHOICE_FIRST);
        if (v <= min)
            return min;
        SDKRationalC max = c->GetRational(SDK_CHOICE_LAST);
        if (v >= max)
            return max;
        SDKRationalC step = c->GetRational(SDK_CHOICE_STEP);
        // Unlike the LONG rule, a step of 1 is still applied, because a rational may lie between
        // whole numbers.
        if (step.num == 0)
            return v;
        // Half a step is added before dividing, so halfway goes up: with minimum 0 and step 1/4,
        // 3/8 gives (3/8 + 1/8) / (1/4) = 2 and so 1/2.
        LONG k = (((v - min) + step * SDKRationalC(1, 2)) / step).ToLong();
        return min + SDKRationalC(k) * step;
    }
    if (flags == SDK_CHOICE_LIST) {
        for (LONG j = c->GetCount() - 1; j >= 0; --j)
            if (c->GetRational(j) == v)
                return v;
        return c->GetRationalDefault(element);
    }
    return v;
}

// The answer of an ASCII check read that is not the tag's own text: kept
// per thread until that thread's next such read, cut to kAnswerSize - 1
// characters. A buffer without a destructor: one with a destructor kept
// per thread would hold the module until its thread ends.
const char *keep_answer(const char *text)
{
    thread_local char answer[kAnswerSize];
    SDKSafeStrCpy(answer, text ? text : "", sizeof answer);
    return answer;
}

// Returns the caller's own pointer when the text is listed, compared with case, or when the choice
// is no list. An unlisted text, or an empty list, answers with the default in the thread's buffer.
const char *snap_ascii(SDKChoiceAnyC *c, const char *t)
{
    if (!c || c->GetFlags() != SDK_CHOICE_LIST)
        return t;
    for (LONG j = c->GetCount() - 1; j >= 0; --j)
        if (strcmp(c->GetAscii(j), t) == 0)
            return t;
    return keep_answer(c->GetAsciiDefault());
}

} // namespace

// Fits a given value by the same rule as a checked read, without reading or storing the tag's own
// value.
LONG SDKTagBaseC::BringLong(LONG index, LONG value)
{
    return IsOpenForCheck() ? snap_long(Choice().Get(), value, index) : value;
}

SDKRationalC SDKTagBaseC::BringRational(LONG index, const SDKRationalC &value)
{
    return IsOpenForCheck() ? snap_rational(Choice().Get(), value, index) : value;
}

std::string SDKTagBaseC::BringAscii(const char *text)
{
    // strcmp in snap_ascii needs a real string, so null becomes empty text. Returning a
    // std::string frees the result from the thread's answer buffer.
    const char *t = text ? text : "";
    return IsOpenForCheck() ? std::string(snap_ascii(Choice().Get(), t)) : std::string(t);
}

// ---- SDKTagC<T>: versions, scan copy, save stacks ----

// The driver's flags first: threads other than the scan thread never touch
// the scan copy's state.
template <class T> int SDKTagC<T>::ValueSet()
{
    SDKTagHostC *driver = GetDriver();
    if (!driver || !driver->IsScanRunning() || !driver->IsScanThread())
        return 0;
    // Even the scan thread falls back to set 0 while no snapshot exists.
    return m_scanCopy ? 1 : 0;
}

template <class T> void SDKTagC<T>::Initialize()
{
    // Cleared first and set again last, so if building the index entries raises, the tag still
    // refuses use. The save stacks are emptied too, so earlier saves can no longer be restored.
    m_initialised = false;
    m_scanCopy = false;
    m_versions[1].clear();
    m_saved[0].clear();
    m_saved[1].clear();
    BuildIndexEntries();
    m_versions[0] = ValueSetT(size_t(m_iIndexMax));
    m_initialised = true;
    SDKPrintf("SDKTagC<T>::Initialize for %s setting m_pVersions(m_iIndexMax=%d)=0x%x", GetName(), int(m_iIndexMax),
              unsigned(uintptr_t(m_versions[0].data())));
}

template <class T> void SDKTagC<T>::BeginScanSnapshot()
{
    if (!m_initialised)
        return;
    // The copy is complete before the flag lets ValueSet choose it. Later sets on other threads go
    // to set 0 and do not reach the scan.
    m_versions[1] = m_versions[0];
    m_scanCopy = true;
}

template <class T> void SDKTagC<T>::EndScanSnapshot()
{
    m_scanCopy = false;
    // Swapping with an empty temporary frees the copy's memory, which clear() would keep reserved.
    ValueSetT().swap(m_versions[1]);
}

template <class T> void SDKTagC<T>::SaveValue()
{
    RequireInitialised();
    int set = ValueSet();
    // Copies every version of the set, not just the current one, so a restore also undoes changes
    // made to other versions.
    m_saved[set].push_back(m_versions[set]);
}

template <class T> void SDKTagC<T>::RestoreValue()
{
    int set = ValueSet();
    if (m_saved[set].empty())
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    // References from CurrentVector or Element into the old set are invalid after this.
    m_versions[set] = std::move(m_saved[set].back());
    m_saved[set].pop_back();
}

template <class T> void SDKTagC<T>::FlushValue()
{
    int set = ValueSet();
    if (m_saved[set].empty())
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    m_saved[set].pop_back();
}

template <class T> LONG SDKTagC<T>::GetLength() { return CurrentVector().GetCount(); }

template <class T> void SDKTagC<T>::SetLength(LONG count)
{
    if (count < 0 || count > kMaxElements)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    CurrentVector().Resize(count);
}

template <class T> void SDKTagC<T>::RequireInitialised()
{
    if (!m_initialised) {
        SDKPrintf("bad; tag %s used before Initialize", GetName());
        SDKRaise(PIX_ERR_SOFTWARE);
    }
}

template <class T> typename SDKTagC<T>::VectorT &SDKTagC<T>::CurrentVector()
{
    RequireInitialised();
    ValueSetT &set = m_versions[ValueSet()];
    // Asked anew on each call, so the same tag reaches another vector once its version index
    // changes. With three versions, 0 to 2 are accepted.
    LONG version = GetVersionIndex();
    if (version < 0 || size_t(version) >= set.size())
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    return set[size_t(version)];
}

template <class T> T &SDKTagC<T>::Element(LONG index)
{
    VectorT &v = CurrentVector();
    // A set never lengthens the vector, so SetLength has to come first when more elements are
    // needed.
    if (index < 0 || index >= v.GetCount())
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    return v.At(index);
}

// The member templates are defined in this source, so a further element type needs an
// instantiation here and its extern line in the header.
template class SDKTagC<SDKLongC>;
template class SDKTagC<SDKRationalC>;
template class SDKTagC<SDKStringC>;

// ---- SDKTagLongC ----

void SDKSetIndexValue(SDKTagBaseC *indexTag, LONG value)
{
    // The qualified call bypasses overrides, so setting the Window tag this way does not reset
    // SubWindow. The tag must not be null, as the other branch dereferences it.
    if (auto *tag = dynamic_cast<SDKTagLongC *>(indexTag))
        tag->SDKTagLongC::SetLong(0, value);
    else
        indexTag->SetLong(0, value);
}

WORD SDKTagLongC::GetType() { return TIFF_LONG; }

void SDKTagLongC::GetChoice(SDKChoiceHolderC &holder) { holder.Attach(new SDKChoiceCurrentLongC(this, UserGetLong(0), 1)); }

void SDKTagLongC::GetDisabledChoice(SDKChoiceHolderC &holder) { holder.Attach(new SDKChoiceDisabledLongC(GetDisabledLong())); }

LONG SDKTagLongC::GetLong(LONG index) { return Element(index).Get(); }
void SDKTagLongC::SetLong(LONG index, LONG value) { Element(index).Set(value); }

// On the scan thread a class may cache its first read until caching restarts;
// the element index is not part of the cache.
LONG SDKTagLongC::GetLongCheck(LONG index, bool driverRead)
{
    auto scanRead = [&] {
        if (!IsCachedDuringScan() || !m_bCacheEnabled)
            return DriverGetLong(index);
        if (!m_bCacheValid) {
            // The flag is set after the read, so a read that raises leaves the cache empty and the
            // next one tries again.
            m_lCachedValue = DriverGetLong(index);
            m_bCacheValid = true;
        }
        return m_lCachedValue;
    };
    return CheckRead(
        driverRead, scanRead, [&] { return GetDisabledLong(); }, [&] { return UserGetLong(index); },
        [&](LONG v) { return snap_long(Choice().Get(), v, index); });
}

bool SDKTagLongC::SetLongCheck(LONG index, LONG value)
{
    return CheckWrite([&] { UserSetLong(index, value); });
}

LONG SDKTagLongC::GetDisabledLong()
{
    SDKLongC cell;
    GetDisabledValue(cell);
    return cell.Get();
}

// scanRead calls this method, so driverRead must be true here. With false the two could call each
// other without end.
LONG SDKTagLongC::DriverGetLong(LONG index) { return GetLongCheck(index, true); }

void SDKTagLongC::SetDefaultOne()
{
    SDKChoiceHolderC holder;
    GetChoice(holder);
    SDKChoiceAnyC &c = holder.Ref();
    LONG n = c.GetLengthDefault();
    // The length goes first because SetLong raises past the end. SetLong is virtual, so a class's
    // own set rules run for defaults too.
    SetLength(n);
    for (LONG i = 0; i < n; ++i)
        SetLong(i, c.GetLongDefault(i));
}

void SDKTagLongC::GetDisabledValue(SDKLongC &out) { out.Set(0); }

// ---- SDKTagRationalC ----

WORD SDKTagRationalC::GetType() { return TIFF_RATIONAL; }

void SDKTagRationalC::GetChoice(SDKChoiceHolderC &holder)
{
    holder.Attach(new SDKChoiceCurrentRationalC(this, UserGetRational(0), 1));
}

void SDKTagRationalC::GetDisabledChoice(SDKChoiceHolderC &holder)
{
    holder.Attach(new SDKChoiceDisabledRationalC(GetDisabledRational()));
}

SDKRationalC SDKTagRationalC::GetRational(LONG index) { return Element(index); }
void SDKTagRationalC::SetRational(LONG index, const SDKRationalC &value) { Element(index) = value; }
// Whole numbers are converted and sent through the rational set, so an override of SetRational
// sees them as well.
void SDKTagRationalC::SetLong(LONG index, LONG value) { SetRational(index, SDKRationalC(value)); }
bool SDKTagRationalC::SetLongCheck(LONG index, LONG value) { return SetRationalCheck(index, SDKRationalC(value)); }

// Rational reads on the scan thread are never cached.
SDKRationalC SDKTagRationalC::GetRationalCheck(LONG index, bool driverRead)
{
    return CheckRead(
        driverRead, [&] { return DriverGetRational(index); }, [&] { return GetDisabledRational(); },
        [&] { return UserGetRational(index); },
        [&](const SDKRationalC &v) { return snap_rational(Choice().Get(), v, index); });
}

// While bulk loading, a both-windows write goes once into the current version.
bool SDKTagRationalC::SetRationalCheck(LONG index, const SDKRationalC &value)
{
    return CheckWrite([&] { UserSetRational(index, value); }, true);
}

SDKRationalC SDKTagRationalC::GetDisabledRational()
{
    SDKRationalC r;
    GetDisabledValue(r);
    return r;
}

SDKRationalC SDKTagRationalC::DriverGetRational(LONG index) { return GetRationalCheck(index, true); }

void SDKTagRationalC::SetDefaultOne()
{
    SDKChoiceHolderC holder;
    GetChoice(holder);
    SDKChoiceAnyC &c = holder.Ref();
    LONG n = c.GetLengthDefault();
    SetLength(n);
    for (LONG i = 0; i < n; ++i)
        SetRational(i, c.GetRationalDefault(i));
}

void SDKTagRationalC::GetDisabledValue(SDKRationalC &out) { out = SDKRationalC(); }

// ---- SDKTagAsciiC ----

WORD SDKTagAsciiC::GetType() { return TIFF_ASCII; }

void SDKTagAsciiC::GetChoice(SDKChoiceHolderC &holder) { holder.Attach(new SDKChoiceCurrentAsciiC(this, UserGetAscii(), 1)); }

void SDKTagAsciiC::GetDisabledChoice(SDKChoiceHolderC &holder)
{
    holder.Attach(new SDKChoiceDisabledAsciiC(GetDisabledAscii()));
}

// A vector cut to no elements still holds its text slot.
SDKStringC &SDKTagAsciiC::Text()
{
    VectorT &v = CurrentVector();
    if (v.GetCount() < 1)
        v.Resize(1);
    return v.At(0);
}

const char *SDKTagAsciiC::GetAscii() { return Text().Get(); }
void SDKTagAsciiC::SetAscii(const char *text) { Text().Set(text); }

const char *SDKTagAsciiC::GetAsciiCheck(bool driverRead)
{
    return CheckRead(
        driverRead, [&] { return DriverGetAscii(); }, [&] { return GetDisabledAscii(); },
        [&] { return UserGetAscii(); }, [&](const char *t) { return snap_ascii(Choice().Get(), t); });
}

bool SDKTagAsciiC::SetAsciiCheck(const char *text)
{
    // A copy: the text may be one of this tag's own versions, which the first
    // of two writes replaces.
    const std::string copy(text ? text : "");
    // Null is passed on as null, not as the empty copy, so UserSetAscii can tell the two apart.
    const char *value = text ? copy.c_str() : nullptr;
    return CheckWrite([&] { UserSetAscii(value); });
}

const char *SDKTagAsciiC::GetDisabledAscii() { return GetDisabledValue(); }
const char *SDKTagAsciiC::DriverGetAscii() { return GetAsciiCheck(true); }
// Counts characters rather than vector elements: "abc" gives 4 and an empty text 1.
LONG SDKTagAsciiC::GetLength() { return LONG(strlen(Text().Get())) + 1; }

void SDKTagAsciiC::SetDefaultOne()
{
    SDKChoiceHolderC holder;
    GetChoice(holder);
    // Copied before the set, in case the default points into the very text that SetAscii replaces.
    std::string d = holder.Ref().GetAsciiDefault();
    SetAscii(d.c_str());
}

// A marker text rather than null or empty; a class with a meaningful disabled value overrides
// this.
const char *SDKTagAsciiC::GetDisabledValue() { return "bad; called SDKTagAsciiC::GetDisabledValue"; }
