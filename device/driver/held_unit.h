// DadHeldUnitC: the driver's side of a unit (the feeder or the flatbed).
// While a scan run lives, the unit scans with the values it held when the
// run started: the settings that the application changes meanwhile are
// kept here, in order, and reach the unit once the run has ended.
//
//   passing --run starts--> holding --run ends, then SendHeld or the next call-->
//   passing (what was held is sent first, in its order)
//
// While holding, a call from the run's scan thread, a read of the index
// tags and every call that changes no value pass on at once; a set, a
// default, a length, and a save, restore or flush of values are kept and
// answered 0. A read of a value set meanwhile answers the kept value (a
// default set meanwhile: the unit's default), so that the driver and the
// application read what they set; what the unit itself would derive from
// a kept set (the area of a page size) reads as before until the run has
// ended. Sends to the unit are made without the lock held; the kept calls
// are guarded by it (any thread).
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dov.h"
#include "lock.h"
#include "win_handles.h"

class DadHeldUnitC final : public IUnitDriver {
public:
    // What happens to a call of the calling thread now: it passes (what
    // was held goes first), it is held, or it is the run's own and passes
    // while the rest stays held.
    enum Hold { Passing, Holding, RunsOwn };
    using HoldsP = std::function<Hold()>;

    // Takes over the caller's reference to `unit`; answers the wrapper with
    // one reference, or null for a null unit.
    static DadHeldUnitC *Wrap(IUnitDriver *unit, HoldsP holds);

    // ---- IUnitDriver ----
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    LONG STDMETHODCALLTYPE DrvSend(WORD message, LONG lParam1, LONG lParam2) override;
    LONG STDMETHODCALLTYPE GetRevision(DOV_REVISION *record) override;

    // Sends what was held to the unit, in its order; answers whether there
    // was anything since the last TakeSent. Call only while no call is held.
    bool TakeSent();

private:
    DadHeldUnitC(IUnitDriver *unit, HoldsP holds);

    // One kept call with its value copied.
    struct Kept {
        WORD message;
        LONG lParam1;
        LONG window; // the unit's Window when the call was made
        LONG value;  // a long value
        LONG pair[2];
        std::string text;
    };
    // A value set while holding, by tag, index and window.
    using Key = std::tuple<WORD, WORD, LONG>;
    struct Overlay {
        std::map<Key, Kept> values;
        std::set<WORD> defaulted; // 0: every tag
    };
    struct Saved {
        WORD tag;
        Overlay overlay;
    };

    void SendHeld();
    LONG Held(WORD message, LONG lParam1, LONG lParam2);
    LONG ReadHeld(WORD message, LONG lParam1, LONG lParam2);
    LONG UnitWindow();
    static bool IsIndexTag(WORD tag);

    // ---- guarded by m_lock ----
    std::vector<Kept> m_kept;
    Overlay m_overlay;
    std::vector<Saved> m_saved;
    bool m_sent = false; // held calls reached the unit since the last TakeSent

    SDKCriticalSectionC m_lock;
    SDKComPtrC<IUnitDriver> m_unit;
    HoldsP m_holds;
    std::atomic<ULONG> m_refs{1};
};
