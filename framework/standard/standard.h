// The standard tag classes: the framework's ready-made class of each common
// ISIS tag (SDKTag<Name>C). What a class says with constants (its number, its
// answer to IsSaved, a fixed choice, an enable rule with its disabled value,
// its choice texts) is one row of the table in standard_rows.h; the class's
// own code holds only what the constants cannot say. A driver derives its tag
// class from a standard class and declares the member with SDKTagMemberC
// (tag_member.h); a class of its own may replace any operation again.
//
// Threads: the PixMain message's thread (driver_life.h), except value reads
// of the scan thread, which the typed layers serve from the scan copy.
#pragma once

#include "driver_base.h"
#include "id_name.h"
#include "tag.h"

#include <initializer_list>
#include <vector>

// ---- the rows, in the order of the framework's definitions ----
enum SDKStdRowE : LONG {
    // scan, feed and dialog offers
    SDK_STD_VERSION,
    SDK_STD_CONFIGURATIONS,
    SDK_STD_FILTER_CHAIN_ENABLED,
    SDK_STD_FILTER_CHAIN,
    SDK_STD_FILTER_CONFIGURE,
    SDK_STD_ANY_FILTER_ENABLED,
    SDK_STD_CODE_FILTERS,
    SDK_STD_BARCODE_ENABLED,
    SDK_STD_BARCODE_TYPES,
    SDK_STD_BARCODE_TYPE,
    SDK_STD_CAPABILITY_CODE,
    SDK_STD_SCAN_AHEAD,
    SDK_STD_SCAN_AHEAD_MAX_PAGES,
    SDK_STD_SCAN_AHEAD_PAGES,
    SDK_STD_YIELD_PROC,
    SDK_STD_NOPAGE_TIMEOUT,
    SDK_STD_EXTENDED_DIALOG,
    SDK_STD_MORE_SETTINGS,
    SDK_STD_WIA_DIALOG,
    SDK_STD_BUFSIZE,
    SDK_STD_FEEDER,
    SDK_STD_SCAN_TYPE,
    SDK_STD_TWAIN_SCAN_MODE,
    SDK_STD_MAX_PAGES,
    // image format
    SDK_STD_SAMPLES_PER_PIXEL,
    SDK_STD_BITS_PER_SAMPLE,
    SDK_STD_MODE,
    SDK_STD_COMPRESSION,
    SDK_STD_GROUP3_OPTIONS,
    SDK_STD_KFACTOR,
    SDK_STD_PHOTOMETRIC,
    SDK_STD_FILL_ORDER,
    SDK_STD_PLANAR_CONFIGURATION,
    SDK_STD_COLOR_REDUCT_METHOD,
    SDK_STD_DITHER,
    SDK_STD_COLOR_MAP,
    SDK_STD_SCAN_BITS_PER_PIXEL,
    // windows, sides and units
    SDK_STD_WINDOW,
    SDK_STD_SUB_WINDOW,
    SDK_STD_WINDOW_COUNT_FRONT,
    SDK_STD_WINDOW_COUNT_BACK,
    SDK_STD_SUB_WINDOW_COUNT,
    SDK_STD_UNITS,
    SDK_STD_SNAP_COORDS,
    // orientation
    SDK_STD_SCAN_ORIENTATION,
    SDK_STD_DATA_ORIENTATION,
    SDK_STD_PAGE_ORIENTATION,
    SDK_STD_FEED_ORIENTATION,
    SDK_STD_TOTAL_ORIENTATION,
    // resolution, preview, page and area
    SDK_STD_MODE_LIMIT,
    SDK_STD_X_RESOLUTION,
    SDK_STD_Y_RESOLUTION,
    SDK_STD_PREVIEW_CALLBACK,
    SDK_STD_PREVIEW_SPEED,
    SDK_STD_PREVIEW_RESOLUTION,
    SDK_STD_PREVIEW_MODE,
    SDK_STD_DEFAULT_PAGE_SIZE,
    SDK_STD_PAGE_SIZE,
    SDK_STD_USE_OLD_AFFECTS,
    SDK_STD_X_POSITION_INCH,
    SDK_STD_IMAGE_WIDTH_INCH,
    SDK_STD_Y_POSITION_INCH,
    SDK_STD_IMAGE_LENGTH_INCH,
    SDK_STD_X_POSITION,
    SDK_STD_IMAGE_WIDTH,
    SDK_STD_Y_POSITION,
    SDK_STD_IMAGE_LENGTH,
    // brightness and contrast
    SDK_STD_BRIGHTNESS,
    SDK_STD_BRIGHTNESS_AUTO,
    SDK_STD_BRIGHTNESS_MANUAL,
    SDK_STD_CONTRAST,
    SDK_STD_CONTRAST_AUTO,
    SDK_STD_CONTRAST_MANUAL,
    // feeder, job separation and housekeeping
    SDK_STD_BELL,
    SDK_STD_MAX_TIME,
    SDK_STD_MANUAL_FEED,
    SDK_STD_MANUAL_TIMEOUT,
    SDK_STD_DETECT_JOB_SEP,
    SDK_STD_JOB_SEP_DETECTED,
    SDK_STD_THRESHOLD_METHOD,
    SDK_STD_SWITCH_5632,
    SDK_STD_END_MARKER,
    SDK_STD_ROW_COUNT
};

// Choice texts are {value, English text} tables (id_name.h); the end row's
// text is that of every value the table lacks.

enum SDKStdSavedE : BYTE { SDK_SAVED_TYPED, SDK_SAVED_YES, SDK_SAVED_NO };
enum SDKStdIndexE : BYTE { SDK_INDEX_NONE, SDK_INDEX_WINDOW, SDK_INDEX_WINDOW_SUBWINDOW };
enum SDKStdChoiceE : BYTE { SDK_STDCHOICE_TYPED, SDK_STDCHOICE_LIST, SDK_STDCHOICE_RANGE, SDK_STDCHOICE_BUILT };
// What the class answers: reads answer the value last set, restored or
// defaulted; or the same, but defaults leave the value as it is; or a value
// of the class's own making; or a set other than the default runs a step
// that this framework does not have yet (not supported).
enum SDKStdAnswersE : BYTE { SDK_ANSWERS_SET, SDK_ANSWERS_KEPT, SDK_ANSWERS_OWN, SDK_ANSWERS_UNBUILT };

using SDKStdTestF = bool (*)(SDKDriverBaseC &driver);
using SDKStdBuildF = void (*)(SDKTagBaseC &tag, SDKDriverBaseC &driver, SDKChoiceHolderC &holder);

constexpr size_t SDK_STD_ROW_VALUES = 4;

// The constants of one standard class. Rows are written with the builders
// below: Row(SDK_STD_BUFSIZE, "SDKTagBufsizeC", ISIS_TAG_BUFSIZE).Saved(false).List({8192}, 8192).
struct SDKStdRowC {
    LONG row = -1;
    const char *className = nullptr;
    WORD number = 0;                     // the ISIS number; 0 a driver-private tag
    SDKStdTestF numberedWhen = nullptr;  // the number only while this holds
    SDKStdSavedE saved = SDK_SAVED_TYPED;
    bool sticky = true;
    bool windowFree = false;             // IsWindowLocked answers false
    SDKStdIndexE index = SDK_INDEX_NONE;
    SDKStdChoiceE choice = SDK_STDCHOICE_TYPED;
    LONG count = 0;                      // a list: values[0..count); a range: minimum, maximum, step
    LONG values[SDK_STD_ROW_VALUES] = {};
    LONG defaultValue = 0;
    SDKStdBuildF build = nullptr;        // a choice made from the driver's data
    SDKStdTestF enabledWhen = nullptr;   // null: the typed rule (always)
    LONG disabledValue = 0;
    const SDKIdNameC *texts = nullptr;  // choice texts, by value (or by index)
    bool textsByIndex = false;
    const char *dialog = nullptr;        // dialog-present classes: the template's name
    SDKStdAnswersE answers = SDK_ANSWERS_SET;

    constexpr SDKStdRowC Numbered(SDKStdTestF when) const { SDKStdRowC r = *this; r.numberedWhen = when; return r; }
    constexpr SDKStdRowC Saved(bool yes) const { SDKStdRowC r = *this; r.saved = yes ? SDK_SAVED_YES : SDK_SAVED_NO; return r; }
    constexpr SDKStdRowC NotSticky() const { SDKStdRowC r = *this; r.sticky = false; return r; }
    constexpr SDKStdRowC WindowFree() const { SDKStdRowC r = *this; r.windowFree = true; return r; }
    constexpr SDKStdRowC Index(SDKStdIndexE i) const { SDKStdRowC r = *this; r.index = i; return r; }
    // A default outside the list (or the range) does not compile.
    constexpr SDKStdRowC List(std::initializer_list<LONG> list, LONG def) const
    {
        SDKStdRowC r = *this;
        if (list.size() > SDK_STD_ROW_VALUES)
            throw "a row holds at most four values";
        r.choice = SDK_STDCHOICE_LIST;
        r.count = 0;
        bool listed = false;
        for (LONG v : list) {
            r.values[r.count++] = v;
            listed = listed || v == def;
        }
        if (!listed)
            throw "the default is one of the values";
        r.defaultValue = def;
        return r;
    }
    constexpr SDKStdRowC Range(LONG minimum, LONG maximum, LONG step, LONG def) const
    {
        if (minimum > def || def > maximum || step < 0)
            throw "the default lies in the range, whose step is not negative";
        SDKStdRowC r = *this;
        r.choice = SDK_STDCHOICE_RANGE;
        r.values[0] = minimum;
        r.values[1] = maximum;
        r.values[2] = step;
        r.defaultValue = def;
        return r;
    }
    constexpr SDKStdRowC Built(SDKStdBuildF f) const { SDKStdRowC r = *this; r.choice = SDK_STDCHOICE_BUILT; r.build = f; return r; }
    constexpr SDKStdRowC Enabled(SDKStdTestF when, LONG disabled) const
    {
        SDKStdRowC r = *this;
        r.enabledWhen = when;
        r.disabledValue = disabled;
        return r;
    }
    constexpr SDKStdRowC Texts(const SDKIdNameC *t, bool byIndex = false) const
    {
        SDKStdRowC r = *this;
        r.texts = t;
        r.textsByIndex = byIndex;
        return r;
    }
    constexpr SDKStdRowC Dialog(const char *name) const { SDKStdRowC r = *this; r.dialog = name; return r; }
    constexpr SDKStdRowC Answers(SDKStdAnswersE a) const { SDKStdRowC r = *this; r.answers = a; return r; }
};

// ---- the table ----
const SDKStdRowC &SDKStdRow(LONG row); // -4433 outside the table
LONG SDKStdRowCount();

// ---- shared steps of the classes ----
// The tag's driver; -4433 for a tag outside a driver.
SDKDriverBaseC &SDKStdDriver(SDKTagBaseC *tag);
WORD SDKStdTagNumber(const SDKStdRowC &row, SDKTagBaseC *tag);
// Attaches the row's choice; false for a row that leaves the typed choice.
bool SDKStdRowChoice(const SDKStdRowC &row, SDKTagBaseC *tag, SDKChoiceHolderC &holder);
SDKIndexTagRefC *SDKStdIndexTags(SDKStdIndexE index, LONG &count);
// The row's localised choice text at a choice index (rotating buffers);
// null for a row without texts.
const char *SDKStdChoiceText(const SDKStdRowC &row, SDKTagBaseC *tag, LONG index);
// The localised form of an English pattern, filled in into `buffer`. The
// translation is used only when it holds exactly the directives of the
// English pattern; otherwise the English pattern is.
void SDKStdFormatText(SDKTagBaseC *tag, char *buffer, size_t size, const char *english, ...);
// True when the pattern's translation may be used as a format.
bool SDKStdSameDirectives(const char *english, const char *translated);
// Element `index` of a cached tag, or `absent` when the driver lacks it.
LONG SDKStdValue(SDKTagBaseC *tag, LONG absent, LONG index = 0);
// A cached tag that the class cannot do without; -4502 when the driver lacks it.
SDKTagBaseC &SDKStdRequired(SDKTagBaseC *tag);
// True when the driver module has a dialog template of that name in US English.
bool SDKStdDialogPresent(const char *name);

// ---- choices made afresh at a call ----
// A LONG list that owns its values; at most `capacity` are kept. Its default
// is the one set, else the first value (0 for an empty list).
class SDKStdOwnedListC : public SDKChoiceAnyC {
public:
    explicit SDKStdOwnedListC(size_t capacity) : m_capacity(capacity) {}
    void Add(LONG value)
    {
        if (m_values.size() < m_capacity)
            m_values.push_back(value);
    }
    void SetDefault(LONG value)
    {
        m_default = value;
        m_hasDefault = true;
    }
    bool Empty() const { return m_values.empty(); }
    LONG Last() const { return m_values.empty() ? 0 : m_values.back(); }
    LONG GetCount() override { return LONG(m_values.size()); }
    LONG GetFlags() override { return SDK_CHOICE_LIST; }
    LONG GetLong(LONG index) override { return m_values[size_t(ListIndex(index))]; }
    LONG GetLongDefault(LONG) override { return m_hasDefault ? m_default : m_values.empty() ? 0 : m_values[0]; }

private:
    size_t m_capacity;
    std::vector<LONG> m_values;
    LONG m_default = 0;
    bool m_hasDefault = false;
};

// Attaches a new owned list and answers it for filling.
SDKStdOwnedListC &SDKStdAttachList(SDKChoiceHolderC &holder, size_t capacity);
void SDKStdAttachValue(SDKChoiceHolderC &holder, LONG value);
void SDKStdAttachRange(SDKChoiceHolderC &holder, LONG minimum, LONG maximum, LONG step, LONG def,
                       LONG defaultLength = 1);
// A list over a capability list of the driver (not copied); its default is
// the first value (0 for an empty list).
template <class List> void SDKStdAttachCapsList(SDKChoiceHolderC &holder, const List &list)
{
    holder.Attach(new SDKChoiceLongListC(list.Count(), list.Data(), list.Count() > 0 ? list[0] : 0));
}

// ---- the class templates ----

// The row's answers over a typed layer.
template <LONG R, class Layer> class SDKStdTagC : public Layer {
public:
    static constexpr LONG kStdRow = R; // the class's row of the table

    WORD GetTagID() override { return SDKStdTagNumber(Row(), this); }
    bool IsSaved() override { return Row().saved == SDK_SAVED_TYPED ? Layer::IsSaved() : Row().saved == SDK_SAVED_YES; }
    bool IsSticky() override { return Row().sticky && Layer::IsSticky(); }
    bool IsEnabled() override { return Row().enabledWhen ? Row().enabledWhen(SDKStdDriver(this)) : Layer::IsEnabled(); }
    bool IsWindowLocked() override { return !Row().windowFree && Layer::IsWindowLocked(); }
    void GetChoice(SDKChoiceHolderC &holder) override
    {
        if (!SDKStdRowChoice(Row(), this, holder))
            Layer::GetChoice(holder);
    }
    SDKIndexTagRefC *GetIndexTags(LONG &count) override
    {
        return Row().index != SDK_INDEX_NONE ? SDKStdIndexTags(Row().index, count) : Layer::GetIndexTags(count);
    }

protected:
    static const SDKStdRowC &Row() { return SDKStdRow(R); }
    SDKDriverBaseC &Driver() { return SDKStdDriver(this); }
};

// A LONG standard class: adds the row's disabled value and choice texts.
template <LONG R> class SDKStdLongTagC : public SDKStdTagC<R, SDKTagLongC> {
public:
    const char *GetChoiceText(LONG index, LONG mask) override
    {
        const char *text = SDKStdChoiceText(this->Row(), this, index);
        return text ? text : SDKTagLongC::GetChoiceText(index, mask);
    }
    void GetDisabledValue(SDKLongC &out) override
    {
        if (this->Row().enabledWhen)
            out.Set(this->Row().disabledValue);
        else
            SDKTagLongC::GetDisabledValue(out);
    }
};

template <LONG R> using SDKStdRationalTagC = SDKStdTagC<R, SDKTagRationalC>;
template <LONG R> using SDKStdAsciiTagC = SDKStdTagC<R, SDKTagAsciiC>;

// A tag that tells whether the driver offers a dialog: Initialize looks for
// the row's template; the flag (0 or 1) is the only value.
template <LONG R> class SDKStdDialogOfferC : public SDKStdLongTagC<R> {
public:
    void Initialize() override
    {
        SDKTagLongC::Initialize();
        m_present = SDKStdDialogPresent(this->Row().dialog) ? 1 : 0;
    }
    void GetChoice(SDKChoiceHolderC &holder) override { SDKStdAttachValue(holder, m_present); }

protected:
    LONG m_present = 0;
};

// A tag whose value is made of other tags: defaults and the save stack go
// to those tags, in order. A class answers its parts (null ones are skipped).
template <class Base> class SDKStdComposedC : public Base {
public:
    void SetDefault() override { ForParts(&SDKTagBaseC::SetDefault); }
    void SaveValue() override { ForParts(&SDKTagBaseC::SaveValue); }
    void RestoreValue() override { ForParts(&SDKTagBaseC::RestoreValue); }
    void FlushValue() override { ForParts(&SDKTagBaseC::FlushValue); }

protected:
    static constexpr size_t kMaxParts = 4;
    virtual size_t GetParts(SDKTagBaseC *parts[kMaxParts]) = 0;

private:
    void ForParts(void (SDKTagBaseC::*op)())
    {
        SDKTagBaseC *parts[kMaxParts] = {};
        size_t n = GetParts(parts);
        for (size_t i = 0; i < n && i < kMaxParts; ++i)
            if (parts[i])
                (parts[i]->*op)();
    }
};
