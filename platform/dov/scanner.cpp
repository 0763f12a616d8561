// The scanner-control object of the simulated library (IScannerCtrl) with its
// scan control (IDadScanCtrl): owns the two units and the scan.
#include <atomic>
#include <cstring>

#include "companions.h"
#include "scan.h"
#include "sim.h"
#include "units.h"

#include "isis.h"

namespace {

constexpr LONG kFeederNotConnected = -4804;
constexpr LONG kFlatbedNotConnected = PIX_ERR_NOT_CONFIGURED;

// LX1.dll, loaded the way the feeder's own software loads it: by the path
// the registry names, else from the maker's shared-files folder.
HMODULE load_localisation_library()
{
    // The zeroed buffer and the size kept one byte short leave the path terminated even if the
    // stored value is not.
    char path[MAX_PATH] = {0};
    DWORD type = 0, size = sizeof path - 1;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, DAD_SHARED_FILES_KEY, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        LONG rc = RegQueryValueExA(key, "LX1.dll", nullptr, &type, reinterpret_cast<BYTE *>(path), &size);
        RegCloseKey(key);
        // The second character must be a colon, as in a path that starts with a drive letter. A
        // bare file name, which LoadLibraryExA would look for along its search path, is not
        // loaded.
        if (rc == ERROR_SUCCESS && type == REG_SZ && path[0] && path[1] == ':')
            return LoadLibraryExA(path, nullptr, 0);
    }
    return nullptr;
}

// The callback object of the scanner control that Init received last, for
// the test hook DovTestInitDriver; cleared when that object lets it go.
struct InitDriver {
    SDKCriticalSectionC lock; // guards both fields
    // Serves for comparison and is not dereferenced.
    const void *owner = nullptr;
    // Not counted here: the reference belongs to the owner's driver_.
    IDadSDKDriverC *driver = nullptr;
};

InitDriver &init_driver()
{
    static InitDriver d;
    return d;
}

void remember_init_driver(const void *owner, IDadSDKDriverC *driver)
{
    SDKLockGuardC g(init_driver().lock);
    init_driver().owner = owner;
    init_driver().driver = driver;
}

// Clears the record only for the object that set it. If A and then B received Init, the record is
// B's, and the end of A leaves it in place.
void forget_init_driver(const void *owner)
{
    SDKLockGuardC g(init_driver().lock);
    if (init_driver().owner == owner) {
        init_driver().owner = nullptr;
        init_driver().driver = nullptr;
    }
}

// One object behind two COM interfaces with one reference count. Each control method beyond
// IUnknown first asks sim_call, and a true answer ends the call with the injected status before
// any state changes, so a new method should begin the same way.
class ScannerCtrl : public IScannerCtrl, public SimRefCounted {
public:
    // scan_ just stores the pointer here; the object is not yet complete and must not be called
    // through it.
    ScannerCtrl() : scan_(this), feeder_(sim_new_feeder()), flatbed_(sim_new_flatbed()) {}
    ~ScannerCtrl() override
    {
        // The record is cleared before the driver is released, so that DovTestInitDriver cannot
        // hand out a pointer whose reference is gone.
        forget_init_driver(this);
        sim_unit_interface(feeder_)->Release();
        sim_unit_interface(flatbed_)->Release();
        // Still set when the object ends without Terminate.
        if (driver_)
            driver_->Release();
        if (lx1_)
            FreeLibrary(lx1_);
    }

    // ---- IUnknown ----
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // IUnknown gives the same pointer whichever interface is asked, since ScanCtrl forwards
        // its queries here. COM compares that pointer to tell whether two interfaces belong to one
        // object.
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IScannerCtrl))
            *out = static_cast<IScannerCtrl *>(this);
        else if (IsEqualGUID(iid, IID_IDadScanCtrl))
            *out = static_cast<IDadScanCtrl *>(&scan_);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    // ---- IScannerCtrl ----
    LONG STDMETHODCALLTYPE Init(IDadSDKDriverC *driver) override
    {
        LONG injected = 0;
        if (sim_call(&injected, "scanner.Init"))
            return injected;
        if (!driver)
            return PIX_ERR_BAD_PARAMETER;
        // The new reference is taken before the old one is dropped; with the same driver passed
        // twice, the other order could release its last reference.
        driver->AddRef();
        if (driver_)
            driver_->Release();
        driver_ = driver;
        remember_init_driver(this, driver);
        return 0;
    }

    LONG STDMETHODCALLTYPE Terminate() override
    {
        LONG injected = 0;
        if (sim_call(&injected, "scanner.Terminate"))
            return injected;
        if (driver_)
            driver_->Release();
        driver_ = nullptr;
        forget_init_driver(this);
        return 0;
    }

    LONG STDMETHODCALLTYPE StartDriver() override
    {
        LONG injected = 0;
        if (sim_call(&injected, "scanner.StartDriver"))
            return injected;
        // Loaded once, however often StartDriver is called. A failed load still answers 0 and
        // leaves lx1_ null, so the next call tries again.
        if (!lx1_)
            lx1_ = load_localisation_library();
        return 0;
    }

    LONG STDMETHODCALLTYPE EndDriver() override
    {
        LONG injected = 0;
        if (sim_call(&injected, "scanner.EndDriver"))
            return injected;
        if (lx1_)
            FreeLibrary(lx1_);
        // Cleared so that the destructor does not free the library a second time.
        lx1_ = nullptr;
        return 0;
    }

    LONG STDMETHODCALLTYPE get_feeder(IUnitDriver **unit) override
    {
        return hand_out("scanner.get_feeder", sim_unit_interface(feeder_), &SimConfig::feederPresent,
                        kFeederNotConnected, unit);
    }

    LONG STDMETHODCALLTYPE get_flatbed(IUnitDriver **unit) override
    {
        return hand_out("scanner.get_flatbed", sim_unit_interface(flatbed_), &SimConfig::flatbedPresent,
                        kFlatbedNotConnected, unit);
    }

    LONG STDMETHODCALLTYPE SelectUnit(LONG unit) override
    {
        LONG injected = 0;
        if (sim_call(&injected, "scanner.SelectUnit %ld", long(unit)))
            return injected;
        // The range test relies on the unit constants running from automatic, the lowest, to
        // flatbed, the highest.
        if (unit < DOV_UNIT_AUTOMATIC || unit > DOV_UNIT_FLATBED)
            return PIX_ERR_BAD_PARAMETER;
        // Read when a batch starts, so a change during a batch counts from the next one. A scan
        // type from 2 to 6 in the driver's tags overrides it.
        selected_ = unit;
        return 0;
    }

    // Offered every driver message; claims only what a test asked for.
    LONG STDMETHODCALLTYPE HandleMessage(WORD message, LONG lParam1, LONG lParam2, IMessageCallback *callback,
                                         BYTE *proceed) override
    {
        LONG injected = 0;
        if (sim_call(&injected, "scanner.HandleMessage 0x%x 0x%lx", unsigned(message),
                     static_cast<unsigned long>(lParam1)))
            return injected;
        if (!proceed)
            return PIX_ERR_BAD_PARAMETER;
        LONG mode = 0, status = 0;
        {
            // The claim is copied out under the lock and acted on after it is released, because
            // the callback may lead back into code that takes the configuration lock.
            SDKLockGuardC g(sim_config().lock);
            auto it = sim_config().claims.find(message);
            if (it != sim_config().claims.end()) {
                mode = it->second.first;
                status = it->second.second;
            }
        }
        // An unclaimed message leaves *proceed as the caller set it.
        if (mode == 0)
            return 0;
        *proceed = 0;
        // Mode 2 passes the message to the callback and returns its answer; any other nonzero mode
        // returns the stored status. A claim of {1, 5} thus sets *proceed to 0 and answers 5.
        if (mode == 2)
            return callback ? callback->HandleMessage(message, lParam1, lParam2) : PIX_ERR_SOFTWARE;
        return status;
    }

    LONG STDMETHODCALLTYPE GetPageSizeList(void *, IPageSizeList **list) override
    {
        LONG injected = 0;
        if (sim_call(&injected, "scanner.GetPageSizeList"))
            return injected;
        if (!list)
            return PIX_ERR_BAD_PARAMETER;
        *list = nullptr;
        return sim_guard([&] {
            *list = sim_new_page_list();
            return LONG(0);
        });
    }

private:
    // The scan control: one interface of this object, sharing its count.
    class ScanCtrl : public IDadScanCtrl {
    public:
        explicit ScanCtrl(ScannerCtrl *outer) : outer_(outer) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
        {
            // Queries go to the outer object, so a client can get from the scan control back to
            // IScannerCtrl.
            return outer_->QueryInterface(iid, out);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return outer_->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return outer_->Release(); }

        LONG STDMETHODCALLTYPE ScanPageLoaded(DWORD flags, LONG *state) override
        {
            LONG injected = 0;
            if (sim_call(&injected, "scan.ScanPageLoaded 0x%lx", static_cast<unsigned long>(flags)))
                return injected;
            return sim_guard([&] { return outer_->scan_session_.PageLoaded(state); });
        }
        LONG STDMETHODCALLTYPE ScanCancel(DWORD flags) override
        {
            LONG injected = 0;
            if (sim_call(&injected, "scan.ScanCancel 0x%lx", static_cast<unsigned long>(flags)))
                return injected;
            // This just sets a flag: the next page start or read answers PIX_ERR_CANCEL. The
            // caller must still finish the batch, which unlocks the device, and the flag holds
            // until another batch starts.
            return sim_guard([&] { return outer_->scan_session_.Cancel(); });
        }
        LONG STDMETHODCALLTYPE ScanBatchStart(DWORD flags) override
        {
            LONG injected = 0;
            if (sim_call(&injected, "scan.ScanBatchStart 0x%lx", static_cast<unsigned long>(flags)))
                return injected;
            return sim_guard([&] {
                // The feeder enters its scan state only after the session accepted the batch; an
                // empty tray, answered with -4401, leaves it untouched.
                const LONG status = outer_->scan_session_.BatchStart(outer_->driver_, outer_->selected_);
                if (status == 0)
                    outer_->feeder_->BeginScan();
                return status;
            });
        }
        LONG STDMETHODCALLTYPE ScanForwardTags(DWORD flags) override
        {
            LONG injected = 0;
            if (sim_call(&injected, "scan.ScanForwardTags 0x%lx", static_cast<unsigned long>(flags)))
                return injected;
            // Needs a page opened by ScanPageStart, whose settings it reports to the driver;
            // without one the answer is PIX_ERR_SOFTWARE.
            return sim_guard([&] { return outer_->scan_session_.ForwardTags(outer_->driver_); });
        }
        LONG STDMETHODCALLTYPE ScanPageStart(DWORD flags) override
        {
            LONG injected = 0;
            if (sim_call(&injected, "scan.ScanPageStart 0x%lx", static_cast<unsigned long>(flags)))
                return injected;
            // The feeder is passed for flatbed batches too: its window is the fallback when the
            // driver gives none.
            return sim_guard([&] { return outer_->scan_session_.PageStart(outer_->driver_, outer_->feeder_); });
        }
        LONG STDMETHODCALLTYPE ScanReadData(IScanDataSink *sink, DWORD flags) override
        {
            LONG injected = 0;
            if (sim_call(&injected, "scan.ScanReadData 0x%lx", static_cast<unsigned long>(flags)))
                return injected;
            // One call delivers one chunk of whole rows, so the caller repeats it until
            // PIX_ERR_END_OF_ZONE. With 100-byte rows, a chunk of 1000 bytes and 25 rows, the
            // calls deliver 10, 10 and 5 rows, and the fourth reports the end.
            return sim_guard([&] { return outer_->scan_session_.ReadData(sink); });
        }
        LONG STDMETHODCALLTYPE ScanPageFinish(DWORD flags) override
        {
            LONG injected = 0;
            if (sim_call(&injected, "scan.ScanPageFinish 0x%lx", static_cast<unsigned long>(flags)))
                return injected;
            // Records the delivered image for the tests and tells the driver its side. With no
            // page open it does nothing and answers 0.
            return sim_guard([&] { return outer_->scan_session_.PageFinish(outer_->driver_); });
        }
        LONG STDMETHODCALLTYPE ScanBatchFinish(DWORD flags) override
        {
            LONG injected = 0;
            if (sim_call(&injected, "scan.ScanBatchFinish 0x%lx", static_cast<unsigned long>(flags)))
                return injected;
            return sim_guard([&] {
                // The session closes the page and unlocks the device first; the feeder then leaves
                // its scan state whatever the status.
                const LONG status = outer_->scan_session_.BatchFinish(outer_->driver_);
                outer_->feeder_->EndScan();
                return status;
            });
        }

    private:
        // Not counted: a reference to the object that contains this one would keep it alive for
        // ever.
        ScannerCtrl *outer_;
    };

    // Common body of get_feeder and get_flatbed. The member pointer picks the presence flag, which
    // is read anew on each call, so a test can take a unit away between calls. An absent unit
    // leaves *out null.
    LONG hand_out(const char *call, IUnitDriver *unit, bool SimConfig::*present, LONG absent, IUnitDriver **out)
    {
        LONG injected = 0;
        if (sim_call(&injected, "%s", call))
            return injected;
        if (!out)
            return PIX_ERR_BAD_PARAMETER;
        *out = nullptr;
        {
            SDKLockGuardC g(sim_config().lock);
            if (!(sim_config().*present))
                return absent;
        }
        // This reference is the caller's to release; the object keeps its own until it is
        // destroyed.
        unit->AddRef();
        *out = unit;
        return 0;
    }

    ScanCtrl scan_;
    SimFeederUnit *feeder_;
    SimFlatbedUnit *flatbed_;
    // A counted reference, null before Init and after Terminate. A batch started without it locks
    // no device and sends no tags.
    IDadSDKDriverC *driver_ = nullptr;
    std::atomic<LONG> selected_{DOV_UNIT_AUTOMATIC}; // set on the driver's message thread, read by the scan
    HMODULE lx1_ = nullptr;
    // Carries the batch, sheet and page state from one ScanCtrl call to the next.
    SimScan scan_session_;
};

} // namespace

IScannerCtrl *sim_new_scanner_ctrl() { return new ScannerCtrl; }

extern "C" LONG WINAPI DovTestInitDriver(IDadSDKDriverC **driver)
{
    if (!driver)
        return PIX_ERR_BAD_PARAMETER;
    // Held until the reference is taken, so the record cannot change between reading the pointer
    // and counting it. The caller releases the driver.
    SDKLockGuardC g(init_driver().lock);
    *driver = init_driver().driver;
    if (!*driver)
        return PIX_ERR_SOFTWARE;
    (*driver)->AddRef();
    return 0;
}
