// Choices: the legal values of a tag, as a single value, a list or a range.
// A tag hands out a new choice in a caller's SDKChoiceHolderC, which deletes
// it; the caller keeps it for the one request it serves.
#pragma once

#include "values.h"

#include <memory>

class SDKTagBaseC;

// Kind flags, as the ISIS choice flags.
enum : LONG {
    SDK_CHOICE_SINGLE = 0x80000,
    SDK_CHOICE_LIST = 0x40000, // also every disabled choice
    SDK_CHOICE_RANGE = 0x20000,
};

// Special indexes of the indexed getters, in their 16-bit form; the signed
// forms -1, -2 and -3 mean the same.
enum : LONG {
    SDK_CHOICE_FIRST = 0xffff, // the first entry (a range's minimum)
    SDK_CHOICE_LAST = 0xfffe,  // the last entry
    SDK_CHOICE_STEP = 0xfffd,  // a range's step; a list fails with -4501
};

// The abstract choice. The base answers GetLengthDefault with 1 and fails
// every other getter with -4501 (the wrong type for the kind).
class SDKChoiceAnyC {
public:
    SDKChoiceAnyC() = default;
    virtual ~SDKChoiceAnyC() = default;
    SDKChoiceAnyC(const SDKChoiceAnyC &) = delete;
    SDKChoiceAnyC &operator=(const SDKChoiceAnyC &) = delete;

    virtual LONG GetCount() = 0;
    virtual LONG GetFlags() = 0;
    virtual const char *GetAscii(LONG index);
    virtual LONG GetAsciiLen(LONG index);
    virtual LONG GetLong(LONG index);
    virtual SDKRationalC GetRational(LONG index);
    virtual const char *GetAsciiDefault();
    // The element number is accepted and ignored: one default for all elements.
    virtual LONG GetLongDefault(LONG element);
    virtual SDKRationalC GetRationalDefault(LONG element);
    virtual LONG GetLengthDefault();
    // The value (and through `extra`, when given, the extra) of the ASCII
    // list item whose text equals `text` exactly; 0 and 0 when none does.
    virtual LONG FindAscii(const char *text, LONG *extra);

protected:
    // Index mapping of lists: first and last map to 0 and GetCount() - 1;
    // the step index and an index outside the list fail with -4501.
    LONG ListIndex(LONG index);
};

// Which special index an index is: -1 first, -2 last, -3 step, 0 none.
LONG SDKChoiceSpecialIndex(LONG index);

// Whether a value is one that the choice offers: an entry of a list (ASCII
// entries without regard to case), a value between a range's ends. A single
// value is the tag's current one and restricts nothing.
bool SDKChoiceOffersLong(SDKChoiceAnyC &choice, LONG value);
bool SDKChoiceOffersRational(SDKChoiceAnyC &choice, const SDKRationalC &value);
bool SDKChoiceOffersAscii(SDKChoiceAnyC &choice, const char *text);

// Owns the choice that a tag attached; deletes it when destroyed.
class SDKChoiceHolderC {
public:
    SDKChoiceHolderC() = default;
    SDKChoiceHolderC(const SDKChoiceHolderC &) = delete;
    SDKChoiceHolderC &operator=(const SDKChoiceHolderC &) = delete;
    SDKChoiceHolderC(SDKChoiceHolderC &&) noexcept = default;
    SDKChoiceHolderC &operator=(SDKChoiceHolderC &&) noexcept = default;

    void Attach(SDKChoiceAnyC *choice) { m_choice.reset(choice); }
    SDKChoiceAnyC *Get() const { return m_choice.get(); }
    // The held choice; -4433 when the tag attached none.
    SDKChoiceAnyC &Ref() const;

private:
    std::unique_ptr<SDKChoiceAnyC> m_choice;
};

// One item of an ASCII list; value and extra mean what the list's owner says.
class SDKChoiceAsciiItemC {
public:
    SDKChoiceAsciiItemC() = default;
    explicit SDKChoiceAsciiItemC(const char *t) : text(t) {}
    SDKChoiceAsciiItemC(const char *t, LONG v, LONG e) : text(t), value(v), extra(e) {}

    SDKStringC text;
    LONG value = 0;
    LONG extra = 0;
};

// ---- single value: the tag's current value, with the default captured ----

// Kind level of the single-value choices: a getter of the wrong type writes
// a "bad; called" trace line and answers a neutral value.
template <class V> class SDKChoiceSingleC : public SDKChoiceAnyC {
public:
    SDKChoiceSingleC(SDKTagBaseC *tag, const V &value, LONG defaultLength)
        : m_tag(tag), m_value(value), m_defaultLength(defaultLength)
    {
    }
    LONG GetCount() override { return 1; }
    LONG GetFlags() override { return SDK_CHOICE_SINGLE; }
    LONG GetLengthDefault() override { return m_defaultLength; }
    const char *GetAscii(LONG index) override;
    LONG GetAsciiLen(LONG index) override;
    LONG GetLong(LONG index) override;
    SDKRationalC GetRational(LONG index) override;
    const char *GetAsciiDefault() override;
    LONG GetLongDefault(LONG element) override;
    SDKRationalC GetRationalDefault(LONG element) override;

protected:
    SDKTagBaseC *m_tag;
    V m_value;
    LONG m_defaultLength;
};

using SDKChoiceSingleLongC = SDKChoiceSingleC<LONG>;
using SDKChoiceSingleRationalC = SDKChoiceSingleC<SDKRationalC>;
using SDKChoiceSingleAsciiC = SDKChoiceSingleC<SDKStringC>;

class SDKChoiceCurrentLongC : public SDKChoiceSingleLongC {
public:
    using SDKChoiceSingleLongC::SDKChoiceSingleLongC;
    LONG GetLong(LONG index) override;               // the tag's element 0 now
    LONG GetLongDefault(LONG element) override;      // as captured
};

class SDKChoiceCurrentRationalC : public SDKChoiceSingleRationalC {
public:
    using SDKChoiceSingleRationalC::SDKChoiceSingleRationalC;
    SDKRationalC GetRational(LONG index) override;
    SDKRationalC GetRationalDefault(LONG element) override;
};

class SDKChoiceCurrentAsciiC : public SDKChoiceSingleAsciiC {
public:
    SDKChoiceCurrentAsciiC(SDKTagBaseC *tag, const char *text, LONG defaultLength)
        : SDKChoiceSingleAsciiC(tag, SDKStringC(text), defaultLength)
    {
    }
    const char *GetAscii(LONG index) override;
    LONG GetAsciiLen(LONG index) override;
    const char *GetAsciiDefault() override;
};

// ---- lists over a caller's array (not copied, not freed) ----

template <class V> class SDKChoiceListC : public SDKChoiceAnyC {
public:
    SDKChoiceListC(LONG count, const V *values) : m_count(values && count > 0 ? count : 0), m_values(values) {}
    LONG GetCount() override { return m_count; }
    LONG GetFlags() override { return SDK_CHOICE_LIST; }

protected:
    const V &Entry(LONG index) { return m_values[ListIndex(index)]; }
    LONG m_count;
    const V *m_values;
};

class SDKChoiceLongListC : public SDKChoiceListC<LONG> {
public:
    SDKChoiceLongListC(LONG count, const LONG *values, LONG defaultValue)
        : SDKChoiceListC(count, values), m_default(defaultValue)
    {
    }
    LONG GetLong(LONG index) override { return Entry(index); }
    LONG GetLongDefault(LONG) override { return m_default; }

private:
    LONG m_default;
};

class SDKChoiceRationalListC : public SDKChoiceListC<SDKRationalC> {
public:
    SDKChoiceRationalListC(LONG count, const SDKRationalC *values, const SDKRationalC &defaultValue)
        : SDKChoiceListC(count, values), m_default(defaultValue)
    {
    }
    SDKRationalC GetRational(LONG index) override { return Entry(index); }
    SDKRationalC GetRationalDefault(LONG) override { return m_default; }

private:
    SDKRationalC m_default;
};

class SDKChoiceAsciiListC : public SDKChoiceListC<SDKChoiceAsciiItemC> {
public:
    SDKChoiceAsciiListC(LONG count, const SDKChoiceAsciiItemC *items, const SDKChoiceAsciiItemC &defaultItem)
        : SDKChoiceListC(count, items), m_default(defaultItem)
    {
    }
    const char *GetAscii(LONG index) override { return Entry(index).text.Get(); }
    // The length of item `index` itself (no special indexes), without terminator.
    LONG GetAsciiLen(LONG index) override;
    const char *GetAsciiDefault() override { return m_default.text.Get(); }
    LONG GetLengthDefault() override;
    LONG FindAscii(const char *text, LONG *extra) override;

private:
    SDKChoiceAsciiItemC m_default;
};

// ---- range: minimum, maximum, step and default, all rationals ----

// Point i is minimum + step * i; with a zero step the range has 1201 points
// in 1200 equal parts. Points past the last continue the arithmetic.
class SDKChoiceRangeC : public SDKChoiceAnyC {
public:
    SDKChoiceRangeC(const SDKRationalC &minimum, const SDKRationalC &maximum, const SDKRationalC &step,
                    const SDKRationalC &defaultValue, LONG defaultLength = 1)
        : m_min(minimum), m_max(maximum), m_step(step), m_default(defaultValue), m_defaultLength(defaultLength)
    {
    }
    LONG GetCount() override;
    LONG GetFlags() override { return SDK_CHOICE_RANGE; }
    LONG GetLong(LONG index) override { return GetRational(index).ToLong(); }
    SDKRationalC GetRational(LONG index) override;
    LONG GetLongDefault(LONG) override { return m_default.ToLong(); }
    SDKRationalC GetRationalDefault(LONG) override { return m_default; }
    LONG GetLengthDefault() override { return m_defaultLength; }

private:
    SDKRationalC m_min, m_max, m_step, m_default;
    LONG m_defaultLength;
};

// ---- disabled: one entry, the value a disabled tag reports ----

template <class V> class SDKChoiceDisabledC : public SDKChoiceAnyC {
public:
    explicit SDKChoiceDisabledC(const V &value) : m_value(value) {}
    LONG GetCount() override { return 1; }
    LONG GetFlags() override { return SDK_CHOICE_LIST; }

protected:
    V m_value;
};

class SDKChoiceDisabledLongC : public SDKChoiceDisabledC<LONG> {
public:
    using SDKChoiceDisabledC::SDKChoiceDisabledC;
    LONG GetLong(LONG) override { return m_value; }
    LONG GetLongDefault(LONG) override { return m_value; }
};

class SDKChoiceDisabledRationalC : public SDKChoiceDisabledC<SDKRationalC> {
public:
    using SDKChoiceDisabledC::SDKChoiceDisabledC;
    SDKRationalC GetRational(LONG) override { return m_value; }
    SDKRationalC GetRationalDefault(LONG) override { return m_value; }
};

// Refers to the tag's text (not a copy); GetAsciiLen stays unanswered.
class SDKChoiceDisabledAsciiC : public SDKChoiceDisabledC<const char *> {
public:
    explicit SDKChoiceDisabledAsciiC(const char *text) : SDKChoiceDisabledC(text ? text : "") {}
    const char *GetAscii(LONG) override { return m_value; }
    const char *GetAsciiDefault() override { return m_value; }
    LONG GetLengthDefault() override;
};
