#include "choice.h"

#include "raise.h"
#include "tag_base.h"
#include "trace.h"

#include <cstring>

// ---- the base: every getter of a type the kind lacks fails ----

const char *SDKChoiceAnyC::GetAscii(LONG) { SDKRaise(PIX_ERR_BAD_PARAMETER); }
LONG SDKChoiceAnyC::GetAsciiLen(LONG) { SDKRaise(PIX_ERR_BAD_PARAMETER); }
LONG SDKChoiceAnyC::GetLong(LONG) { SDKRaise(PIX_ERR_BAD_PARAMETER); }
SDKRationalC SDKChoiceAnyC::GetRational(LONG) { SDKRaise(PIX_ERR_BAD_PARAMETER); }
const char *SDKChoiceAnyC::GetAsciiDefault() { SDKRaise(PIX_ERR_BAD_PARAMETER); }
LONG SDKChoiceAnyC::GetLongDefault(LONG) { SDKRaise(PIX_ERR_BAD_PARAMETER); }
SDKRationalC SDKChoiceAnyC::GetRationalDefault(LONG) { SDKRaise(PIX_ERR_BAD_PARAMETER); }
LONG SDKChoiceAnyC::GetLengthDefault() { return 1; }
LONG SDKChoiceAnyC::FindAscii(const char *, LONG *) { SDKRaise(PIX_ERR_BAD_PARAMETER); }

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
    if (!choice_) {
        SDKPrintf("bad; no choice attached\n");
        SDKRaise(PIX_ERR_SOFTWARE);
    }
    return *choice_;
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

template class SDKChoiceSingleC<LONG>;
template class SDKChoiceSingleC<SDKRationalC>;
template class SDKChoiceSingleC<SDKStringC>;

LONG SDKChoiceCurrentLongC::GetLong(LONG) { return tag_->GetLong(0); }
LONG SDKChoiceCurrentLongC::GetLongDefault(LONG) { return value_; }

SDKRationalC SDKChoiceCurrentRationalC::GetRational(LONG) { return tag_->GetRational(0); }
SDKRationalC SDKChoiceCurrentRationalC::GetRationalDefault(LONG) { return value_; }

const char *SDKChoiceCurrentAsciiC::GetAscii(LONG) { return tag_->GetAscii(); }
LONG SDKChoiceCurrentAsciiC::GetAsciiLen(LONG) { return LONG(strlen(tag_->GetAscii())) + 1; }
const char *SDKChoiceCurrentAsciiC::GetAsciiDefault() { return value_.Get(); }

// ---- ASCII list ----

LONG SDKChoiceAsciiListC::GetAsciiLen(LONG index)
{
    if (index < 0 || index >= count_)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    return LONG(strlen(values_[index].text.Get()));
}

LONG SDKChoiceAsciiListC::GetLengthDefault() { return LONG(strlen(default_.text.Get())) + 1; }

LONG SDKChoiceAsciiListC::FindAscii(const char *text, LONG *extra)
{
    const char *wanted = text ? text : "";
    for (LONG i = 0; i < count_; ++i) {
        if (strcmp(values_[i].text.Get(), wanted) == 0) {
            if (extra)
                *extra = values_[i].extra;
            return values_[i].value;
        }
    }
    if (extra)
        *extra = 0;
    return 0;
}

// ---- range ----

LONG SDKChoiceRangeC::GetCount()
{
    constexpr LONG kZeroStepPoints = 1201;
    if (step_.num == 0)
        return kZeroStepPoints;
    return ((max_ - min_) / step_).ToLong() + 1;
}

SDKRationalC SDKChoiceRangeC::GetRational(LONG index)
{
    switch (SDKChoiceSpecialIndex(index)) {
    case -1:
        index = 0;
        break;
    case -2:
        index = GetCount() - 1;
        break;
    case -3:
        return step_;
    default:
        break;
    }
    if (step_.num != 0)
        return min_ + step_ * SDKRationalC(index);
    return min_ + SDKRationalC(index, 1200) * (max_ - min_);
}

// ---- disabled ASCII ----

LONG SDKChoiceDisabledAsciiC::GetLengthDefault() { return LONG(strlen(value_)) + 1; }

// ---- what a choice offers ----

bool SDKChoiceOffersLong(SDKChoiceAnyC &choice, LONG value)
{
    LONG flags = choice.GetFlags();
    if (flags & SDK_CHOICE_RANGE)
        return value >= choice.GetLong(SDK_CHOICE_FIRST) && value <= choice.GetLong(SDK_CHOICE_LAST);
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
    if (!(choice.GetFlags() & SDK_CHOICE_LIST))
        return true;
    for (LONG i = 0; i < choice.GetCount(); ++i)
        if (_stricmp(choice.GetAscii(i), text ? text : "") == 0)
            return true;
    return false;
}
