// The PageSize controls: the feeder's pages (measured or from the
// library's registry list), the same no larger than 8.5 x 14 in for the
// automatic place, and the flatbed's localised standard pages.
#pragma once

#include "tag_ctrl.h"
#include "values.h"

#include <string>
#include <vector>

struct IUnitDriver;
class SDKChoiceAsciiItemC;

// One page: name, width as value, length as extra; sizes in inches packed
// as (denominator << 16) | numerator.
using PageSizeRecord = SDKChoiceAsciiItemC;

DWORD DadPackInches(const SDKRationalC &inches);
SDKRationalC DadUnpackInches(DWORD packed);

// A page measured in the feeder.
struct PageSizeInchRecord {
    SDKRationalC width;
    SDKRationalC length;
    std::string name;
};

// Holds the feeder's tag 5316 and writes its value back when it ends.
class CFeederTag5316Saver {
public:
    explicit CFeederTag5316Saver(IUnitDriver *feeder);
    ~CFeederTag5316Saver();
    CFeederTag5316Saver(const CFeederTag5316Saver &) = delete;
    CFeederTag5316Saver &operator=(const CFeederTag5316Saver &) = delete;

private:
    IUnitDriver *m_feeder;
    LONG m_saved = 0;
};

// Holds the feeder's page size name (tag 1294) and writes it back once:
// at Restore() or when it ends. A name that could not be read is not
// written back.
class CFeederPageNameSaver {
public:
    static constexpr size_t kNameSize = 256;

    explicit CFeederPageNameSaver(IUnitDriver *feeder);
    ~CFeederPageNameSaver();
    CFeederPageNameSaver(const CFeederPageNameSaver &) = delete;
    CFeederPageNameSaver &operator=(const CFeederPageNameSaver &) = delete;

    // The status of the read.
    LONG Status() const { return m_status; }
    // Writes the name back now; the status of that set.
    LONG Restore();

private:
    IUnitDriver *m_feeder;
    LONG m_status = 0;
    bool m_restored = false;
    char m_name[kNameSize] = {};
};

// Measures every page that the feeder offers (the feeder's page and 5316
// are put back afterwards).
LONG ReadFeederPageSizes(IUnitDriver *feeder, std::vector<PageSizeInchRecord> &pages);

class CPageSizeTagCtrlBase : public CTagCtrl {
public:
    explicit CPageSizeTagCtrlBase(SDKTagBaseC *tag) : m_tag(tag) {}
    // Null for an empty list: the owner answers its standard choice.
    SDKChoiceAnyC *make_choice() override;
    LONG update(SDKTagBaseC *sender) override;
    LONG init() override { return 0; }
    void uninit() override { m_list.clear(); }
    void set_default() override;
    virtual LONG _update(SDKTagBaseC *sender);

    // Copies the list into the library's registry list.
    void RegistPageSizeList();
    const PageSizeRecord *FindDefault();
    const PageSizeRecord *FindByName(const char *name);
    const PageSizeRecord *FindMaximum();
    const std::vector<PageSizeRecord> &List() const { return m_list; }

protected:
    // Auto and feeder: the registry list or the feeder, `limit` to 8.5 x 14 in.
    LONG InitFromUnit(bool limit, bool store, const char *name);
    LONG InitFromRegistry(bool limit);
    LONG InitFromFeederDriver(bool limit);
    // Sets the tag to the largest page; the remembered name stays.
    void SelectMaximum();
    void SetTag(const char *name);

    SDKTagBaseC *m_tag;
    std::vector<PageSizeRecord> m_list;
    std::string m_remembered;
};

class CPageSizeTagCtrlAuto final : public CPageSizeTagCtrlBase {
public:
    using CPageSizeTagCtrlBase::CPageSizeTagCtrlBase;
    LONG init() override;
};
class CPageSizeTagCtrlFeeder final : public CPageSizeTagCtrlBase {
public:
    using CPageSizeTagCtrlBase::CPageSizeTagCtrlBase;
    LONG init() override;
};
class CPageSizeTagCtrlFlatbed final : public CPageSizeTagCtrlBase {
public:
    using CPageSizeTagCtrlBase::CPageSizeTagCtrlBase;
    LONG init() override;
    LONG _update(SDKTagBaseC *sender) override;
};
