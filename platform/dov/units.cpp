// The feeder and flatbed units: their message entries, strings and revisions.
#include "units.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "isis.h"

namespace {

// Answers the messages sent to the two simulated units. Each DrvSend first gives a test the chance
// to inject a result, and only then sorts the message into tag requests and driver requests. The
// feeder keeps its values in a tag driver and works on a separate copy for the thread that is
// scanning, while the flatbed reads its single button from the shared configuration. That
// configuration is read under its own lock, and a registry of live feeders lets a changed choice
// reach units that already exist.
constexpr WORD kButtonTag = 0x071A;
constexpr size_t kStringBytes = 256;

const SimString kFeederStrings[] = {
    {-128, "QJ-5 Driver Version 1.20"},
    {-129, "Dezode QJ-5 Driver"},
    {-130, "Copyright (C) Dezode Electronics Inc."},
    {-131, "QJ-5"},
    {0, nullptr},
};

const SimString kFlatbedStrings[] = {
    {-128, "Platen Module 550 Driver Version 1.00"},
    {-129, "Dezode Platen Module 550 Driver"},
    {0, nullptr},
};

// The feeder's rows with the choices a test configured.
std::vector<SimTagRow> configured_rows()
{
    // Starts from the feeder's standard rows and overlays the configured choices; rows without one
    // stay as they are.
    std::vector<SimTagRow> rows = sim_feeder_rows();
    SDKLockGuardC g(sim_config().lock);
    for (SimTagRow &r : rows) {
        auto it = sim_config().feederChoices.find(r.tag);
        if (it == sim_config().feederChoices.end())
            continue;
        // The dynamic entry is dropped when a test's choice comes in, so the row does not carry
        // both.
        r.dynamic = nullptr;
        r.choice = it->second;
    }
    return rows;
}

// The feeder units alive, so that a changed choice reaches them.
struct LiveFeeders {
    SDKCriticalSectionC lock; // guards units; taken before a unit's own lock
    std::set<SimFeederUnit *> units;
};

LiveFeeders &live_feeders()
{
    // Built on first use, and C++ makes that initialisation safe between threads.
    static LiveFeeders l;
    return l;
}

HRESULT query(IUnitDriver *self, REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The output is already null here, so a refused interface never leaves a stale pointer behind.
    // On success the caller owns the reference added below.
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IUnitDriver))
        return E_NOINTERFACE;
    self->AddRef();
    *out = self;
    return S_OK;
}

// The unit's revision text: a test's 20 bytes, else the built-in text.
LONG fill_revision(DOV_REVISION *record, LONG unit, const char *text)
{
    if (!record || record->size != sizeof *record)
        return PIX_ERR_BAD_PARAMETER;
    // Zeroing first means a short text leaves no old bytes after it. Configured bytes are then
    // copied raw and may fill the whole field without a terminator, while the built-in text is cut
    // to leave room for one.
    memset(record->text, 0, sizeof record->text);
    SDKLockGuardC g(sim_config().lock);
    auto it = sim_config().revisions.find(unit);
    if (it != sim_config().revisions.end())
        memcpy(record->text, it->second.data(), std::min(it->second.size(), sizeof record->text));
    else
        lstrcpynA(record->text, text, sizeof record->text);
    return 0;
}

} // namespace

LONG sim_get_string(LONG unit, const SimString *table, LONG lParam1, LONG lParam2)
{
    char *buffer = reinterpret_cast<char *>(INT_PTR(lParam2));
    if (!buffer)
        return PIX_ERR_BAD_PARAMETER;
    DWORD word = DWORD(lParam1);
    // The code is taken from the high word, except when the argument is a sign-extended negative
    // number. 0xFF7F0000 gives -129 from the high word; 0xFFFFFF80 has 0xFFFF on top and a
    // negative low word, so it gives -128.
    SHORT code = HIWORD(word) == 0xFFFF && SHORT(LOWORD(word)) < 0 ? SHORT(LOWORD(word)) : SHORT(HIWORD(word));
    std::string text;
    // A separate flag, because a test may configure an empty text and that must still replace the
    // built-in one.
    bool configured = false;
    {
        SDKLockGuardC g(sim_config().lock);
        auto it = sim_config().strings.find({unit, code});
        if (it != sim_config().strings.end()) {
            text = it->second;
            configured = true;
        }
    }
    if (!configured) {
        // The table ends with a null text, which stops the search; a code that is not found is
        // refused.
        const SimString *s = table;
        while (s->text && s->code != code)
            ++s;
        if (!s->text)
            return PIX_ERR_BAD_PARAMETER;
        text = s->text;
    }
    // The protocol gives no length: the answer fills at most the 256 bytes
    // that callers provide, unterminated when the text needs them all.
    memcpy(buffer, text.c_str(), std::min(text.size() + 1, size_t(kStringBytes)));
    return 0;
}

// ---- feeder ----

SimFeederUnit::SimFeederUnit() : rows_(configured_rows()), tags_(rows_, "QJ-5")
{
    {
        // Each preset value goes into every window's slot, with both ends of the window range
        // included. The braces release the configuration lock before the registry lock is taken.
        SDKLockGuardC g(sim_config().lock);
        for (const auto &preset : sim_config().feederLongs)
            for (int v = 0; v <= SIM_WINDOW_MAX - SIM_WINDOW_MIN; ++v)
                tags_.Put(preset.first, v, SimValue::Long(preset.second));
    }
    // Registration comes last, so sim_apply_feeder_choice() only meets units whose rows and
    // presets are in place.
    SDKLockGuardC g(live_feeders().lock);
    live_feeders().units.insert(this);
}

SimFeederUnit::~SimFeederUnit()
{
    // Waits for a choice update in progress, so the update loop never calls a unit that is already
    // gone.
    SDKLockGuardC g(live_feeders().lock);
    live_feeders().units.erase(this);
}

void SimFeederUnit::applyChoice(const SimTagRow &row)
{
    SDKLockGuardC g(lock_);
    for (SimTagRow &r : rows_)
        if (r.tag == row.tag) {
            r.choice = row.choice;
            r.dynamic = row.dynamic;
        }
    // Has to follow the row change, so that the default is set with the new choice in place.
    tags_.SetTagDefault(row.tag);
}

HRESULT SimFeederUnit::QueryInterface(REFIID iid, void **out) { return query(this, iid, out); }

LONG SimFeederUnit::DrvSend(WORD message, LONG lParam1, LONG lParam2)
{
    LONG injected = 0;
    // Comes before any lock or handling, so an injected answer leaves the unit's values untouched.
    if (sim_unit_call(&injected, "feeder", message, lParam1, lParam2))
        return injected;
    if (SimTagDriver::IsTagMessage(message)) {
        SDKLockGuardC g(lock_);
        return inUse().Handle(message, lParam1, lParam2);
    }
    switch (message) {
    case PIX_DRV_GET_STRING:
        return sim_get_string(DOV_UNIT_FEEDER, kFeederStrings, lParam1, lParam2);
    case PIX_DRV_SET_MORE: {
        // The feeder's own settings dialog: answered without a window.
        SDKLockGuardC g(sim_config().lock);
        return sim_config().moreAnswer;
    }
    // These three are accepted without doing anything.
    case 0x60C: // PIX_DRV_SENDPARAMS
    case 0x60D: // PIX_DRV_READPARAMS
    case 0x1000: // PIX_DRV_SENDPERMANENT
        return 0;
    default:
        return PIX_ERR_SOFTWARE;
    }
}

SimScanSetup SimFeederUnit::scanSetup(LONG window)
{
    SDKLockGuardC g(lock_);
    return sim_feeder_image(inUse(), window);
}

LONG SimFeederUnit::window()
{
    SDKLockGuardC g(lock_);
    return inUse().GetLong(FT_WINDOW, 0);
}

SimTagDriver &SimFeederUnit::inUse()
{
    // Only the thread that began the scan gets the copy; other threads keep working on the live
    // values. The caller must hold lock_, as BeginScan() and EndScan() replace both members under
    // it.
    return scanCopy_ && scanThread_ == GetCurrentThreadId() ? *scanCopy_ : tags_;
}

void SimFeederUnit::BeginScan()
{
    SDKLockGuardC g(lock_);
    // Must run on the scanning thread, whose id is recorded next. Values that other threads set
    // during the scan go to tags_ and not to this copy, and what the scanning thread sets is
    // dropped with the copy in EndScan().
    scanCopy_.reset(new SimTagDriver(tags_));
    scanThread_ = GetCurrentThreadId();
}

void SimFeederUnit::EndScan()
{
    SDKLockGuardC g(lock_);
    scanCopy_.reset();
    scanThread_ = 0;
}

LONG SimFeederUnit::GetRevision(DOV_REVISION *record)
{
    LONG injected = 0;
    if (sim_call(&injected, "feeder.GetRevision"))
        return injected;
    return fill_revision(record, DOV_UNIT_FEEDER, "QJ-5 FW 1.05");
}

// ---- flatbed ----

HRESULT SimFlatbedUnit::QueryInterface(REFIID iid, void **out) { return query(this, iid, out); }

// The flatbed answers its button tag and its strings; every other tag is
// the driver's own and refused here.
LONG SimFlatbedUnit::DrvSend(WORD message, LONG lParam1, LONG lParam2)
{
    LONG injected = 0;
    if (sim_unit_call(&injected, "flatbed", message, lParam1, lParam2))
        return injected;
    if (message == PIX_DRV_GET_STRING)
        return sim_get_string(DOV_UNIT_FLATBED, kFlatbedStrings, lParam1, lParam2);
    if (!SimTagDriver::IsTagMessage(message))
        return PIX_ERR_SOFTWARE;
    // The tag is tested before the pointer, so a foreign tag is reported as not found whatever the
    // last parameter holds.
    if (LOWORD(DWORD(lParam1)) != kButtonTag)
        return PIX_ERR_TAG_NOT_FOUND;
    WORD index = HIWORD(DWORD(lParam1));
    // For a set request this parameter is the value: 0 is refused here and other values in the
    // default case, with the same code.
    if (!lParam2)
        return PIX_ERR_BAD_PARAMETER;
    LONG *out = reinterpret_cast<LONG *>(INT_PTR(lParam2));
    switch (message) {
    case PIX_TAG_GET_LONG: {
        SDKLockGuardC g(sim_config().lock);
        *out = sim_config().button;
        return 0;
    }
    // Type and count are written as WORDs, so a caller's two-byte variable is enough.
    case PIX_TAG_GET_TYPE:
        *reinterpret_cast<WORD *>(out) = TIFF_LONG;
        return 0;
    case PIX_CHOICE_GET_COUNT:
        *reinterpret_cast<WORD *>(out) = 4;
        return 0;
    case PIX_CHOICE_GET_FLAGS:
        *out = 0x40000;
        return 0;
    case PIX_CHOICE_GET_LONG:
        // The special indexes 0xffff and 0xfffe become the first and last choice, 0 and 3. Each
        // choice's value equals its index, so 2 answers 2, and 4 is refused.
        if (index == 0xffff)
            index = 0;
        else if (index == 0xfffe)
            index = 3;
        if (index > 3)
            return PIX_ERR_BAD_PARAMETER;
        *out = index;
        return 0;
    default:
        return PIX_ERR_BAD_PARAMETER; // the button is read-only
    }
}

LONG SimFlatbedUnit::GetRevision(DOV_REVISION *record)
{
    LONG injected = 0;
    if (sim_call(&injected, "flatbed.GetRevision"))
        return injected;
    return fill_revision(record, DOV_UNIT_FLATBED, "PM550 Rev 1.00");
}

void sim_apply_feeder_choice(WORD tag)
{
    // Built before the registry lock is taken, because configured_rows() takes the configuration
    // lock itself. A tag without a row is ignored.
    std::vector<SimTagRow> rows = configured_rows();
    auto row = std::find_if(rows.begin(), rows.end(), [&](const SimTagRow &r) { return r.tag == tag; });
    if (row == rows.end())
        return;
    // Held through the whole loop so that no unit can be destroyed in the middle of it.
    // applyChoice() then takes the unit's own lock, which keeps to the order registry first, unit
    // second.
    SDKLockGuardC g(live_feeders().lock);
    for (SimFeederUnit *unit : live_feeders().units)
        unit->applyChoice(*row);
}

SimFeederUnit *sim_new_feeder() { return new SimFeederUnit; }
SimFlatbedUnit *sim_new_flatbed() { return new SimFlatbedUnit; }
// A plain conversion that adds no reference, so the result is good only as long as the unit is
// held elsewhere.
IUnitDriver *sim_unit_interface(SimFeederUnit *unit) { return unit; }
IUnitDriver *sim_unit_interface(SimFlatbedUnit *unit) { return unit; }
