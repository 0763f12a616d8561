/*
 * Answers questions about the choice that a tag offers: its entries by index, its default, and
 * whether a given value is on offer. A tag attaches a choice to an SDKChoiceHolderC, and callers
 * reach it through Ref. Getters take an entry index or a special index for first, last or step,
 * which SDKChoiceSpecialIndex reduces to -1, -2 or -3. A request for a type that the kind lacks
 * raises an error in the base, while single values trace it and return a neutral value. The
 * SDKChoiceOffers functions use only flags, count and getters, so they need not know the kind.
 */
#include "choice.h"

#include "raise.h"
#include "tag_base.h"
#include "trace.h"

#include <cstring>

// ---- the base: every getter of a type the kind lacks fails ----

const char *SDKChoiceAnyC::GetAscii(LONG) { SDKRaise(PIX_ERR_BAD_PARAMETER); }
// SDKRaise does not return, which is why these bodies have no return value.
LONG SDKChoiceAnyC::GetAsciiLen(LONG) { SDKRaise(PIX_ERR_BAD_PARAMETER); }
LONG SDKChoiceAnyC::GetLong(LONG) { SDKRaise(PIX_ERR_BAD_PARAMETER); }
SDKRationalC SDKChoiceAnyC::GetRational(LONG) { SDKRaise(PIX_ERR_BAD_PARAMETER); }
const char *SDKChoiceAnyC::GetAsciiDefault() { SDKRaise(PIX_ERR_BAD_PARAMETER); }
LONG SDKChoiceAnyC::GetLongDefault(LONG) { SDKRaise(PIX_ERR_BAD_PARAMETER); }
SDKRationalC SDKChoiceAnyC::GetRationalDefault(LONG) { SDKRaise(PIX_ERR_BAD_PARAMETER); }
// Counts just the terminator, in line with the ASCII kinds, which return strlen plus 1.
LONG SDKChoiceAnyC::GetLengthDefault() { return 1; }
LONG SDKChoiceAnyC::FindAscii(const char *, LONG *) { SDKRaise(PIX_ERR_BAD_PARAMETER); }

// Returns 0 for an ordinary index, so the result only tells the cases apart; the caller goes on
// with its own index.
LONG SDKChoiceSpecialIndex(LONG index)
{
    switch (index) {
    case SDK_CHOICE_FIRST:
    case -1:
        return -1;
    case SDK_CHOICE_LAST:
    case -2:
        return -2;
    case SDK_CHOICE_STEP:
    case -3:
        return -3;
    default:
        return 0;
    }
}

// Turns a first or last request into a checked entry index. A list has no step, so that request
// raises. In an empty list first becomes 0 and last -1, and the range check rejects both.
LONG SDKChoiceAnyC::ListIndex(LONG index)
{
    switch (SDKChoiceSpecialIndex(index)) {
    case -1:
        index = 0;
        break;
    case -2:
        index = GetCount() - 1;
        break;
    case -3:
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    default:
        break;
    }
    if (index < 0 || index >= GetCount())
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    return index;
}

SDKChoiceAnyC &SDKChoiceHolderC::Ref() const
{
    // Using a holder before a choice is attached is an error in the calling code, hence
    // PIX_ERR_SOFTWARE and not PIX_ERR_BAD_PARAMETER.
    if (!m_choice) {
        SDKPrintf("bad; no choice attached\n");
        SDKRaise(PIX_ERR_SOFTWARE);
    }
    return *m_choice;
}

// ---- single value: wrong-type getters trace and answer a neutral value ----

template <class V> const char *SDKChoiceSingleC<V>::GetAscii(LONG)
{
    SDKPrintf("bad; called SDKChoiceAnyC::GetAscii");
    return "bad";
}

template <class V> LONG SDKChoiceSingleC<V>::GetAsciiLen(LONG)
{
    SDKPrintf("bad; called SDKChoiceAnyC::GetAsciiLen");
    return 0;
}

template <class V> LONG SDKChoiceSingleC<V>::GetLong(LONG)
{
    SDKPrintf("bad; called SDKChoiceAnyC::GetLong");
    return 0;
}

template <class V> SDKRationalC SDKChoiceSingleC<V>::GetRational(LONG)
{
    SDKPrintf("bad; called SDKChoiceAnyC::GetRational");
    return SDKRationalC();
}

template <class V> const char *SDKChoiceSingleC<V>::GetAsciiDefault()
{
    SDKPrintf("bad; called SDKChoiceAnyC::GetAsciiDefault");
    return "bad";
}

template <class V> LONG SDKChoiceSingleC<V>::GetLongDefault(LONG)
{
    SDKPrintf("bad; called SDKChoiceAnyC::GetLongDefault");
    return 0;
}

template <class V> SDKRationalC SDKChoiceSingleC<V>::GetRationalDefault(LONG)
{
    SDKPrintf("bad; called SDKChoiceAnyC::GetRationalDefault");
    return SDKRationalC();
}

// The member bodies stand in this source file, so other files can link only the types instantiated
// here. A new value type needs its own line.
template class SDKChoiceSingleC<LONG>;
template class SDKChoiceSingleC<SDKRationalC>;
template class SDKChoiceSingleC<SDKStringC>;

// The entry is read from the tag at each call and follows later changes of it, while the default
// is the stored m_value. The tag has to outlive the choice.
LONG SDKChoiceCurrentLongC::GetLong(LONG) { return m_tag->GetLong(0); }
LONG SDKChoiceCurrentLongC::GetLongDefault(LONG) { return m_value; }

SDKRationalC SDKChoiceCurrentRationalC::GetRational(LONG) { return m_tag->GetRational(0); }
SDKRationalC SDKChoiceCurrentRationalC::GetRationalDefault(LONG) { return m_value; }

const char *SDKChoiceCurrentAsciiC::GetAscii(LONG) { return m_tag->GetAscii(); }
LONG SDKChoiceCurrentAsciiC::GetAsciiLen(LONG) { return LONG(strlen(m_tag->GetAscii())) + 1; }
const char *SDKChoiceCurrentAsciiC::GetAsciiDefault() { return m_value.Get(); }

// ---- ASCII list ----

LONG SDKChoiceAsciiListC::GetAsciiLen(LONG index)
{
    if (index < 0 || index >= m_count)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    return LONG(strlen(m_values[index].text.Get()));
}

LONG SDKChoiceAsciiListC::GetLengthDefault() { return LONG(strlen(m_default.text.Get())) + 1; }

LONG SDKChoiceAsciiListC::FindAscii(const char *text, LONG *extra)
{
    // A null text is searched for as an empty one.
    const char *wanted = text ? text : "";
    for (LONG i = 0; i < m_count; ++i) {
        // The comparison is exact, including case, and the first of several equal texts wins.
        if (strcmp(m_values[i].text.Get(), wanted) == 0) {
            if (extra)
                *extra = m_values[i].extra;
            return m_values[i].value;
        }
    }
    // A miss returns 0 and clears extra. The result alone does not tell it from an entry whose
    // value is 0.
    if (extra)
        *extra = 0;
    return 0;
}

// ---- range ----

LONG SDKChoiceRangeC::GetCount()
{
    constexpr LONG kZeroStepPoints = 1201;
    // A zero step would divide by zero below. Such a range counts as 1201 points, the indexes 0 to
    // 1200 that GetRational spreads over it.
    if (m_step.num == 0)
        return kZeroStepPoints;
    // Both ends count: 0 to 100 by 1 has 101 entries.
    return ((m_max - m_min) / m_step).ToLong() + 1;
}

SDKRationalC SDKChoiceRangeC::GetRational(LONG index)
{
    switch (SDKChoiceSpecialIndex(index)) {
    case -1:
        index = 0;
        break;
    case -2:
        // The last entry follows from the count, so it goes through the same formula as an
        // ordinary index: for 0 to 100 by 1 it is index 100.
        index = GetCount() - 1;
        break;
    case -3:
        return m_step;
    default:
        break;
    }
    // An ordinary index enters the formula as it is, so callers keep it between 0 and GetCount() -
    // 1.
    if (m_step.num != 0)
        return m_min + m_step * SDKRationalC(index);
    // Index 0 gives the minimum and 1200 the maximum; in a range from 0 to 10, index 600 gives 5.
    return m_min + SDKRationalC(index, 1200) * (m_max - m_min);
}

// ---- disabled ASCII ----

LONG SDKChoiceDisabledAsciiC::GetLengthDefault() { return LONG(strlen(m_value)) + 1; }

// ---- what a choice offers ----

bool SDKChoiceOffersLong(SDKChoiceAnyC &choice, LONG value)
{
    LONG flags = choice.GetFlags();
    // Only the ends are compared, not the step: a range of 0 to 100 by 5 accepts 7.
    if (flags & SDK_CHOICE_RANGE)
        return value >= choice.GetLong(SDK_CHOICE_FIRST) && value <= choice.GetLong(SDK_CHOICE_LAST);
    // A choice that is neither range nor list sets no limit, so every value passes. An empty list,
    // in contrast, offers nothing.
    if (!(flags & SDK_CHOICE_LIST))
        return true;
    for (LONG i = 0; i < choice.GetCount(); ++i)
        if (choice.GetLong(i) == value)
            return true;
    return false;
}

bool SDKChoiceOffersRational(SDKChoiceAnyC &choice, const SDKRationalC &value)
{
    LONG flags = choice.GetFlags();
    // As for LONG values the step plays no part, so a range with step 0 is handled here without a
    // special case.
    if (flags & SDK_CHOICE_RANGE)
        return value >= choice.GetRational(SDK_CHOICE_FIRST) && value <= choice.GetRational(SDK_CHOICE_LAST);
    if (!(flags & SDK_CHOICE_LIST))
        return true;
    for (LONG i = 0; i < choice.GetCount(); ++i)
        if (choice.GetRational(i) == value)
            return true;
    return false;
}

bool SDKChoiceOffersAscii(SDKChoiceAnyC &choice, const char *text)
{
    // Texts have no range, so whatever is not a list accepts every text.
    if (!(choice.GetFlags() & SDK_CHOICE_LIST))
        return true;
    // Case is ignored here, unlike in FindAscii: a text may be on offer although FindAscii does
    // not find it.
    for (LONG i = 0; i < choice.GetCount(); ++i)
        if (_stricmp(choice.GetAscii(i), text ? text : "") == 0)
            return true;
    return false;
}
