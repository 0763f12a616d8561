// The PageSize controls: the feeder's pages measured or from the
// library's stored list, and the flatbed's standard pages.
#include "page_size_controls.h"

#include <algorithm>

#include <cstring>

#include "dov.h"
#include "driver_log.h"
#include "localize.h"
#include "raise.h"
#include "driver_tags.h"
#include "unit_messages.h"

namespace {

constexpr size_t kNameSize = 256;
constexpr DWORD kPackedOne = 65537; // 1/1 in
const char kAutoDetection[] = "Auto-detection";
const char kScannersMaximum[] = "Scanner's Maximum";

// Both bounds are inclusive and there is no rotation: 2550/300 is 8.5 and 4200/300 is 14, so 8.5 x
// 14 in passes, while 11 x 8.5 in fails on its width alone.
bool IsWithinAutoLimits(const SDKRationalC &width, const SDKRationalC &length)
{
    return width <= SDKRationalC(2550, 300) && length <= SDKRationalC(4200, 300);
}

std::string Localised(SDKTagBaseC *tag, const char *name)
{
    // The guard is built from the tag's driver and stays in scope through the lookup. A null name
    // is looked up as an empty one.
    SDKLocGuardC guard(tag->GetDriver());
    return SDKLocalize(name ? name : "");
}

bool NameIs(const PageSizeRecord &page, const char *name) { return strcmp(page.text.Get(), name) == 0; }

// The first page named `name` or its localised form, else the first page.
const PageSizeRecord *FindNamed(SDKTagBaseC *tag, const std::vector<PageSizeRecord> &list, const char *name)
{
    // An empty list is the one case that gives null; front() below needs at least one page.
    if (list.empty())
        return nullptr;
    // Lists hold names in either form: the flatbed's are stored localised, the feeder's as the
    // feeder or the stored list spells them. So each page is compared with both spellings.
    std::string localised = Localised(tag, name);
    for (const PageSizeRecord &page : list)
        if (NameIs(page, name) || NameIs(page, localised.c_str()))
            return &page;
    // A non-null result is therefore no proof of a match. A caller that needs the exact page must
    // compare the name again, as _update() does.
    return &list.front();
}

// The list may be used only after `status` has been tested; callers check it before they touch the
// pointer.
SDKComPtrC<IPageSizeList> RegistryList(DadTagDriverC &d, LONG &status)
{
    SDKComPtrC<IPageSizeList> list;
    status = d.GetStoredPageList(list.Put());
    return list;
}

bool HasRegistryPageSizes(DadTagDriverC &d)
{
    LONG status = 0;
    SDKComPtrC<IPageSizeList> list = RegistryList(d, status);
    // A failed fetch counts as having no stored pages, so that InitFromUnit() measures the feeder
    // instead. The status is tested first, which keeps the list from being dereferenced after a
    // failure.
    return !status && list->Count() > 0;
}

// The scan area's pixel tags, set back through their checking sets.
class CAreaTagsSaver {
public:
    // The values are read here, so the object has to be built before the page is set. It keeps a
    // reference to the driver, which must outlive it.
    explicit CAreaTagsSaver(DadTagDriverC &d)
        : m_d(d), m_width(d.Tag<dad_row::ImageWidth>().GetLong(0)), m_length(d.Tag<dad_row::ImageLength>().GetLong(0)),
          m_x(d.Tag<dad_row::XPosition>().GetLong(0)), m_y(d.Tag<dad_row::YPosition>().GetLong(0))
    {
    }
    ~CAreaTagsSaver()
    {
        // An exception that left a destructor would end the process, so it is logged and dropped
        // here. The sets that follow the throwing one are then skipped.
        try {
            m_d.Tag<dad_row::ImageWidth>().SetLongCheck(0, m_width);
            m_d.Tag<dad_row::ImageLength>().SetLongCheck(0, m_length);
            m_d.Tag<dad_row::XPosition>().SetLongCheck(0, m_x);
            m_d.Tag<dad_row::YPosition>().SetLongCheck(0, m_y);
        } catch (...) {
            DAD_LOG_ERROR(PIX_ERR_SOFTWARE);
        }
    }

private:
    DadTagDriverC &m_d;
    LONG m_width, m_length, m_x, m_y;
};

} // namespace

// The denominator goes into the high 16 bits and the numerator into the low 16, so both must fit
// in 16 bits. For example 17/2 in becomes (2 << 16) | 17 = 131089.
DWORD DadPackInches(const SDKRationalC &inches) { return (DWORD(inches.den) << 16) | (DWORD(inches.num) & 0xFFFF); }

SDKRationalC DadUnpackInches(DWORD packed)
{
    LONG den = LONG(packed >> 16);
    // A zero denominator is read as 1, so that a packed 0 gives 0/1 and not a division by zero.
    // 131089 gives 17/2 again.
    return SDKRationalC(LONG(packed & 0xFFFF), den ? den : 1);
}

// ---- feeder tag 5316 ----

CFeederTag5316Saver::CFeederTag5316Saver(IUnitDriver *feeder) : m_feeder(feeder)
{
    if (LONG status = DadUnit::TagGetLong(m_feeder, ISIS_TAG_OVERSCAN, 0, &m_saved)) {
        DAD_LOG_ERROR(status);
        // After a failed read, 0 is the value that the destructor writes.
        m_saved = 0;
    }
}

CFeederTag5316Saver::~CFeederTag5316Saver()
{
    try {
        if (LONG status = DadUnit::TagSetLong(m_feeder, ISIS_TAG_OVERSCAN, 0, m_saved))
            DAD_LOG_ERROR(status);
    } catch (...) {
        DAD_LOG_ERROR(PIX_ERR_SOFTWARE);
    }
}

// ---- measuring the feeder's pages ----

CFeederPageNameSaver::CFeederPageNameSaver(IUnitDriver *feeder) : m_feeder(feeder)
{
    // The status is kept because Restore() depends on it: without a successful read there is no
    // name to write back.
    m_status = DadUnit::TagGetAscii(m_feeder, ISIS_TAG_PAGE_SIZE, WORD(sizeof m_name), m_name);
    if (m_status)
        DAD_LOG_ERROR(m_status);
    // Terminates the buffer whatever the read left in its last byte.
    m_name[sizeof m_name - 1] = 0;
}

CFeederPageNameSaver::~CFeederPageNameSaver()
{
    try {
        Restore();
    } catch (...) {
        DAD_LOG_ERROR(PIX_ERR_SOFTWARE);
    }
}

LONG CFeederPageNameSaver::Restore()
{
    // A name that was not read and a name already written back both end here with 0, without a
    // call to the feeder. This makes the destructor harmless after an explicit Restore().
    if (m_status || m_restored)
        return 0;
    // Set before the write, so that a failed write is reported once and not tried again by the
    // destructor.
    m_restored = true;
    LONG status = DadUnit::TagSetAscii(m_feeder, ISIS_TAG_PAGE_SIZE, m_name);
    if (status)
        DAD_LOG_ERROR(status);
    return status;
}

namespace {

// The resolutions the feeder offers as a list; none for a range, or for a
// list that cannot be read.
std::vector<SDKRationalC> feeder_resolutions(IUnitDriver *feeder)
{
    LONG flags = 0;
    WORD count = 0;
    // Only the X resolution's choices are asked for; the caller applies each of them to both axes.
    // The flags are tested before the count, so a range ends here.
    if (DadUnit::GetChoiceFlags(feeder, ISIS_TAG_XRESOLUTION, &flags) || !(flags & PIX_CHOICE_LIST) ||
        DadUnit::GetChoiceCount(feeder, ISIS_TAG_XRESOLUTION, &count))
        return {};
    std::vector<SDKRationalC> all;
    for (WORD i = 0; i < count; ++i) {
        SDKRationalC r(0, 1);
        // One unreadable or non-positive entry discards the whole list, including the entries
        // already collected. The sign test also keeps zero out of the division in widen().
        if (DadUnit::GetChoiceRational(feeder, ISIS_TAG_XRESOLUTION, i, &r) || r.num <= 0 || r.den <= 0)
            return {};
        all.push_back(r);
    }
    return all;
}

// The feeder's X and Y resolutions, every version, on the feeder's own save
// stack while they are changed: put back as they were when the scope ends.
class CFeederResolutionSaver {
public:
    explicit CFeederResolutionSaver(IUnitDriver *feeder) : m_feeder(feeder) {}
    ~CFeederResolutionSaver()
    {
        // m_saved counts the tags that were really saved. The decrement comes before the index, so
        // Y is restored before X, the reverse of the saves. A failed restore is logged and the
        // loop goes on to the next tag.
        while (m_saved > 0)
            if (LONG status = DadUnit::TagRestoreValue(m_feeder, kTags[--m_saved]))
                DAD_LOG_ERROR(status);
    }
    CFeederResolutionSaver(const CFeederResolutionSaver &) = delete;
    CFeederResolutionSaver &operator=(const CFeederResolutionSaver &) = delete;
    // Both resolutions := r; false when the feeder does not take it.
    bool Set(const SDKRationalC &r)
    {
        // Only the first successful round saves; later calls find m_saved at 2 and skip the loop,
        // so one level per tag lies on the feeder's stack. If saving Y fails, m_saved stays at 1
        // and the destructor restores X alone.
        for (; m_saved < 2; ++m_saved)
            if (LONG status = DadUnit::TagSaveValue(m_feeder, kTags[m_saved])) {
                DAD_LOG_ERROR(status);
                return false;
            }
        // If X is taken and Y is refused, X stays changed until the next Set() or the end of the
        // scope. The caller must not measure after false.
        for (WORD tag : kTags)
            if (DadUnit::TagSetRational(m_feeder, tag, 0, r))
                return false;
        return true;
    }

private:
    // Saving, restoring and setting all use this order; the size must agree with the limit in
    // Set().
    static constexpr WORD kTags[2] = {ISIS_TAG_XRESOLUTION, ISIS_TAG_YRESOLUTION};
    IUnitDriver *m_feeder;
    int m_saved = 0;
};

// A page that the feeder delivers as p pixels at a resolution r is at least
// p / r long and less than (p + 1) / r. The largest p / r over the
// resolutions the feeder offers lies in every one of these intervals, so
// that the measure reads at each of them as the pixels the feeder delivers.
void widen(SDKRationalC &measure, LONG pixels, const SDKRationalC &resolution, bool first)
{
    // Take a page 8.268 in wide. At 200 per inch it gives 1653 pixels, or 8.265 in; at 300 it
    // gives 2480 pixels, or 8.2667 in, which is larger and replaces the first. At 200 the new
    // measure comes to 1653.3, still 1653 whole pixels.
    const SDKRationalC m = SDKRationalC(pixels, 1) / resolution;
    // `first` overwrites whatever the new record holds, so its initial value plays no part in the
    // comparison.
    if (first || measure < m)
        measure = m;
}

// Each page is measured at the resolution in force, then at every other
// resolution the feeder offers.
LONG ReadFeederPages(IUnitDriver *feeder, std::vector<PageSizeInchRecord> &pages)
{
    // Declared first and so destroyed last: on every return the page name is written back after
    // tag 5316 and the resolutions have been restored.
    CFeederPageNameSaver pageName(feeder);
    WORD count = 0;
    if (LONG status = DadUnit::GetChoiceCount(feeder, ISIS_TAG_PAGE_SIZE, &count))
        return status;
    // The resolutions in force are read before anything changes them, because the first pass
    // divides its pixel counts by them.
    SDKRationalC xres(0, 1), yres(0, 1);
    if (LONG status = DadUnit::TagGetRational(feeder, ISIS_TAG_XRESOLUTION, 0, &xres))
        return status;
    if (LONG status = DadUnit::TagGetRational(feeder, ISIS_TAG_YRESOLUTION, 0, &yres))
        return status;
    // Nothing is saved yet; the first Set() does that. If no other resolution is tried, the
    // feeder's stacks are not touched.
    CFeederResolutionSaver resolutions(feeder);
    // Must come before the write below, since its constructor reads the value to be put back.
    CFeederTag5316Saver tag5316(feeder);
    if (LONG status = DadUnit::TagSetLong(feeder, ISIS_TAG_OVERSCAN, 0, 0))
        DAD_LOG_ERROR(status);
    // Selects the page by name and then reads its size in pixels. The feeder must already stand at
    // the resolutions x and y that are passed in, as they are only used for the division.
    auto measure = [&](PageSizeInchRecord &page, const SDKRationalC &x, const SDKRationalC &y, bool first) {
        if (LONG status = DadUnit::TagSetAscii(feeder, ISIS_TAG_PAGE_SIZE, page.name.c_str()))
            return status;
        LONG width = 0, height = 0;
        if (LONG status = DadUnit::TagGetLong(feeder, ISIS_TAG_IMAGE_WIDTH, 0, &width))
            return status;
        if (LONG status = DadUnit::TagGetLong(feeder, ISIS_TAG_IMAGE_LENGTH, 0, &height))
            return status;
        widen(page.width, width, x, first);
        widen(page.length, height, y, first);
        // The lambda's return type is deduced, so this zero has to be a LONG like the statuses
        // returned above.
        return LONG(0);
    };
    for (WORD i = 0; i < count; ++i) {
        WORD length = 0;
        if (LONG status = DadUnit::GetChoiceAsciiLen(feeder, ISIS_TAG_PAGE_SIZE, i, &length))
            return status;
        // Room for the announced length and its terminator, at least 256 bytes.
        std::vector<char> name(std::max<size_t>(size_t(length) + 1, kNameSize), 0);
        if (LONG status = DadUnit::GetChoiceAscii(feeder, ISIS_TAG_PAGE_SIZE, i, name.data()))
            return status;
        name.back() = 0;
        // The record is added before it is measured. A failure leaves an incomplete one behind,
        // which ReadFeederPageSizes() clears away with the rest.
        pages.push_back({SDKRationalC(), SDKRationalC(), name.data()});
        if (LONG status = measure(pages.back(), xres, yres, true))
            return status;
    }
    // Resolutions form the outer loop, so each is set once for all pages. These passes can only
    // raise the sizes found in the first one.
    for (const SDKRationalC &r : feeder_resolutions(feeder)) {
        // A resolution the feeder does not take after all measures nothing.
        if ((r == xres && r == yres) || !resolutions.Set(r))
            continue;
        for (PageSizeInchRecord &page : pages)
            if (LONG status = measure(page, r, r, false))
                return status;
    }
    return 0;
}

} // namespace

// A failed measure ends with a status; nothing is thrown out of it.
LONG ReadFeederPageSizes(IUnitDriver *feeder, std::vector<PageSizeInchRecord> &pages)
{
    // The result replaces what the caller's vector held; it is not appended.
    pages.clear();
    LONG status = 0;
    try {
        status = ReadFeederPages(feeder, pages);
    } catch (LONG thrown) {
        // A thrown 0 would read as success, so it is turned into an error.
        status = thrown ? thrown : PIX_ERR_SOFTWARE;
    } catch (...) {
        status = PIX_ERR_SOFTWARE;
    }
    // The caller gets every page or none, never a list cut short by a failure.
    if (status)
        pages.clear();
    return status;
}

// ---- the controls ----

SDKChoiceAnyC *CPageSizeTagCtrlBase::make_choice()
{
    // init() is called each time; the derived classes return at once when their list is already
    // filled.
    if (LONG status = init()) {
        DAD_LOG_AT("init failed error and throw %d", int(status));
        SDKRaise(status);
    }
    // FindDefault() is dereferenced below and gives null for an empty list, so this test has to
    // come first.
    if (m_list.empty())
        return nullptr;
    return new DadOwnedAsciiListC(m_list, *FindDefault());
}

void CPageSizeTagCtrlBase::set_default()
{
    // With an empty list the remembered name is left as it was.
    if (!m_list.empty())
        m_remembered = m_list.front().text.Get();
}

const PageSizeRecord *CPageSizeTagCtrlBase::FindDefault()
{
    return FindNamed(m_tag, m_list, DadDriverOf(m_tag).Tag<dad_row::DefaultPageSize>().GetAscii());
}

const PageSizeRecord *CPageSizeTagCtrlBase::FindByName(const char *name)
{
    // This name stands for a size and not for a list entry, so it is answered by comparing the
    // pages. The comparison is with the untranslated spelling.
    if (name && strcmp(name, kScannersMaximum) == 0)
        return FindMaximum();
    return FindNamed(m_tag, m_list, name ? name : "");
}

// The first page that is larger in both dimensions than every page before
// it that won.
const PageSizeRecord *CPageSizeTagCtrlBase::FindMaximum()
{
    if (m_list.empty())
        return nullptr;
    const PageSizeRecord *best = &m_list.front();
    // With 8.5 x 11, 11 x 8.5 and 11 x 17 in this order, the second is wider but shorter and
    // loses; the third is larger both ways and wins. A page that is equal in one dimension does
    // not replace the best so far.
    for (const PageSizeRecord &page : m_list)
        if (DadUnpackInches(DWORD(page.value)) > DadUnpackInches(DWORD(best->value)) &&
            DadUnpackInches(DWORD(page.extra)) > DadUnpackInches(DWORD(best->extra)))
            best = &page;
    return best;
}

void CPageSizeTagCtrlBase::SetTag(const char *name) { m_tag->SetAsciiCheck(name); }

void CPageSizeTagCtrlBase::SelectMaximum()
{
    const PageSizeRecord *largest = FindMaximum();
    if (!largest)
        return;
    // update() stores the tag's text in m_remembered when the tag itself is the sender. The user's
    // page is therefore copied before the set and put back after it, so that switching AutoSize
    // off can return to it.
    std::string kept = m_remembered;
    SetTag(largest->text.Get());
    m_remembered = kept;
}

// Senders are told apart by the address of their tag. A feeder failure is logged and not returned,
// so a refused page name does not fail the change that caused it. Null and unlisted senders go on
// to _update().
LONG CPageSizeTagCtrlBase::update(SDKTagBaseC *sender)
{
    DadTagDriverC &d = DadDriverOf(m_tag);
    IUnitDriver *feeder = d.GetFeederUnit();
    if (sender == &d.Tag<dad_row::DocumentPlace>()) {
        WriteDriverLog("CPageSizeTagCtrlBase::update() DocumentPlace is changed. start");
        // With AutoSize on, the new place shows its largest page and the remembered name waits
        // unchanged.
        if (d.Tag<dad_row::AutoSize>().GetLong(0) != 0) {
            SelectMaximum();
            return 0;
        }
        const PageSizeRecord *e;
        // With the dialog shown, the name remembered by this control wins; otherwise the tag's
        // present text does. Either way FindByName() falls back to the first page, so a name that
        // this place lacks still gives a valid one.
        if (d.IsDialogShown()) {
            WriteDriverLog("overwrite by current data.");
            e = FindByName(m_remembered.c_str());
        } else {
            WriteDriverLog("restore by backup data");
            e = FindByName(m_tag->GetAscii());
        }
        if (!e)
            return 0;
        // The copy keeps the name independent of the list entry while the tag is being set.
        std::string name = e->text.Get();
        // A manual area stays with the same page; an automatic one (deskew)
        // is the page's, so that the page read is the one the area shows.
        if (strcmp(m_tag->GetAscii(), name.c_str()) != 0 || !d.IsManualArea()) {
            SetTag(name.c_str());
        } else {
            // The saver reads the area before the set and writes it back when this block ends, so
            // the set has to stay inside the block.
            CAreaTagsSaver area(d);
            SetTag(name.c_str());
        }
    } else if (sender == &d.Tag<dad_row::PageSizeUI>()) {
        std::string text = d.Tag<dad_row::PageSizeUI>().GetAscii();
        if (text == kAutoDetection) {
            WriteDriverLog("auto size is selected.");
            SelectMaximum();
        } else {
            WriteDriverLog("page size is selected.");
            std::string localised = Localised(m_tag, text.c_str());
            // The feeder is sent the localised name before the list is searched, and a refusal
            // does not stop the tag from being set below.
            if (LONG status = DadUnit::TagSetAscii(feeder, ISIS_TAG_PAGE_SIZE, localised.c_str()))
                DAD_LOG_ERROR(status);
            const PageSizeRecord *e = nullptr;
            // `!e` keeps the first match although the loop runs to the end. If neither spelling is
            // found, the first page is taken.
            for (const PageSizeRecord &page : m_list)
                if (!e && (NameIs(page, localised.c_str()) || NameIs(page, text.c_str())))
                    e = &page;
            if (!e && !m_list.empty())
                e = &m_list.front();
            if (e) {
                std::string name = e->text.Get();
                // Stored explicitly, so this page is the one to return to after a later spell of
                // AutoSize.
                m_remembered = name;
                SetTag(name.c_str());
            }
        }
    } else if (sender == &d.Tag<dad_row::AutoSize>()) {
        if (d.Tag<dad_row::AutoSize>().GetLong(0) != 0) {
            WriteDriverLog("auto size is ON");
            SelectMaximum();
        } else {
            WriteDriverLog("auto size is OFF");
            // SelectMaximum() left m_remembered alone, so the page chosen before AutoSize went on
            // comes back here.
            if (const PageSizeRecord *e = FindByName(m_remembered.c_str())) {
                std::string name = e->text.Get();
                SetTag(name.c_str());
            }
        }
    } else if (sender == m_tag) {
        // What the tag reads: a name outside the list never reaches the feeder.
        std::string text = m_tag->GetAsciiCheck(false);
        if (LONG status = DadUnit::TagSetAscii(feeder, ISIS_TAG_PAGE_SIZE, text.c_str()))
            DAD_LOG_AT("error but ignore %d", int(status));
        // Remembered even if the feeder refused the name. This is the assignment that
        // SelectMaximum() has to undo.
        m_remembered = text;
    } else if (LONG status = _update(sender)) {
        DAD_LOG_AT("error but ignore %d", int(status));
    }
    return 0;
}

LONG CPageSizeTagCtrlBase::_update(SDKTagBaseC *sender)
{
    // Only a null sender asks for the feeder and the tag to be brought into agreement; other tags
    // need nothing here.
    if (sender)
        return 0;
    WriteDriverLog("CPageSizeTagCtrlBase::_update()  NULL start");
    IUnitDriver *feeder = DadFeederOf(m_tag);
    char f[kNameSize] = {};
    if (LONG status = DadUnit::TagGetAscii(feeder, ISIS_TAG_PAGE_SIZE, WORD(sizeof f), f))
        DAD_LOG_ERROR(status);
    f[sizeof f - 1] = 0;
    // Both names are localised before they are compared, so the same page in two spellings does
    // not count as a difference.
    std::string lf = Localised(m_tag, f);
    std::string own = m_tag->GetAscii();
    std::string lo = Localised(m_tag, own.c_str());
    if (lo != lf) {
        // FindByName() may answer with the first page instead of a match, hence the second
        // comparison. Without it, a feeder page missing from the list would be taken as known.
        // Only a real match moves the feeder's page into the tag.
        const PageSizeRecord *e = FindByName(lf.c_str());
        if (e && NameIs(*e, lf.c_str())) {
            WriteDriverLog("feeder to flatbed");
            static_cast<driver_tags::PageSizeC *>(m_tag)->StandardSet(lf.c_str());
        } else {
            WriteDriverLog("flatbed to feeder");
            // The feeder's page is not in this list, so the tag wins and its own text, not the
            // localised form, goes to the feeder.
            if (LONG status = DadUnit::TagSetAscii(feeder, ISIS_TAG_PAGE_SIZE, own.c_str()))
                DAD_LOG_ERROR(status);
        }
    }
    WriteDriverLog("CPageSizeTagCtrlBase::_update()  NULL end");
    return 0;
}

void CPageSizeTagCtrlBase::RegistPageSizeList()
{
    WriteDriverLog("CPageSizeTagCtrlBase::RegistPageSizeList() start");
    LONG status = 0;
    SDKComPtrC<IPageSizeList> list = RegistryList(DadDriverOf(m_tag), status);
    if (status) {
        DAD_LOG_ERROR(status);
        return;
    }
    // Entries are added to what the stored list already holds. InitFromUnit() calls this only
    // after finding no stored pages. The first failure stops the copying, and the pages added
    // before it stay.
    for (const PageSizeRecord &page : m_list)
        if (LONG added = list->Add(page.text.Get(), DWORD(page.value), DWORD(page.extra))) {
            DAD_LOG_ERROR(added);
            return;
        }
    WriteDriverLog("CPageSizeTagCtrlBase::RegistPageSizeList() end");
}

LONG CPageSizeTagCtrlBase::InitFromRegistry(bool limit)
{
    LONG status = 0;
    SDKComPtrC<IPageSizeList> list = RegistryList(DadDriverOf(m_tag), status);
    if (status)
        return status;
    LONG n = list->Count();
    // InitFromUnit() comes here only after it has seen stored pages, so an empty list is an error
    // and not a reason to measure.
    if (n <= 0) {
        DAD_LOG_AT("error");
        return PIX_ERR_SOFTWARE;
    }
    for (LONG i = 0; i < n; ++i) {
        char name[kNameSize] = {};
        // Both sizes start as 1/1 in for each entry, so nothing carries over from the one before.
        DWORD width = kPackedOne, length = kPackedOne;
        // A failed Get skips its entry.
        if (LONG got = list->Get(i, name, LONG(sizeof name), &width, &length)) {
            DAD_LOG_ERROR(got);
            continue;
        }
        name[sizeof name - 1] = 0;
        if (!limit || IsWithinAutoLimits(DadUnpackInches(width), DadUnpackInches(length)))
            m_list.emplace_back(name, LONG(width), LONG(length));
    }
    return 0;
}

LONG CPageSizeTagCtrlBase::InitFromFeederDriver(bool limit)
{
    std::vector<PageSizeInchRecord> pages;
    // All pages are measured before the first is added, so a failure leaves m_list as it was.
    if (LONG status = ReadFeederPageSizes(DadFeederOf(m_tag), pages))
        return status;
    for (const PageSizeInchRecord &page : pages) {
        if (limit) {
            WriteDriverLog("//////////////////////////////////");
            WriteDriverLog("%s", page.name.c_str());
            WriteDriverLog("width is %d / %d inch", int(page.width.num), int(page.width.den));
            WriteDriverLog("length is %d / %d inch", int(page.length.num), int(page.length.den));
        }
        // The limit is tested on the exact fractions, before they are packed into 16 bits each.
        if (!limit || IsWithinAutoLimits(page.width, page.length))
            m_list.emplace_back(page.name.c_str(), LONG(DadPackInches(page.width)), LONG(DadPackInches(page.length)));
    }
    if (limit)
        WriteDriverLog("//////////////////////////////////");
    return 0;
}

LONG CPageSizeTagCtrlBase::InitFromUnit(bool limit, bool store, const char *name)
{
    // A filled list is kept, which makes repeated calls cheap; uninit() must empty it before the
    // pages are read afresh.
    if (!m_list.empty())
        return 0;
    WriteDriverLog("%s::init() start", name);
    DadTagDriverC &d = DadDriverOf(m_tag);
    LONG status;
    // A simulated device neither reads the stored list nor writes to it, whatever `store` says.
    if (d.SDKDeviceC::IsSimulated()) {
        WriteDriverLog("simulation mode");
        status = InitFromFeederDriver(limit);
    } else if (HasRegistryPageSizes(d)) {
        status = InitFromRegistry(limit);
    } else {
        // The status is returned only at the end. After a failed measure m_list is still empty, so
        // the storing step adds no pages.
        status = InitFromFeederDriver(limit);
        if (store)
            RegistPageSizeList();
    }
    for (const PageSizeRecord &page : m_list)
        WriteDriverLog("%s", page.text.Get());
    m_remembered = m_list.empty() ? "" : m_list.front().text.Get();
    WriteDriverLog("%s::init() end", name);
    return status;
}

// The automatic place reads the shared stored list but does not write it: its own list lacks pages
// over 8.5 x 14 in, and the feeder's control would later read that shortened list as complete.
LONG CPageSizeTagCtrlAuto::init() { return InitFromUnit(true, false, "CPageSizeTagCtrlAuto"); }

// Takes pages of every size, so its list is the one fit to be stored for both controls.
LONG CPageSizeTagCtrlFeeder::init() { return InitFromUnit(false, true, "CPageSizeTagCtrlFeeder"); }

LONG CPageSizeTagCtrlFlatbed::init()
{
    if (!m_list.empty())
        return 0;
    SDKChoiceHolderC holder;
    static_cast<driver_tags::PageSizeC *>(m_tag)->StandardChoice(holder);
    SDKChoiceAnyC &choice = holder.Ref();
    // The loop below calls SDKLocalize() directly, so the guard has to live until the loop is
    // done.
    SDKLocGuardC guard(m_tag->GetDriver());
    for (LONG i = 0, n = choice.GetCount(); i < n; ++i) {
        std::string text = choice.GetAscii(i);
        LONG length = 0;
        // The return value is the width and the length comes back through the pointer. The lookup
        // needs the choice's own text; only the name stored in the list is localised.
        LONG width = choice.FindAscii(text.c_str(), &length);
        m_list.emplace_back(SDKLocalize(text.c_str()).c_str(), width, length);
    }
    m_remembered = m_list.empty() ? "" : m_list.front().text.Get();
    return 0;
}

// Replaces the base's exchange with the feeder: a null sender is only logged, and the flatbed's
// page and the feeder's stay independent here.
LONG CPageSizeTagCtrlFlatbed::_update(SDKTagBaseC *sender)
{
    if (!sender)
        WriteDriverLog("CPageSizeTagCtrlFlatbed::_update()  NULL start");
    return 0;
}
