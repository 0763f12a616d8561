// The user-preference store of the combined driver: what a save writes for
// both devices, what a pick restores and in which order, and the store's
// answers for missing keys, foreign values and bad names. The registry is
// the prefix's own; each test stores and deletes names of its own.
#include "combined_fixture.h"

#include "preference_keys.h"
#include "unit_messages.h"

namespace {

constexpr WORD kImprinterText = 5610; // the feeder's free text, saved
const char *const kNames[] = {"Mine Office", "Mine Home"};

using RegValue = PreferenceValue;

// The feeder's driver as a peer whose save stops part-way: it writes its
// first `limit` entries through the caller's writer, then its writer's
// answer is a failed write (-4512) and its save answers that, as a driver
// whose profile writer fails mid-way does. Every other message goes to the
// feeder. One at a time in the process.
class FeederSaveStopsC : public IUnitDriver {
public:
    explicit FeederSaveStopsC(IUnitDriver *feeder) : m_feeder(feeder) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LONG STDMETHODCALLTYPE DrvSend(WORD message, LONG lParam1, LONG lParam2) override
    {
        if (message != PIX_TAG_SAVE_FILEEX)
            return m_feeder->DrvSend(message, lParam1, lParam2);
        s_writer = reinterpret_cast<PIXPROFILEWRITER>(INT_PTR(lParam1));
        s_written = 0;
        s_limit = limit;
        LONG status = m_feeder->DrvSend(message, LONG(reinterpret_cast<INT_PTR>(&stopping_writer)), lParam2);
        written = s_written;
        return status;
    }
    LONG STDMETHODCALLTYPE GetRevision(DOV_REVISION *record) override { return m_feeder->GetRevision(record); }

    LONG limit = 0x7FFFFFFF;
    LONG written = 0;

private:
    static LONG WINAPI stopping_writer(LPCSTR section, LPCSTR key, LPCSTR value, LPVOID user)
    {
        if (s_written >= s_limit)
            return PIX_ERR_PROFILE_WRITE;
        ++s_written;
        return s_writer(section, key, value, user);
    }
    static inline PIXPROFILEWRITER s_writer = nullptr;
    static inline LONG s_written = 0, s_limit = 0;
    IUnitDriver *m_feeder;
};

class PreferenceStore : public CombinedTest {
protected:
    void SetUp() override
    {
        CombinedTest::SetUp();
        started();
        char path[MAX_PATH + 64] = {0};
        driver_tags::UserPreferenceC::ListKeyPath(driver(), path, sizeof path);
        listKey = path;
        remove_all();
    }
    void TearDown() override
    {
        remove_all();
        CombinedTest::TearDown();
    }
    void remove_all() { preference_remove(listKey, {kNames[0], kNames[1]}); }
    std::vector<RegValue> values(const std::string &name, const char *device) const
    {
        return preference_values(listKey, name, device);
    }
    // The values of a device subkey as "name=data".
    std::vector<std::string> texts(const std::string &name, const char *device) const
    {
        std::vector<std::string> out;
        for (const RegValue &v : values(name, device))
            out.push_back(v.name + "=" + v.data);
        return out;
    }
    const RegValue *find(const std::vector<RegValue> &all, const std::string &name) const
    {
        for (const RegValue &v : all)
            if (v.name == name)
                return &v;
        return nullptr;
    }
    // A temporary list would leave the answer dangling.
    const RegValue *find(std::vector<RegValue> &&, const std::string &) const = delete;
    void put(const std::string &name, const char *device, const char *value, DWORD type, const void *data,
             DWORD size) const
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (listKey + "\\" + name + "\\" + device).c_str(), 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, value, 0, type, static_cast<const BYTE *>(data), size);
        RegCloseKey(key);
    }
    std::string resolution() { return driver().m_XResolution.GetValueText(0, 0); }
    void pick_resolution(LONG dpi) { driver().m_XResolution.SetRationalCheck(0, SDKRationalC(dpi, 1)); }
    std::string imprinter()
    {
        char text[512] = {0};
        EXPECT_EQ(DadUnit::TagGetAscii(driver().m_feeder.Get(), kImprinterText, sizeof text - 1, text), 0);
        return text;
    }
    void set_imprinter(const std::string &text)
    {
        ASSERT_EQ(DadUnit::TagSetAscii(driver().m_feeder.Get(), kImprinterText, text.c_str()), 0);
    }
    // Both halves of kNames[0] as saved at 200 dpi with the imprinter text
    // `saved`; then the settings in force become 300 dpi and `inForce`.
    struct Halves {
        std::vector<std::string> feeder, flatbed;
    };
    Halves save_then_change(const char *saved, const char *inForce)
    {
        pick_resolution(200);
        set_imprinter(saved);
        EXPECT_EQ(driver().m_UserPreference.AddPreference(kNames[0]), 0);
        Halves stored{texts(kNames[0], "feeder"), texts(kNames[0], "flatbed")};
        pick_resolution(300);
        set_imprinter(inForce);
        return stored;
    }
    std::string listKey;
};

// A save writes REG_SZ values of both devices and selects the name; a pick
// restores both, a long feeder text whole, the flatbed side first.
TEST_F(PreferenceStore, SaveWritesBothDevicesAndAPickRestoresThem)
{
    SDK_DRIVERC &d = driver();
    const std::string longText(100, 'x');
    pick_resolution(200);
    set_imprinter(longText);
    const std::string saved = resolution();
    ASSERT_EQ(d.m_UserPreference.AddPreference(kNames[0]), 0);
    EXPECT_STREQ(d.m_UserPreference.GetAscii(), kNames[0]);
    EXPECT_TRUE(d.m_UserPreference.Holds(kNames[0]));
    for (const char *device : {"flatbed", "feeder"}) {
        SCOPED_TRACE(device);
        auto all = values(kNames[0], device);
        EXPECT_FALSE(all.empty());
        for (const RegValue &v : all)
            EXPECT_EQ(v.type, DWORD(REG_SZ)) << v.name;
    }
    const auto flatbed = values(kNames[0], "flatbed");
    ASSERT_NE(find(flatbed, "DocumentPlace"), nullptr);
    const auto feeder = values(kNames[0], "feeder");
    const RegValue *text = find(feeder, "ImprinterText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->data, longText);

    pick_resolution(300);
    set_imprinter("short");
    ASSERT_NE(resolution(), saved);
    hooks.reset();
    clear_log();
    d.m_UserPreference.SetAscii(kNames[0]);
    EXPECT_EQ(resolution(), saved);
    EXPECT_EQ(imprinter(), longText) << "read back whole";
    EXPECT_STREQ(d.m_UserPreference.GetAscii(), kNames[0]);

    // The feeder's restore comes after the flatbed's, and the update rules
    // after both.
    std::vector<std::string> calls = journal({"feeder.DrvSend 0x349", "feeder.DrvSend 0x310", "feeder.DrvSend 0x311"});
    ASSERT_FALSE(calls.empty());
    size_t at = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind("feeder.DrvSend 0x349", 0) == 0)
            at = i;
    ASSERT_LT(at, calls.size());
    EXPECT_GT(at, 0u) << "the flatbed side's place first reaches the feeder";
    auto entries = log();
    int start = log_index("SDK_DRIVERC::RestorePreference(Mine Office) start");
    int end = log_index("SDK_DRIVERC::RestorePreference() end", start);
    ASSERT_GE(start, 0);
    ASSERT_GT(end, start);
    EXPECT_EQ(entries[size_t(end) - 1], "SDK_DRIVERC::update() end") << "the update rules last";
}

// Values that a new save does not write stay; a name that differs only in
// letter case goes into the stored key.
TEST_F(PreferenceStore, ANewSaveKeepsValuesItDoesNotWrite)
{
    SDK_DRIVERC &d = driver();
    const char extra[] = "kept";
    put(kNames[0], "flatbed", "KeptExtra", REG_SZ, extra, sizeof extra);
    ASSERT_EQ(d.m_UserPreference.AddPreference(kNames[0]), 0);
    const auto flatbedValues = values(kNames[0], "flatbed");
    const RegValue *kept = find(flatbedValues, "KeptExtra");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->data, "kept");
    EXPECT_EQ(d.m_UserPreference.AddPreference("mine OFFICE"), 0);
    EXPECT_STREQ(d.m_UserPreference.GetAscii(), " ") << "the typed spelling is not listed";
    EXPECT_EQ(d.m_UserPreference.NameCount(), 2);
}

// Without its feeder key a preference restores nothing, the flatbed side
// put back, and answers 2; a value of another type is missing; bad names
// open no key.
TEST_F(PreferenceStore, MissingKeysForeignValuesAndBadNames)
{
    SDK_DRIVERC &d = driver();
    pick_resolution(200);
    ASSERT_EQ(d.m_UserPreference.AddPreference(kNames[0]), 0);
    const std::string saved = resolution();
    RegistryAccess key;
    ASSERT_EQ(key.open(HKEY_CURRENT_USER, KEY_WRITE, (listKey + "\\" + kNames[0]).c_str(), false), 0);
    ASSERT_EQ(key.delete_tree("feeder"), 0);
    pick_resolution(300);
    const std::string picked = resolution();
    ASSERT_NE(picked, saved);
    bool byDevice = true;
    EXPECT_EQ(d.RestorePreference(kNames[0], &byDevice), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(byDevice) << "the store's code";
    EXPECT_EQ(resolution(), picked) << "the flatbed side put back";

    // XResolution stored as a number is not read.
    for (const RegValue &v : values(kNames[0], "flatbed"))
        if (v.name.rfind("XResolution", 0) == 0) {
            DWORD number = 300;
            put(kNames[0], "flatbed", v.name.c_str(), REG_DWORD, &number, sizeof number);
        }
    pick_resolution(400);
    const std::string now = resolution();
    EXPECT_EQ(d.RestorePreference(kNames[0]), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(resolution(), now);

    // An empty name would name the list key itself.
    for (const char *bad : {"", "Mine\\Office", "..\\Mine Office"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(d.DeletePreference(bad), ERROR_INVALID_NAME);
        EXPECT_EQ(d.SavePreference(bad), ERROR_INVALID_NAME);
    }
    EXPECT_FALSE(values(kNames[0], "flatbed").empty()) << "nothing deleted";
    // A name already gone counts as deleted, and the blank is selected.
    ASSERT_EQ(d.m_UserPreference.AddPreference(kNames[1]), 0);
    ASSERT_EQ(d.DeletePreference(kNames[1]), 0);
    EXPECT_EQ(d.m_UserPreference.RemovePreference(kNames[1]), 0);
    EXPECT_STREQ(d.m_UserPreference.GetAscii(), " ");
}

// A save whose feeder half stops after part of its entries were written
// answers the failure and puts the stored preference back as it was, both
// halves; the feeder's stand-in is the peer behind the one that stops.
TEST_F(PreferenceStore, ASaveThatStopsPartWayPutsTheStoredOneBack)
{
    SDK_DRIVERC &d = driver();
    const Halves before = save_then_change("first", "second");
    const auto &feederBefore = before.feeder, &flatbedBefore = before.flatbed;
    FeederSaveStopsC stops(d.m_feeder.Get());
    IUnitDriver *feeder = d.m_feeder.Detach();
    d.m_feeder = SDKComPtrC<IUnitDriver>(&stops);
    // A whole save under another name counts the feeder's entries; the
    // save over the stored one stops before the last.
    const LONG whole = d.SavePreference(kNames[1]);
    const LONG all = stops.written;
    stops.limit = all - 1;
    const LONG answer = d.SavePreference(kNames[0]);
    d.m_feeder.Detach();
    d.m_feeder = SDKComPtrC<IUnitDriver>(feeder);
    ASSERT_EQ(whole, 0);
    ASSERT_GT(all, 5);
    EXPECT_NE(texts(kNames[1], "feeder"), feederBefore) << "the settings differ from the stored ones";
    EXPECT_EQ(stops.written, all - 1) << "stopped after part of its entries";
    EXPECT_EQ(answer, PIX_ERR_PROFILE_WRITE);
    EXPECT_EQ(texts(kNames[0], "feeder"), feederBefore);
    EXPECT_EQ(texts(kNames[0], "flatbed"), flatbedBefore);
}

// Any answer but 0 of the feeder's save or restore is a failure, whatever
// its form (a positive answer, an HRESULT, an ISIS status): a save answers
// it and leaves the stored preference as it was, both halves; a restore
// answers it, says that a device answered it, and leaves the settings of
// both devices as they were.
TEST_F(PreferenceStore, AnyAnswerButZeroOfTheFeederFails)
{
    SDK_DRIVERC &d = driver();
    const Halves before = save_then_change("stored", "in force");
    const auto &feederBefore = before.feeder, &flatbedBefore = before.flatbed;
    ASSERT_FALSE(feederBefore.empty());
    const std::string inForce = resolution();
    const struct {
        const char *name;
        const char *call; // the feeder's call that answers instead of doing its work
        LONG answer;
        bool save;
    } rows[] = {
        {"save answers 1", "feeder.DrvSend 0x348", 1, true},
        {"save answers E_FAIL", "feeder.DrvSend 0x348", LONG(E_FAIL), true},
        {"save answers -4433", "feeder.DrvSend 0x348", PIX_ERR_SOFTWARE, true},
        {"restore answers 1", "feeder.DrvSend 0x349", 1, false},
        {"restore answers E_FAIL", "feeder.DrvSend 0x349", LONG(E_FAIL), false},
        {"restore answers -4433", "feeder.DrvSend 0x349", PIX_ERR_SOFTWARE, false},
        {"keeping the values answers 1", "feeder.DrvSend 0x343", 1, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        hooks.fail(row.call, 0, row.answer);
        bool byDevice = false;
        const LONG answer = row.save ? d.SavePreference(kNames[0]) : d.RestorePreference(kNames[0], &byDevice);
        hooks.clearFailures();
        EXPECT_EQ(answer, row.answer);
        if (!row.save) {
            EXPECT_TRUE(byDevice) << "a device's answer";
        }
        EXPECT_EQ(texts(kNames[0], "feeder"), feederBefore);
        EXPECT_EQ(texts(kNames[0], "flatbed"), flatbedBefore);
        EXPECT_EQ(resolution(), inForce);
        EXPECT_EQ(imprinter(), "in force");
    }
}

} // namespace
