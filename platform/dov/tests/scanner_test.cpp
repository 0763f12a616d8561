// The scanner-control object, the flatbed unit, the routing exports, the
// default-table export and the stored page list.
#include "companion_hooks.h"
#include "fake_driver.h"

namespace {

// Checks the simulated DOV library through its COM-style objects and through exports fetched by
// name with hooks.proc. Tests that need the objects call open(), which fills scanner, feeder,
// flatbed and scan; the others create their own control or work on exports alone. The hooks shape
// the simulator's answers, such as units, failures, routes and the button, and read back its
// journal and count of live objects. The fixture resets the simulator around each test, so routes
// and claims may be left set, but object references must be gone by the time TearDown counts them.
class Scanner : public SimFixture {};

TEST_F(Scanner, InterfacesShareOneCountAndEverythingIsReleased)
{
    open();
    // scanner and scan are two interfaces of one object, so the four pointers open() fills make
    // three live objects.
    EXPECT_EQ(hooks.liveObjects(), 3) << "the scanner control and its two units";
    IUnknown *unknown = nullptr;
    ASSERT_EQ(scan->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
    EXPECT_EQ(static_cast<void *>(unknown), static_cast<void *>(scanner));
    unknown->Release();
    IDadScanCtrl *again = nullptr;
    ASSERT_EQ(scanner->QueryInterface(IID_IDadScanCtrl, reinterpret_cast<void **>(&again)), S_OK);
    EXPECT_EQ(again, scan);
    again->Release();
    // The pointer starts as 1 so that the null check below proves a refused QueryInterface wrote
    // to it.
    void *none = reinterpret_cast<void *>(1);
    EXPECT_EQ(scanner->QueryInterface(IID_IDadSDKDriverC, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(scanner->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // The scanner control goes away with its last reference, the units with theirs.
    scanner->Release();
    scan->Release();
    // Cleared because release_all() in TearDown releases every member that is not null, which
    // would be a second release here.
    scanner = nullptr;
    scan = nullptr;
    EXPECT_EQ(hooks.liveObjects(), 2) << "the units stay while the driver holds them";
    feeder->Release();
    flatbed->Release();
    feeder = flatbed = nullptr;
    EXPECT_EQ(hooks.liveObjects(), 0);
}

TEST_F(Scanner, LifecycleCallsAreJournalledInOrder)
{
    FakeDriver driver;
    open();
    // Drops whatever was journalled up to here, so the expected list can start with the first
    // Init.
    hooks.clearJournal();
    EXPECT_EQ(scanner->Init(nullptr), PIX_ERR_BAD_PARAMETER);
    ASSERT_EQ(scanner->Init(&driver), 0);
    ASSERT_EQ(scanner->StartDriver(), 0);
    ASSERT_EQ(scanner->EndDriver(), 0);
    ASSERT_EQ(scanner->Terminate(), 0);
    // scanner.Init appears twice because the call refused for its null driver is journalled as
    // well.
    std::vector<std::string> expected = {"scanner.Init", "scanner.Init", "scanner.StartDriver",
                                         "scanner.EndDriver", "scanner.Terminate"};
    EXPECT_EQ(journal(), expected);
}

TEST_F(Scanner, StartLoadsTheLocalisationLibraryUntilTheEnd)
{
    std::string lx1 = CompanionInstalledPath("LX1.dll");
    open();
    EXPECT_EQ(GetModuleHandleA(lx1.c_str()), nullptr);
    ASSERT_EQ(scanner->StartDriver(), 0);
    HMODULE m = GetModuleHandleA("LX1.dll");
    ASSERT_NE(m, nullptr) << "found by module name, as the driver looks for it";
    // The function pointer is good only while the library is loaded, so it has to be called before
    // EndDriver.
    auto locale = reinterpret_cast<PIXLOCALIZEGETLOCALEPROC>(GetProcAddress(m, "PixLocalizeGetLocale"));
    ASSERT_NE(locale, nullptr);
    EXPECT_EQ(locale(), 1033);
    ASSERT_EQ(scanner->EndDriver(), 0);
    EXPECT_EQ(GetModuleHandleA("LX1.dll"), nullptr);
}

TEST_F(Scanner, MissingUnitsAreNotHandedOut)
{
    hooks.setUnits(FALSE, FALSE);
    // Creates the control directly, since open() asserts that both units can be fetched and would
    // fail here.
    ASSERT_EQ(create(&scanner), S_OK);
    IUnitDriver *unit = reinterpret_cast<IUnitDriver *>(1);
    EXPECT_EQ(scanner->get_feeder(&unit), -4804);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(scanner->get_flatbed(&unit), PIX_ERR_NOT_CONFIGURED);
    // The null check wins over the missing unit: the answer is a bad parameter, not the
    // not-configured code.
    EXPECT_EQ(scanner->get_feeder(nullptr), PIX_ERR_BAD_PARAMETER);
}

TEST_F(Scanner, CreationFailureIsInjectable)
{
    hooks.fail("CreateScannerCtrl", 0, E_OUTOFMEMORY);
    IScannerCtrl *s = reinterpret_cast<IScannerCtrl *>(1);
    EXPECT_EQ(create(&s), E_OUTOFMEMORY);
    // The injected failure still applies to a second call and comes ahead of the null check;
    // E_POINTER shows only once the failures are cleared.
    EXPECT_EQ(create(nullptr), E_OUTOFMEMORY);
    hooks.clearFailures();
    EXPECT_EQ(create(nullptr), E_POINTER);
}

TEST_F(Scanner, FlatbedAnswersItsButtonAndRevisionOnly)
{
    open();
    // Starting at -1 shows that the 0 expected next was really written by the flatbed.
    LONG v = -1;
    ASSERT_EQ(flatbed->DrvSend(PIX_TAG_GET_LONG, 0x071A, ptr(&v)), 0);
    EXPECT_EQ(v, 0);
    hooks.setButton(2);
    ASSERT_EQ(flatbed->DrvSend(PIX_TAG_GET_LONG, 0x071A, ptr(&v)), 0);
    EXPECT_EQ(v, 2);
    WORD count = 0;
    ASSERT_EQ(flatbed->DrvSend(PIX_CHOICE_GET_COUNT, 0x071A, ptr(&count)), 0);
    EXPECT_EQ(count, 4);
    // The value 1 sits where the other messages pass a pointer. Being nonzero it gets past the
    // flatbed's null test, so the refusal comes from the message itself.
    EXPECT_EQ(flatbed->DrvSend(PIX_TAG_SET_LONG, 0x071A, 1), PIX_ERR_BAD_PARAMETER);
    const WORD others[] = {282, 256, 0x0881, 1294};
    for (WORD tag : others) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(flatbed->DrvSend(PIX_TAG_GET_LONG, tag, ptr(&v)), PIX_ERR_TAG_NOT_FOUND);
    }
    char text[128] = {0};
    // The string code is in the high word: 0xFF7F read as a signed 16-bit number is -129, which
    // selects the flatbed's second built-in string.
    ASSERT_EQ(flatbed->DrvSend(PIX_DRV_GET_STRING, LONG(0xFF7F0000), ptr(text)), 0);
    EXPECT_NE(strstr(text, "Platen Module 550 Driver"), nullptr);
    // size must equal the whole record, 24 bytes with 20 of them text, so the 20 set further down
    // is refused.
    DOV_REVISION rev = {24, {0}};
    ASSERT_EQ(flatbed->GetRevision(&rev), 0);
    EXPECT_STREQ(rev.text, "PM550 Rev 1.00");
    rev.size = 20;
    EXPECT_EQ(flatbed->GetRevision(&rev), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(flatbed->GetRevision(nullptr), PIX_ERR_BAD_PARAMETER);
}

TEST_F(Scanner, MessageHookClaimsOnlyWhatATestAskedFor)
{
    open();
    // The callback lives on the stack, so AddRef and Release return a constant and nothing is ever
    // deleted. HandleMessage counts its calls and answers 7 for message 0x220 and 0 for others.
    struct Callback : IMessageCallback {
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        LONG STDMETHODCALLTYPE HandleMessage(WORD m, LONG, LONG) override { return ++calls, m == 0x220 ? 7 : 0; }
        int calls = 0;
    } callback;
    // proceed stays 1 when the hook leaves a message alone and becomes 0 when it claims it, so it
    // is set back to 1 before each later case that needs to see a change.
    BYTE proceed = 1;
    EXPECT_EQ(scanner->HandleMessage(0x310, 0x500, 0, &callback, &proceed), 0);
    EXPECT_EQ(proceed, 1);
    // With mode 1 the hook answers by itself with the third argument, here -4502.
    hooks.claimMessage(0x310, 1, -4502);
    EXPECT_EQ(scanner->HandleMessage(0x310, 0x500, 0, &callback, &proceed), -4502);
    EXPECT_EQ(proceed, 0);
    // Mode 2 forwards the message to the callback and returns what that says: 7, not the 0 given
    // here. The count of one call afterwards shows that the earlier messages never reached the
    // callback.
    hooks.claimMessage(0x220, 2, 0);
    proceed = 1;
    EXPECT_EQ(scanner->HandleMessage(0x220, 0, 0, &callback, &proceed), 7) << "the framework's answer";
    EXPECT_EQ(proceed, 0);
    EXPECT_EQ(callback.calls, 1);
    // Mode 0 withdraws the claim, and the message passes through as it did at first.
    hooks.claimMessage(0x310, 0, 0);
    proceed = 1;
    EXPECT_EQ(scanner->HandleMessage(0x310, 0x500, 0, &callback, &proceed), 0);
    EXPECT_EQ(proceed, 1);
}

// ---- exports ----

TEST_F(Scanner, RoutingFollowsTheDefaultPolicy)
{
    auto flatbedOnly = hooks.proc<FORFLATBEDONLYPROC>("ForFlatbedOnly");
    auto feederOnly = hooks.proc<FORFEEDERONLYPROC>("ForFeederOnly");
    auto ignore = hooks.proc<IGNOREUPDATEPROC>("IgnoreUpdate");
    ASSERT_TRUE(flatbedOnly && feederOnly && ignore);
    FakeDriver driver;
    driver.longs[0x0881] = 2; // DocumentPlace: Main Scanner
    DOV_TAG_CONTEXT context = {nullptr, &driver};
    struct Row {
        WORD tag;
        bool flatbed, feeder, ignoreUpdate;
    } rows[] = {
        {0x0881, true, false, false},  // DocumentPlace: the driver's own
        {0x085C, true, false, false},  // DadManualFeed
        {0x0514, true, false, false},  // ScanType
        {0x0503, true, false, false},  // Feeder: the driver adds the flatbed bit
        {0x07A6, true, false, false},  // CoverOpenedScan: the feeder has none
        {282, false, false, false},    // XResolution: shared
        {258, false, false, false},    // BitsPerSample: shared
        {1690, false, false, true},    // Window
        {4176, false, true, false},    // deskew: the feeder's own
        {1941, false, true, true},     // firmware version
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tag);
        EXPECT_EQ(flatbedOnly(r.tag, &context) != 0, r.flatbed);
        EXPECT_EQ(feederOnly(r.tag) != 0, r.feeder);
        EXPECT_EQ(ignore(r.tag) != 0, r.ignoreUpdate);
    }
    // The feeder-only and ignore-update exports take no context and so have no driver to ask, and
    // of the ten rows only tag 282 makes ForFlatbedOnly send a request.
    EXPECT_EQ(driver.drvSends, 1) << "asked the document place once, for the resolution";
}

TEST_F(Scanner, AreaAndResolutionAreTheFlatbedsOnItsPlace)
{
    auto flatbedOnly = hooks.proc<FORFLATBEDONLYPROC>("ForFlatbedOnly");
    FakeDriver driver;
    DOV_TAG_CONTEXT context = {nullptr, &driver};
    // The TIFF tags for resolution, position, width and length, together with 1294, whose choices
    // are the page sizes.
    const WORD place[] = {282, 283, 286, 287, 256, 257, 1294};
    for (LONG documentPlace : {0, 1, 2}) {
        driver.longs[0x0881] = documentPlace;
        for (WORD tag : place) {
            SCOPED_TRACE(tag);
            // Of the three places only 1 sends these tags to the flatbed; 0 and 2 leave each of
            // them shared.
            EXPECT_EQ(flatbedOnly(tag, &context) != 0, documentPlace == 1) << "place " << documentPlace;
        }
    }
    EXPECT_FALSE(flatbedOnly(282, nullptr)) << "without a context the tag is shared";
    EXPECT_FALSE(flatbedOnly(258, &context)) << "the image format stays shared";
}

TEST_F(Scanner, TestsCanChangeTheRouting)
{
    auto flatbedOnly = hooks.proc<FORFLATBEDONLYPROC>("ForFlatbedOnly");
    auto feederOnly = hooks.proc<FORFEEDERONLYPROC>("ForFeederOnly");
    // Route flags can be combined in one call; the feeder bit is the one checked below.
    hooks.setRoute(282, DOV_ROUTE_FEEDER_ONLY | DOV_ROUTE_IGNORE_UPDATE);
    EXPECT_FALSE(flatbedOnly(282, nullptr));
    EXPECT_TRUE(feederOnly(282));
    // Tag 4176 is the feeder's own by default, so this shows that a test's route replaces the
    // policy rather than adding to it.
    hooks.setRoute(4176, DOV_ROUTE_FLATBED_ONLY);
    EXPECT_TRUE(flatbedOnly(4176, nullptr));
    // DOV_ROUTE_DEFAULT takes the override back, and 282 is no longer the feeder's alone.
    hooks.setRoute(282, DOV_ROUTE_DEFAULT);
    EXPECT_FALSE(feederOnly(282));
}

TEST_F(Scanner, PlaceQuestionDoesNotRecurse)
{
    auto flatbedOnly = hooks.proc<FORFLATBEDONLYPROC>("ForFlatbedOnly");
    // Makes the document place itself depend on the document place, the case in which the question
    // could go round for ever.
    hooks.setRoute(0x0881, DOV_ROUTE_PLACE);
    // A driver whose DrvSend asks the routing again, as the real one does.
    struct Reasking : FakeDriver {
        FORFLATBEDONLYPROC ask = nullptr;
        DOV_TAG_CONTEXT *context = nullptr;
        LONG STDMETHODCALLTYPE DrvSend(WORD message, LONG lParam1, LONG lParam2) override
        {
            // Traced for tag 282: ForFlatbedOnly sends a request for 0x0881, this override asks
            // the routing about 0x0881, and that inner question must return without another
            // DrvSend. The counter therefore ends at 1.
            ++drvSends;
            ask(LOWORD(DWORD(lParam1)), context);
            return answer(message, lParam1, lParam2);
        }
    } driver;
    DOV_TAG_CONTEXT context = {nullptr, &driver};
    driver.ask = flatbedOnly;
    driver.context = &context;
    driver.longs[0x0881] = 1;
    EXPECT_TRUE(flatbedOnly(282, &context));
    EXPECT_EQ(driver.drvSends, 1);
}

TEST_F(Scanner, DefaultTableRowsChangeOnlyWhenAsked)
{
    auto getDef = hooks.proc<GETSDKDEFPROC>("GetSDKDef");
    ASSERT_NE(getDef, nullptr);
    LONG value = 600;
    // value is both input and output: without a configured row the caller's 600 has to survive the
    // call.
    getDef(5002, &value);
    EXPECT_EQ(value, 600);
    hooks.setSDKDef(5002, 1200);
    getDef(5002, &value);
    EXPECT_EQ(value, 1200);
    // The 1200 seen afterwards is left over from the previous call, not a row of id 5003.
    getDef(5003, &value);
    EXPECT_EQ(value, 1200) << "another id is left alone";
    // No expectation follows; for a configured id and a null pointer the call just has to return.
    getDef(5002, nullptr);
}

TEST_F(Scanner, PreStartAndAfterEndTrackTheCookie)
{
    auto pre = hooks.proc<PRESTARTDRIVERPROC>("PreStartDriver");
    auto after = hooks.proc<AFTERENDDRIVERPROC>("AfterEndDriver");
    ASSERT_TRUE(pre && after);
    SCANNER_INFO info;
    memset(&info, 0, sizeof info);
    info.size = SCANNER_INFO_SIZE;
    DWORD cookie = 0;
    ASSERT_EQ(pre(&info, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(after(cookie), S_OK);
    // Journal entries count from zero, so this is the second one. The lambda prints the cookie as
    // lower-case hex without padding, for example 0x1a, and 16 bytes are ample for the eight
    // digits of a DWORD.
    EXPECT_EQ(hooks.entry(1), "AfterEndDriver 0x" + [&] {
        char t[16];
        snprintf(t, sizeof t, "%lx", static_cast<unsigned long>(cookie));
        return std::string(t);
    }());
    EXPECT_EQ(pre(nullptr, &cookie), E_POINTER);
}

// ---- the stored page list ----

TEST_F(Scanner, PageListOutlivesItsObjectsAndTracksTheFeeder)
{
    open();
    IPageSizeList *list = nullptr;
    ASSERT_EQ(scanner->GetPageSizeList(nullptr, &list), 0);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_TRUE(list->IsChanged(feeder)) << "nothing stored yet";
    // Store the feeder's pages as the driver does.
    WORD count = 0;
    ASSERT_EQ(feeder->DrvSend(PIX_CHOICE_GET_COUNT, 1294, ptr(&count)), 0);
    for (WORD i = 0; i < count; ++i) {
        char name[256] = {0};
        ASSERT_EQ(feeder->DrvSend(PIX_CHOICE_GET_ASCII, tag_arg(1294, i), ptr(name)), 0);
        // Every page is stored as 17/2 by 11 inches, A4 included, and the list still counts as
        // unchanged against the feeder.
        ASSERT_EQ(list->Add(name, DovPackInches(17, 2), DovPackInches(11, 1)), 0);
    }
    EXPECT_FALSE(list->IsChanged(feeder));
    list->Release();

    // The first list object has been released, so the pages found through this one must be stored
    // outside it.
    IPageSizeList *later = nullptr;
    ASSERT_EQ(scanner->GetPageSizeList(nullptr, &later), 0);
    EXPECT_EQ(later->Count(), count);
    char name[256] = "untouched";
    DWORD width = 0, length = 0;
    ASSERT_EQ(later->Get(2, name, sizeof name, &width, &length), 0);
    EXPECT_STREQ(name, "A4 - 210 x 297 mm");
    EXPECT_EQ(width, DovPackInches(17, 2));
    // A packed size holds the numerator in the low word and the denominator in the high word: 11/1
    // gives 0x1000B.
    EXPECT_EQ(length, 0x1000Bu);
    strcpy(name, "untouched");
    // Valid indexes run from 0 to count - 1. A refused one must leave the caller's buffer as it
    // was.
    EXPECT_EQ(later->Get(count, name, sizeof name, &width, &length), PIX_ERR_BAD_PARAMETER);
    EXPECT_STREQ(name, "untouched");
    ASSERT_EQ(later->Add("A4 - 210 x 297 mm", 1, 2), 0);
    EXPECT_EQ(later->Count(), count) << "a page of the same name is replaced";
    EXPECT_EQ(later->Add(nullptr, 1, 2), PIX_ERR_BAD_PARAMETER);

    // The list obtained earlier sees the clearing at once, so it reads the shared store and not a
    // copy of its own.
    hooks.clearPageList();
    EXPECT_EQ(later->Count(), 0);
    later->Release();
}

} // namespace
