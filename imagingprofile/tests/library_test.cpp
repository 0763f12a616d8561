// The library's exports, the keyed object store, the log, and Init against
// driver objects that lack what it needs.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <regex>

#include "log_format.h"
#include "profile_fixture.h"

namespace {

// ---- test objects ----

// An object that counts its references and notes its final release.
class Counted : public IUnknown {
public:
    // The count starts at 1 for the test that declares the object, so a store that holds it brings
    // refs to 2. `released` is borrowed and must outlive the object; with null, the final release
    // is not noted.
    Counted(int id, std::vector<int> *released) : m_id(id), m_released(released) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    // Reaching 0 only appends the id to the shared vector and deletes nothing, because the tests
    // declare these objects as local variables. The order of ids in the vector is therefore the
    // order of the final releases.
    ULONG STDMETHODCALLTYPE Release() override
    {
        if (--refs == 0 && m_released)
            m_released->push_back(m_id);
        return ULONG(refs);
    }
    LONG refs = 1;

private:
    int m_id;
    std::vector<int> *m_released;
};

// A driver object whose interfaces can be withheld: IDadCommonInformation
// and IDadSDKDriverC2 answer the HRESULTs set here.
class StubDriver : public IDadSDKDriverC, public IDadCommonInformation {
public:
    HRESULT commonAnswer = S_OK;
    HRESULT driver2Answer = S_OK;

    // `*out` is cleared first, so an interface that is withheld or unknown leaves null beside its
    // failing HRESULT. A successful answer adds no reference, which matches the constant AddRef
    // and Release below.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        *out = nullptr;
        HRESULT hr = E_NOINTERFACE;
        if (IsEqualGUID(iid, IID_IDadCommonInformation)) {
            hr = commonAnswer;
            if (SUCCEEDED(hr))
                *out = static_cast<IDadCommonInformation *>(this);
        } else if (IsEqualGUID(iid, IID_IDadSDKDriverC2)) {
            hr = driver2Answer;
            if (SUCCEEDED(hr))
                *out = static_cast<IDadSDKDriverC *>(this);
        }
        return hr;
    }
    // The stub lives on the test's stack, so no count is kept and no Release can end its life.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LONG STDMETHODCALLTYPE PutTags(WORD, WORD, LONG) override { return 0; }
    // The three send calls find no tag at all, so a caller gets nothing from this driver but its
    // interfaces and its fixed answers.
    LONG STDMETHODCALLTYPE DrvSend(WORD, LONG, LONG) override { return PIX_ERR_TAG_NOT_FOUND; }
    LONG STDMETHODCALLTYPE FeederDrvSend(WORD, LONG, LONG) override { return PIX_ERR_TAG_NOT_FOUND; }
    LONG STDMETHODCALLTYPE FlatbedDrvSend(WORD, LONG, LONG) override { return PIX_ERR_TAG_NOT_FOUND; }
    BYTE STDMETHODCALLTYPE IsScanCancel() override { return 0; }
    BYTE STDMETHODCALLTYPE IsScanStop() override { return 0; }
    BYTE STDMETHODCALLTYPE IsScanning() override { return 0; }
    LONG STDMETHODCALLTYPE LockDevice(DWORD, LONG *) override { return 0; }
    LONG STDMETHODCALLTYPE UnlockDevice() override { return 0; }
    void STDMETHODCALLTYPE Destroy() override {}
    BOOL STDMETHODCALLTYPE IsSimulated() override { return TRUE; }
    LONG STDMETHODCALLTYPE GetLogLevel() override { return 0; }
    // The level is echoed but not stored: GetLogLevel goes on answering 0 after any call.
    LONG STDMETHODCALLTYPE SetLogLevel(LONG level) override { return level; }
    LPCSTR STDMETHODCALLTYPE GetProfileName(LPSTR buffer, DWORD) override { return buffer; }
    LONG STDMETHODCALLTYPE GetProfileInt(LPCSTR, LONG value) override { return value; }
    DWORD STDMETHODCALLTYPE GetProfileString(LPCSTR, LPCSTR, LPSTR, DWORD) override { return 0; }
    BOOL STDMETHODCALLTYPE WriteProfileString(LPCSTR, LPCSTR) override { return FALSE; }
    LPSTR STDMETHODCALLTYPE Localize(LPSTR text, LONG) override { return text; }
    LPCVOID STDMETHODCALLTYPE GetInformation(LONG) override { return nullptr; }
    LONG STDMETHODCALLTYPE IsPageScanForced(DWORD) override { return 0; }
};

// Tests that need only the DLL call load() and create their objects through its exports. The one
// that needs a real driver uses the base fixture's start(), init() and stop() instead.
class Library : public ProfileTest {
protected:
    // Returns void because ASSERT_TRUE can only be used in such a function.
    void load()
    {
        // reset() destroys the old object only after the new one is built. A test that wants the
        // DLL to go through a fresh load must therefore empty `library` first, as the log level
        // test does at the end of each row.
        library.reset(new ProfileLibrary);
        ASSERT_TRUE(library->ok()) << "ImagingProfile.dll not installed in " << installed_folder();
    }
    // The caller owns the one reference of the new store and must release it. A failed creation is
    // reported here without stopping the test, so callers check for null before they use the
    // result.
    IDadInformationStore *new_store()
    {
        IDadInformationStore *store = nullptr;
        EXPECT_EQ(library->createStore(&store), S_OK);
        return store;
    }
};

// ---- exports ----

TEST_F(Library, ExportsBothCreatorsByNameAndOrdinal)
{
    load();
    HMODULE m = library->handle();
    // MAKEINTRESOURCEA passes the ordinal in the place of a name. Both sides are cast to void * so
    // that addresses of different function types can be compared.
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(m, MAKEINTRESOURCEA(IMAGING_PROFILE_ORDINAL_CREATE_PROFILE))),
              reinterpret_cast<void *>(library->createProfile));
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(m, MAKEINTRESOURCEA(IMAGING_PROFILE_ORDINAL_CREATE_STORE))),
              reinterpret_cast<void *>(library->createStore));
    // "@4" is the stdcall decoration for 4 bytes of arguments, here one 32-bit pointer. Neither
    // decorated spelling may resolve, with or without the leading underscore.
    EXPECT_EQ(GetProcAddress(m, "_CreateImagingProfile@4"), nullptr);
    EXPECT_EQ(GetProcAddress(m, "CreateImagingProfile@4"), nullptr);
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(3)), nullptr) << "two exports only";
}

TEST_F(Library, NullOutPointerIsRefusedAndCreatesNothing)
{
    // The log has to be on before load(), since the level is read at that moment. With the log off
    // there would be no entries to search, and the loop below would pass without proving anything.
    writeLog.set_dword(1);
    load();
    EXPECT_EQ(library->createProfile(nullptr), E_INVALIDARG);
    EXPECT_EQ(library->createStore(nullptr), E_INVALIDARG);
    for (const std::string &e : log_entries(library_log_path()))
        EXPECT_EQ(e.find("CImagingProfile::CImagingProfile"), std::string::npos) << e;
}

TEST_F(Library, ObjectsAnswerTheirOwnInterfacesOnly)
{
    load();
    IDadImagingProfile *p = nullptr;
    ASSERT_EQ(library->createProfile(&p), S_OK);
    IDadInformationStore *s = new_store();
    ASSERT_NE(s, nullptr);
    struct Row {
        IUnknown *object;
        const GUID *own;
    } rows[] = {{p, &IID_IDadImagingProfile}, {s, &IID_IDadInformationStore}};
    for (const Row &r : rows) {
        // Both interfaces must give the very pointer the creator returned. Each successful query
        // raises the count from 1 to 2, so the Release that follows answers 1 and leaves the
        // object as it was for the next turn.
        for (const GUID *iid : {&IID_IUnknown, r.own}) {
            void *out = nullptr;
            EXPECT_EQ(r.object->QueryInterface(*iid, &out), S_OK);
            EXPECT_EQ(out, static_cast<void *>(r.object));
            EXPECT_EQ(r.object->Release(), 1u) << "the query added one reference";
        }
        // Starts as a non-null dummy, so the null found afterwards must have been written by the
        // failing query.
        void *out = reinterpret_cast<void *>(0x1);
        EXPECT_EQ(r.object->QueryInterface(IID_IDadSDKDriverC, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        // IID_IUnknown is an interface the object does have, so the failure can only come from the
        // null out pointer.
        EXPECT_EQ(r.object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
        EXPECT_EQ(r.object->AddRef(), 2u);
        EXPECT_EQ(r.object->Release(), 1u);
    }
    // The unit is set when the object is constructed, so it is available without Init.
    EXPECT_EQ(p->get_mud_unit(), 1200);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(s->Release(), 0u);
}

// ---- the store ----

TEST_F(Library, StoreHoldsOneReferencePerObjectAndHandsOutNewOnes)
{
    load();
    IDadInformationStore *store = new_store();
    ASSERT_NE(store, nullptr);
    std::vector<int> released;
    Counted a(1, &released), b(2, &released);
    IUnknown *out = reinterpret_cast<IUnknown *>(0x1);

    EXPECT_EQ(store->get_object(7, &out), PIX_ERR_LIBRARY_NOT_FOUND) << "a new key";
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(store->put_object(7, &a), 0);
    EXPECT_EQ(a.refs, 2);
    for (LONG n = 1; n <= 2; ++n) {
        EXPECT_EQ(store->get_object(7, &out), 0);
        EXPECT_EQ(out, static_cast<IUnknown *>(&a));
        EXPECT_EQ(a.refs, 2 + n) << "one more each time";
    }
    // Both get_object calls returned the same pointer, so releasing `out` twice gives back both
    // references: a.refs goes from 4 to 2, the test's own and the store's.
    out->Release();
    out->Release();
    // Putting the same object again must leave the count at 2: the reference taken for the new
    // entry is balanced by the one given up for the old.
    EXPECT_EQ(store->put_object(7, &a), 0) << "the object the key already holds";
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(store->put_object(7, &b), 0) << "replacing releases the old one";
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 2);
    EXPECT_EQ(store->put_object(7, nullptr), 0);
    EXPECT_EQ(b.refs, 1);
    EXPECT_EQ(store->get_object(7, &out), PIX_ERR_LIBRARY_NOT_FOUND) << "emptied by a null put";
    EXPECT_EQ(out, nullptr);
    // Key 8 was never used, yet the answer is not "not found": the null out pointer decides before
    // the key does.
    EXPECT_EQ(store->get_object(8, nullptr), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(store->Release(), 0u);
    EXPECT_TRUE(released.empty()) << "the test's own references remain";
}

TEST_F(Library, DestroyedStoreReleasesEveryEntryInKeyOrder)
{
    load();
    IDadInformationStore *store = new_store();
    ASSERT_NE(store, nullptr);
    std::vector<int> released;
    Counted a(1, &released), b(2, &released), c(3, &released);
    EXPECT_EQ(store->put_object(30, &a), 0);
    EXPECT_EQ(store->put_object(-5, &b), 0);
    EXPECT_EQ(store->put_object(12, &c), 0);
    // A null put under an unused key is accepted and adds no release when the store is destroyed.
    EXPECT_EQ(store->put_object(40, nullptr), 0);
    // Once the test gives up its own references, the store holds the last one of each object. Only
    // then does the store's release bring a count to 0 and get noted.
    a.Release();
    b.Release();
    c.Release();
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(store->AddRef(), 2u);
    EXPECT_EQ(store->Release(), 1u);
    EXPECT_EQ(store->Release(), 0u);
    // The puts came in the order 30, -5, 12 with ids 1, 2, 3, so insertion order would give 1, 2,
    // 3. Keys compare as signed numbers; compared as unsigned, -5 would come last and give 3, 1,
    // 2.
    EXPECT_EQ(released, (std::vector<int>{2, 3, 1})) << "keys -5, 12, 30";
}

TEST_F(Library, ReservedStoreSlotsAnswerSoftwareError)
{
    load();
    IDadInformationStore *store = new_store();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->reserved5(1, 2), PIX_ERR_SOFTWARE);
    EXPECT_EQ(store->reserved6(1, 2), PIX_ERR_SOFTWARE);
    EXPECT_EQ(store->reserved7(1, 2), PIX_ERR_SOFTWARE);
    EXPECT_EQ(store->reserved8(1, 2), PIX_ERR_SOFTWARE);
    store->Release();
}

// ---- Init without what it needs ----

TEST_F(Library, InitAnswersTheStatusOfAMissingInterface)
{
    load();
    // Each row withholds exactly one interface, so the status can be traced to it. The 0x8007xxxx
    // values carry a Win32 error in the low 16 bits: 0x80070070 holds 0x70, which is 112, disk
    // full. Codes 2 and 126 share one status.
    struct Row {
        const char *name;
        HRESULT common, driver2;
        LONG status;
    } rows[] = {
        {"no common information", E_NOINTERFACE, S_OK, PIX_ERR_SOFTWARE},
        {"driver2: file not found", S_OK, HRESULT(0x80070002), PIX_ERR_LIBRARY_NOT_FOUND},
        {"driver2: disk full", S_OK, HRESULT(0x80070070), -4509},
        {"driver2: module not found", S_OK, HRESULT(0x8007007E), PIX_ERR_LIBRARY_NOT_FOUND},
        {"driver2: out of memory", S_OK, E_OUTOFMEMORY, PIX_ERR_OUT_OF_MEMORY},
        {"driver2: no interface", S_OK, E_NOINTERFACE, -4523},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        IDadImagingProfile *p = nullptr;
        ASSERT_EQ(library->createProfile(&p), S_OK);
        // The profile keeps the driver's pointer without a reference, so the stub has to outlive
        // its use. The profile is released before the end of the loop body, where the stub goes
        // out of scope.
        StubDriver stub;
        stub.commonAnswer = r.common;
        stub.driver2Answer = r.driver2;
        EXPECT_EQ(p->Init(&stub), r.status);
        // Uninit must succeed after a failed Init too.
        EXPECT_EQ(p->Uninit(), 0);
        EXPECT_EQ(p->Release(), 0u);
    }
    IDadImagingProfile *p = nullptr;
    ASSERT_EQ(library->createProfile(&p), S_OK);
    EXPECT_EQ(p->Init(nullptr), PIX_ERR_SOFTWARE);
    p->Release();
}

// Before Init no record exists: the getters, the queries and select_window
// answer nothing, and a `which` other than 0 or 1 names no record; only the
// object's own fields answer: one window, the first, block scanning allowed.
TEST_F(Library, NothingIsAnsweredBeforeInit)
{
    load();
    IDadImagingProfile *p = nullptr;
    ASSERT_EQ(library->createProfile(&p), S_OK);
    for (LONG which : {0, 1, 2, -1}) {
        SCOPED_TRACE(which);
        EXPECT_EQ(p->get_xres(which), 0);
        EXPECT_EQ(p->get_left(which, TRUE), 0);
        EXPECT_EQ(p->get_width(which, FALSE), 0);
        EXPECT_EQ(p->get_bpp(which), 0);
    }
    // With no records there is nothing to select, and the current window number must not move
    // either: the loop below still expects IPV_CURRENT_WINDOW to be 1.
    EXPECT_EQ(p->select_window(2), 0);
    EXPECT_EQ(p->select_window(0), 0);
    for (LONG type = 0; type <= IPV_LAST; ++type) {
        // These three answer 1 from the initial field values: the window count and the current
        // window start at 1, and block scan is 1 as long as page scan is undecided, that is false.
        // The loop also passes through numbers without a row, which answer 0.
        const bool own = type == IPV_WINDOW_COUNT || type == IPV_CURRENT_WINDOW || type == IPV_BLOCK_SCAN;
        EXPECT_EQ(p->get_value(1, type), own ? 1 : 0) << "type " << type;
    }
    EXPECT_EQ(p->get_value(0, IPV_WINDOW_COUNT), 0) << "the scanner target answers 0";
    for (LONG type = 0; type <= 6; ++type)
        EXPECT_EQ(p->get_string(1, type), nullptr) << "type " << type;
    EXPECT_EQ(p->Release(), 0u);
}

// ---- log ----

TEST_F(Library, LogEntriesEachStartOnANewLineWithTheHeader)
{
    writeLog.set_dword(1);
    load();
    IDadInformationStore *store = new_store();
    ASSERT_NE(store, nullptr);
    store->Release();
    // Unloading the DLL writes the detach entries, so the file is read only after this.
    library.reset();
    std::string content = read_file(library_log_path());
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(content.substr(0, 2), "\r\n") << "the file starts with an empty line";
    // Month, day and hour may be padded with a space, while minutes and seconds have two digits
    // and milliseconds three. The thread id is hexadecimal, eight places wide, padded with spaces
    // or zeros.
    static const std::regex header(
        R"(\r\n\d{4}/[ \d]\d/[ \d]\d [ \d]\d:\d\d:\d\d\.\d\d\d   Thread ID\([ 0-9A-F]{8}\) : )");
    auto entries = log_entries(library_log_path());
    size_t headers = size_t(std::distance(std::sregex_iterator(content.begin(), content.end(), header),
                                          std::sregex_iterator()));
    EXPECT_EQ(headers, entries.size()) << "every entry has its header";
    const std::string rule = "/////////////////////////////////////////////////";
    // The whole list is compared, so an additional entry fails the test as much as a missing one.
    // The rule lines are entries of their own, with a header each.
    std::vector<std::string> expected = {rule, "ImagingProfile Dll start", "DLL_PROCESS_ATTACH", rule,
                                         "CreateInformationStore start", "CreateInformationStore end",
                                         rule, "DLL_PROCESS_DETACH", rule};
    EXPECT_EQ(entries, expected) << "actual:\n" << joined(entries) << "expected:\n" << joined(expected);
}

// No driver is initialized here, so in the "absent" row nothing else can turn the log on. The text
// row stores "1" as REG_SZ and still counts as off: only a DWORD other than 0 switches the log on.
TEST_F(Library, LogLevelIsReadOnceWhenTheLibraryLoads)
{
    struct Row {
        const char *name;
        DWORD type; // 0: no value
        DWORD value;
        bool on;
    } rows[] = {
        {"absent", 0, 0, false},
        {"zero", REG_DWORD, 0, false},
        {"one", REG_DWORD, 1, true},
        {"any other", REG_DWORD, 7, true},
        {"a text", REG_SZ, 0, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A log left by an earlier row would make the file_exists check true for a row whose log
        // is off.
        DeleteFileA(library_log_path().c_str());
        if (r.type == REG_DWORD)
            writeLog.set_dword(r.value);
        else if (r.type == REG_SZ)
            writeLog.set("1");
        else
            writeLog.remove();
        load();
        writeLog.remove(); // read at load only: the loaded library keeps its level
        IDadInformationStore *store = new_store();
        ASSERT_NE(store, nullptr);
        store->Release();
        // Unloads the DLL so that the next row's load() reads the registry value anew.
        library.reset();
        auto entries = log_entries(library_log_path());
        bool created = std::find(entries.begin(), entries.end(), "CreateInformationStore end") != entries.end();
        EXPECT_EQ(created, r.on);
        // With the log off the file is not even created, rather than left empty.
        EXPECT_EQ(file_exists(library_log_path()), r.on);
    }
}

// With "imgprofile_writelog" absent the log follows the driver: off while
// the driver's level is 0, on from the first Init of a driver whose level is
// not 0, and then on until the library is unloaded.
TEST_F(Library, LogFollowsTheDriversLevelFromTheFirstInit)
{
    ini("WriteLog", "0");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(profile->get_value(1, IPV_LOG_LEVEL), 0);
    // The result does not matter: the query runs so that the log has an occasion to write while
    // the driver's level is 0.
    profile->get_value(1, IPV_EDGE);
    EXPECT_EQ(profile->Uninit(), 0);
    stop();
    EXPECT_FALSE(file_exists(library_log_path())) << "no log written";

    ini("WriteLog", "1");
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FALSE(file_exists(library_log_path())) << "off until Init";
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(profile->get_value(1, IPV_LOG_LEVEL), 1);
    IDadCommonInformation *ci = nullptr;
    ASSERT_EQ(driver->QueryInterface(IID_IDadCommonInformation, reinterpret_cast<void **>(&ci)), S_OK);
    // Lowers the driver's level after Init has taken it. The Uninit entries at the end of the
    // expected list then prove that the log stays on.
    ci->SetLogLevel(0);
    ci->Release();
    EXPECT_EQ(profile->Uninit(), 0);
    // The library is still loaded at this point, so the entries must reach the file without
    // waiting for an unload.
    auto entries = log_entries(library_log_path());
    char address[32];
    snprintf(address, sizeof address, "0x%x", unsigned(reinterpret_cast<uintptr_t>(driver)));
    // The value 0x10000 has level 1 in its high 16 bits and 0, off, in its low 16 bits.
    const std::vector<std::string> expected = {
        std::string("CImagingProfile::Init(") + address + ") start",
        "window_count is 1",
        "CRotateArea::CRotateArea() start",
        "get information from driver start",
        "*************window[1]**************",
        "xres is 300/1",
        "CImagingProfile::get_erase_back_page() start",
        "CImagingProfile::get_erase_back_page() end 0x10000",
        "*************************************",
        "CImagingProfile::Init() end",
        "CImagingProfile::Uninit() start",
        "CImagingProfile::Uninit() end",
    };
    // Matches the expected lines as an ordered subsequence: `at` moves on only when an entry
    // equals the next expected line, and other entries may stand between them. All 12 found leaves
    // `at` at 12; the std::min in the message keeps its index within the vector in that case.
    size_t at = 0;
    for (const std::string &e : entries)
        if (at < expected.size() && e == expected[at])
            ++at;
    EXPECT_EQ(at, expected.size()) << "missing from the log in this order: " << expected[std::min(at, expected.size() - 1)]
                                   << "\nlog:\n" << joined(entries);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "CImagingProfile::Init() start"), 0)
        << "written before the level was taken";
}

// The formatting step grows its buffer by 1024 bytes until the text fits,
// with either answer of a vsnprintf that truncates.
int format_with(IpPrintfProc print, std::string *out, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::unique_ptr<char[]> text = ip_log_format(print, format, args);
    va_end(args);
    *out = text ? text.get() : "";
    return text ? 0 : -1;
}

// When the text does not fit, vsnprintf returns the length it would have needed, whereas
// _vsnprintf below returns a negative number. The growing step must take both as "too small".
int c99_vsnprintf(char *b, size_t n, const char *f, va_list a) { return vsnprintf(b, n, f, a); }
int msvcrt_vsnprintf(char *b, size_t n, const char *f, va_list a) { return _vsnprintf(b, n, f, a); }

TEST(LogFormat, GrowsUntilTheTextFitsWithEitherAnswer)
{
    // The format adds 5 characters, so the texts are 15, 1028, 1029 and 5005 long, plus the
    // terminator. In steps of 1024 bytes they need 1024, 2048, 2048 and 5120.
    for (size_t length : {size_t(10), size_t(1023), size_t(1024), size_t(5000)}) {
        std::string long_text(length, 'x');
        for (IpPrintfProc print : {c99_vsnprintf, msvcrt_vsnprintf}) {
            SCOPED_TRACE(length);
            std::string out;
            // The number after the long string shows whether a repeated attempt reads the
            // arguments from the start again; otherwise 42 would not come out behind the text.
            ASSERT_EQ(format_with(print, &out, "<%s|%d>", long_text.c_str(), 42), 0);
            EXPECT_EQ(out, "<" + long_text + "|42>");
        }
    }
}

} // namespace
