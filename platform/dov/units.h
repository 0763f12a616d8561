// The two units of the simulated scanner: the feeder scanner's own ISIS
// driver (a table-driven tag driver) and the flatbed.
#pragma once

#include <memory>

#include "feeder_tags.h"
#include "sim.h"
#include "tag_driver.h"

class SimFeederUnit : public IUnitDriver, public SimRefCounted {
public:
    SimFeederUnit();
    ~SimFeederUnit() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
    LONG STDMETHODCALLTYPE DrvSend(WORD message, LONG lParam1, LONG lParam2) override;
    LONG STDMETHODCALLTYPE GetRevision(DOV_REVISION *record) override;

    // The settings of one window, read under the unit's lock (the scan
    // thread reads them while a message of the driver may set tags).
    SimScanSetup scanSetup(LONG window);
    // The unit's Window value.
    LONG window();
    // A batch starts on the calling thread: as an ISIS driver scans, the
    // unit takes a copy of every value, which that thread reads and writes
    // until EndScan; every other thread keeps the values it sets, so that
    // a change meanwhile disturbs no page of the batch.
    void BeginScan();
    void EndScan();
    // Takes the row's choice for its tag, which then reads its default.
    void applyChoice(const SimTagRow &row);

private:
    // The values the calling thread uses: the batch's copy on its thread.
    SimTagDriver &inUse();

    SDKCriticalSectionC lock_; // guards tags_ and the scan copy
    std::vector<SimTagRow> rows_; // before tags_, which refers to it
    SimTagDriver tags_;
    std::unique_ptr<SimTagDriver> scanCopy_;
    DWORD scanThread_ = 0;
};

class SimFlatbedUnit : public IUnitDriver, public SimRefCounted {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
    LONG STDMETHODCALLTYPE DrvSend(WORD message, LONG lParam1, LONG lParam2) override;
    LONG STDMETHODCALLTYPE GetRevision(DOV_REVISION *record) override;
};

// Answers PIX_DRV_GET_STRING from a test's text for the unit and code, else
// from a table of {code, text}; -4501 for a code it does not know or a null
// buffer.
struct SimString {
    SHORT code;
    const char *text;
};
LONG sim_get_string(LONG unit, const SimString *table, LONG lParam1, LONG lParam2);

// Gives the live feeder units the tag's choice as configured now (a test's,
// else the table's); the tag then reads its default. Takes the configuration
// lock, then the units' locks: call it holding neither.
void sim_apply_feeder_choice(WORD tag);
