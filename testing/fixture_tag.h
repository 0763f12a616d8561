// A tag for tests, configurable field by field: number, choice, index tags,
// enable rule, disabled value, and a side on which its sets fail.
#pragma once

#include "choice.h"
#include "driver_base.h"
#include "raise.h"
#include "tag.h"
#include "tag_member.h"

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

// A choice held by value, with `kind` saying which group of fields counts. FixtureTagC::GetChoice
// builds the SDK's choice object from it at each read, so a test may change the fields between two
// reads. With the default kind, Current, the other fields are ignored and the typed layer gives
// its own choice.
struct FixtureChoice {
    enum Kind { Current, Range, LongList, RationalList, AsciiList } kind = Current;
    SDKRationalC min, max, step, def; // a range
    LONG defaultLength = 1;
    std::vector<LONG> longs; // a LONG list
    LONG defaultLong = 0;
    std::vector<SDKRationalC> rationals; // a RATIONAL list
    SDKRationalC defaultRational;
    std::vector<SDKChoiceAsciiItemC> items; // an ASCII list
    SDKChoiceAsciiItemC defaultItem;

    static FixtureChoice MakeRange(SDKRationalC lo, SDKRationalC hi, SDKRationalC step, SDKRationalC def)
    {
        FixtureChoice c;
        c.kind = Range;
        c.min = lo;
        c.max = hi;
        c.step = step;
        c.def = def;
        return c;
    }
    // Ranges are kept as rationals whatever the tag's type, so this form only converts.
    // MakeRange(1, 4, 1, 1) allows 1 to 4 in steps of 1, with default 1.
    static FixtureChoice MakeRange(LONG lo, LONG hi, LONG step, LONG def)
    {
        return MakeRange(SDKRationalC(lo), SDKRationalC(hi), SDKRationalC(step), SDKRationalC(def));
    }
    static FixtureChoice MakeList(std::vector<LONG> values, LONG def)
    {
        FixtureChoice c;
        c.kind = LongList;
        c.longs = std::move(values);
        c.defaultLong = def;
        return c;
    }
    static FixtureChoice MakeList(std::vector<SDKRationalC> values, SDKRationalC def)
    {
        FixtureChoice c;
        c.kind = RationalList;
        c.rationals = std::move(values);
        c.defaultRational = def;
        return c;
    }
    // The texts are numbered from 1 in the order given: {"A", "B"} become items with the values 1
    // and 2. The default item is built from its text alone and is not looked up in the list.
    static FixtureChoice MakeTexts(const std::vector<const char *> &texts, const char *def)
    {
        FixtureChoice c;
        c.kind = AsciiList;
        LONG value = 1;
        for (const char *t : texts)
            c.items.emplace_back(t, value++, 0);
        c.defaultItem = SDKChoiceAsciiItemC(def);
        return c;
    }
};

// Sits between a typed layer and SDKTagMemberC and answers the layer's virtual questions from
// public fields. The fields are read at each call, so a change takes effect at once, also after
// the driver has started.
template <class Layer> class FixtureTagC : public Layer {
public:
    WORD id = 0;
    FixtureChoice choice;
    std::vector<SDKIndexTagRefC> indexTags;
    bool enabled = true;
    bool visible = true;
    bool cachedDuringScan = false;
    int saved = -1; // -1: the base rule (saved when numbered)
    bool sticky = true;
    DWORD twain = 0;
    LONG disabledLong = 0;
    SDKRationalC disabledRational;
    const char *disabledText = nullptr; // null: the typed layer's own
    bool failing = false;               // sets fail while Window holds `failOnWindow`
    LONG failOnWindow = 0;
    bool failAlways = false;            // sets fail whatever the Window
    LONG failStatus = PIX_ERR_BAD_PARAMETER;
    int failThrow = 0; // 0: the status; 1: std::bad_alloc; 2: another exception
    LONG failChoice = 0; // not 0: every read of the choice raises this status

    // Appends, so a second call adds index tags and keeps the earlier ones. An entry starts with
    // its name alone.
    void IndexBy(std::initializer_list<const char *> names)
    {
        for (const char *n : names)
            indexTags.push_back({nullptr, n});
    }

    WORD GetTagID() override { return id; }
    bool IsSaved() override { return saved < 0 ? Layer::IsSaved() : saved != 0; }
    bool IsSticky() override { return sticky; }
    bool IsEnabled() override { return enabled; }
    bool IsVisible() override { return visible; }
    bool IsCachedDuringScan() override { return cachedDuringScan; }
    DWORD GetTwainInfo() override { return twain; }

    // The pointer leads into the vector itself, so adding index tags later may leave an earlier
    // answer dangling. With no index tags the answer is null and the count 0.
    SDKIndexTagRefC *GetIndexTags(LONG &count) override
    {
        count = LONG(indexTags.size());
        return indexTags.empty() ? nullptr : indexTags.data();
    }

    void GetChoice(SDKChoiceHolderC &holder) override
    {
        // Raised before the holder is touched, so a failed read leaves the caller's holder as it
        // was.
        if (failChoice)
            SDKRaise(failChoice);
        const FixtureChoice &c = choice;
        switch (c.kind) {
        case FixtureChoice::Range:
            holder.Attach(new SDKChoiceRangeC(c.min, c.max, c.step, c.def, c.defaultLength));
            break;
        case FixtureChoice::LongList:
            holder.Attach(new SDKChoiceLongListC(LONG(c.longs.size()), c.longs.data(), c.defaultLong));
            break;
        case FixtureChoice::RationalList:
            holder.Attach(new SDKChoiceRationalListC(LONG(c.rationals.size()), c.rationals.data(), c.defaultRational));
            break;
        case FixtureChoice::AsciiList:
            holder.Attach(new SDKChoiceAsciiListC(LONG(c.items.size()), c.items.data(), c.defaultItem));
            break;
        // Current: the typed layer decides.
        default:
            Layer::GetChoice(holder);
        }
    }

    // The disabled value of whichever typed layer this is.
    void GetDisabledValue(SDKLongC &out) { out.Set(disabledLong); }
    // None of the three forms is marked override: the keyword would not compile in a layer that
    // lacks that form.
    void GetDisabledValue(SDKRationalC &out) { out = disabledRational; }
    const char *GetDisabledValue() { return disabledText ? disabledText : Layer::GetDisabledValue(); }

    // The failure check comes before the layer's set, so a failing set never reaches the layer and
    // the stored value stays. SetRational and SetAscii keep the same order.
    void SetLong(LONG index, LONG value) override
    {
        MaybeFail();
        Layer::SetLong(index, value);
    }
    void SetRational(LONG index, const SDKRationalC &value) override
    {
        MaybeFail();
        Layer::SetRational(index, value);
    }
    void SetAscii(const char *text) override
    {
        MaybeFail();
        Layer::SetAscii(text);
    }

private:
    // Decides whether a set fails, and how. With `failing` set and failOnWindow 1, sets pass while
    // Window holds 0 and fail once it holds 1.
    void MaybeFail()
    {
        // The driver or its Window tag may still be null, as before FixtureTags::Start has cached
        // it. `failing` then has no effect, while failAlways works even so.
        SDKTagBaseC *window = this->GetDriver() ? this->GetDriver()->GetWindowTag() : nullptr;
        bool fail = failAlways || (failing && window && window->UserGetLong(0) == failOnWindow);
        if (!fail)
            return;
        if (failThrow == 1)
            throw std::bad_alloc();
        if (failThrow == 2)
            throw std::runtime_error("fixture");
        // Any failThrow other than 1 or 2 ends here with the ISIS status.
        SDKRaise(failStatus);
    }
};

using FixtureLongTag = SDKTagMemberC<FixtureTagC<SDKTagLongC>>;
using FixtureRationalTag = SDKTagMemberC<FixtureTagC<SDKTagRationalC>>;
using FixtureAsciiTag = SDKTagMemberC<FixtureTagC<SDKTagAsciiC>>;

// Makes, initialises and defaults tags of a driver, as a driver start does:
// Initialize every tag with the bulk-loading flag set, then SetDefault every
// tag, number them all, and cache Window and SubWindow.
class FixtureTags {
public:
    // The driver is not owned and must stay alive while tags are added or started.
    explicit FixtureTags(SDKDriverBaseC *driver) : m_driver(driver) {}

    FixtureLongTag &Long(const char *name, WORD id, FixtureChoice choice = FixtureChoice())
    {
        return Add<FixtureLongTag>(name, id, std::move(choice));
    }
    FixtureRationalTag &Rational(const char *name, WORD id, FixtureChoice choice = FixtureChoice())
    {
        return Add<FixtureRationalTag>(name, id, std::move(choice));
    }
    FixtureAsciiTag &Ascii(const char *name, WORD id, FixtureChoice choice = FixtureChoice())
    {
        return Add<FixtureAsciiTag>(name, id, std::move(choice));
    }

    void Start()
    {
        {
            // The inner block ends the bulk-loading scope before the defaults are set, so only
            // Initialize runs under the flag.
            SDKBulkLoadingScopeC bulk(m_driver);
            for (LONG i = 0; i < m_driver->GetTagCount(); ++i)
                m_driver->GetTagEntry(i).tag->Initialize();
        }
        // Cached before the defaults, so that a set made by SetDefault can already be checked
        // against Window in MaybeFail.
        m_driver->m_tagWindow = m_driver->FindTagByNameNE("Window");
        m_driver->m_tagSubWindow = m_driver->FindTagByNameNE("SubWindow");
        for (LONG i = 0; i < m_driver->GetTagCount(); ++i)
            m_driver->GetTagEntry(i).tag->SetDefault();
        m_driver->RenumberTags();
    }

    // Destroys the tags, so references returned by Long, Rational and Ascii must not be used
    // afterwards. The name strings stay until the object ends.
    void Clear() { m_tags.clear(); }

private:
    // Each tag has its own allocation, so the returned reference survives later additions: a
    // growing vector moves only the pointers. The fields beyond id and choice keep their defaults
    // until the test sets them.
    template <class Tag> Tag &Add(const char *name, WORD id, FixtureChoice choice)
    {
        // The tag is given a pointer to the characters, so the name is copied to a string at a
        // fixed address. Strings held directly in the vector could move their characters when it
        // grows.
        m_names.emplace_back(new std::string(name));
        m_tags.emplace_back(new Tag(m_driver, m_names.back()->c_str()));
        Tag &tag = static_cast<Tag &>(*m_tags.back());
        tag.id = id;
        tag.choice = std::move(choice);
        return tag;
    }

    SDKDriverBaseC *m_driver;
    // Declared before m_tags and therefore destroyed after it, so the names outlive the tags that
    // were given them.
    std::vector<std::unique_ptr<std::string>> m_names;
    std::vector<std::unique_ptr<SDKTagBaseC>> m_tags;
};
