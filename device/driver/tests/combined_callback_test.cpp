// The callback object CDadSDKDriverC as the library sees it.
#include "combined_fixture.h"

#include "scan_messages.h"

#include <algorithm>

namespace {

constexpr WORD kDocumentPlace = 0x0881;

class CallbackTest : public CombinedTest {
protected:
    void SetUp() override
    {
        CombinedTest::SetUp();
        started();
        ASSERT_TRUE(driver().m_sdk);
        sdk = driver().m_sdk.get();
    }
    CDadSDKDriverC *sdk = nullptr;
};

TEST_F(CallbackTest, AnswersItsInterfaces)
{
    IDadSDKDriverC *main = sdk->Main();
    void *one = nullptr, *two = nullptr, *unknown = nullptr, *info = nullptr, *events = nullptr;
    EXPECT_EQ(main->QueryInterface(IID_IDadSDKDriverC, &one), S_OK);
    EXPECT_EQ(main->QueryInterface(IID_IDadSDKDriverC2, &two), S_OK);
    EXPECT_EQ(main->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(one, two) << "the two driver interfaces are one table";
    EXPECT_EQ(one, unknown);
    EXPECT_EQ(main->QueryInterface(IID_IDadCommonInformation, &info), S_OK);
    EXPECT_EQ(info, static_cast<void *>(sdk->Services()));
    EXPECT_NE(info, one);
    EXPECT_EQ(sdk->Services()->QueryInterface(IID_IDeviceEvents, &events), S_OK);
    EXPECT_NE(events, nullptr);
    EXPECT_NE(events, info);

    void *none = reinterpret_cast<void *>(1);
    EXPECT_EQ(main->QueryInterface(IID_IScanDataSink, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(main->QueryInterface(IID_IDadSDKDriverC, nullptr), E_POINTER);
    EXPECT_EQ(main->AddRef(), 1u);
    EXPECT_EQ(main->Release(), 1u) << "the driver owns the object";
    EXPECT_EQ(main->Release(), 1u);
}

TEST_F(CallbackTest, CountsDeviceLocksFromOne)
{
    ASSERT_EQ(sdk->GetLockCount(), 1);
    clear_log();
    LONG count = 0;
    EXPECT_EQ(sdk->LockDevice(100, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sdk->LockDevice(100, nullptr), 0);
    EXPECT_EQ(sdk->UnlockDevice(), 2);
    EXPECT_EQ(sdk->UnlockDevice(), 1);
    EXPECT_EQ(sdk->GetLockCount(), 1);
    EXPECT_FALSE(logged("m_pDriver->UnlockDevice() start")) << "the framework's lock was never touched";
    EXPECT_EQ(sdk->UnlockDevice(), 0);
    EXPECT_TRUE(logged("m_pDriver->UnlockDevice() start"));
    EXPECT_TRUE(logged("CDadSDKDriverC::UnlockDevice() end(1)"));
    EXPECT_EQ(sdk->UnlockDevice(), 0) << "a count of 0 stays";
    EXPECT_EQ(sdk->LockDevice(100, &count), 0) << "from 0 the framework's lock is taken first";
    EXPECT_EQ(count, 1);
}

TEST_F(CallbackTest, PutsTagsIntoTheScanQueue)
{
    LONG pair[2] = {600, 2};
    const char text[] = "front";
    struct Row {
        WORD kind;
        LONG value;
        LONG answer;
        LONG type; // -1: nothing queued
    } rows[] = {
        {DOV_PUT_LONG, 7, 0, SDK_MSG_TAG_LONG},
        {DOV_PUT_RATIONAL, ptr(pair), 0, SDK_MSG_TAG_RAT},
        {DOV_PUT_ASCII, ptr(text), 0, SDK_MSG_TAG_ASCII},
        {DOV_PUT_BARDATAREADY, 0, 0, SDK_MSG_BARDATAREADY},
        {DOV_PUT_RATIONAL, 0, PIX_ERR_SOFTWARE, -1},
        {DOV_PUT_ASCII, 0, PIX_ERR_SOFTWARE, -1},
        {4, 7, PIX_ERR_OUT_OF_MEMORY, -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(sdk->PutTags(0x0500, r.kind, r.value), r.answer);
        std::unique_ptr<SDKMsgC> message(driver().m_qScan.TakeHead());
        if (r.type < 0) {
            EXPECT_EQ(message, nullptr);
            continue;
        }
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetType(), r.type);
        EXPECT_TRUE(driver().m_qScan.IsEmpty());
        if (auto *rat = dynamic_cast<SDKMsgTagRatC *>(message.get())) {
            EXPECT_EQ(rat->num, 300) << "reduced";
            EXPECT_EQ(rat->den, 1);
        }
        if (auto *ascii = dynamic_cast<SDKMsgTagAsciiC *>(message.get())) {
            EXPECT_STREQ(ascii->lpcValue.Get(), "front");
        }
    }
    EXPECT_TRUE(logged("pMsg is NULL"));
}

TEST_F(CallbackTest, SendsTagMessagesToTheRightSide)
{
    LONG value = -1;
    EXPECT_EQ(sdk->DrvSend(PIX_TAG_GET_LONG, 0x1061, ptr(&value)), 0);
    EXPECT_EQ(value, driver().m_DadManualFeed.GetLong(0)) << "answered for 0x085C from the driver's own tag";
    EXPECT_TRUE(logged("flatbed"));

    // The flatbed refuses every tag but its button: the driver's own tag answers.
    ASSERT_EQ(call(PIX_TAG_SET_LONG, kDocumentPlace, 0), 0);
    value = -1;
    EXPECT_EQ(sdk->FlatbedDrvSend(PIX_TAG_GET_LONG, kDocumentPlace, ptr(&value)), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(sdk->FlatbedDrvSend(PIX_TAG_GET_LONG, 0x4321, ptr(&value)), PIX_ERR_TAG_NOT_FOUND);
    EXPECT_EQ(sdk->FlatbedDrvSend(PIX_TAG_GET_LONG, kDocumentPlace, 0), PIX_ERR_SOFTWARE) << "no place for the answer";

    // The feeder answers its own tags and the other messages.
    LONG brightness = -1;
    EXPECT_EQ(sdk->FeederDrvSend(PIX_TAG_GET_LONG, 1282, ptr(&brightness)), 0);
    EXPECT_EQ(sdk->DrvSend(PIX_TAG_GET_LONG, 1282, ptr(&value)), 0);
    EXPECT_EQ(value, brightness);
}

// The driver's own tags answer the library as they answer the application:
// the same status and the same bytes written.
TEST_F(CallbackTest, LocalTagMessagesAnswerAsTheDriver)
{
    struct Row {
        WORD message;
        LONG lParam1;
    } rows[] = {
        {PIX_TAG_GET_LONG, kDocumentPlace},
        {PIX_TAG_GET_LENGTH, kDocumentPlace},
        {PIX_TAG_GET_RATIONAL, kDocumentPlace},
        {PIX_CHOICE_GET_COUNT, kDocumentPlace},
        {PIX_CHOICE_GET_LONG, kDocumentPlace | (1 << 16)},
        {PIX_CHOICE_GET_ASCII, kDocumentPlace},
        {PIX_CHOICE_GET_ASCII_LEN, kDocumentPlace},
        {PIX_CHOICE_GET_FLAGS, kDocumentPlace},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << r.message << " tag 0x" << r.lParam1);
        BYTE own[64], library[64];
        memset(own, 0xCC, sizeof own);
        memset(library, 0xCC, sizeof library);
        LONG expected = call(r.message, r.lParam1, ptr(own));
        EXPECT_EQ(sdk->FlatbedDrvSend(r.message, r.lParam1, ptr(library)), expected);
        EXPECT_EQ(memcmp(own, library, sizeof own), 0);
    }
    LONG flags = -1;
    ASSERT_EQ(sdk->FlatbedDrvSend(PIX_CHOICE_GET_FLAGS, kDocumentPlace, ptr(&flags)), 0);
    EXPECT_EQ(flags, driver().GetChoiceFlags(kDocumentPlace)) << "the flags are written";
    EXPECT_EQ(sdk->FlatbedDrvSend(PIX_CHOICE_GET_FLAGS, kDocumentPlace, 0), PIX_ERR_SOFTWARE) << "no place for them";
    EXPECT_EQ(sdk->FlatbedDrvSend(PIX_CHOICE_GET_COUNT, kDocumentPlace, 0), PIX_ERR_SOFTWARE);
    EXPECT_EQ(sdk->FlatbedDrvSend(PIX_CHOICE_GET_FLAGS, 0x4321, ptr(&flags)), PIX_ERR_TAG_NOT_FOUND)
        << "the library gets the bare status";
}

TEST_F(CallbackTest, ScanFlagsFollowTheDriver)
{
    EXPECT_EQ(sdk->IsScanCancel(), 0);
    driver().m_bScanCancel = true;
    driver().m_bScanStop = true;
    EXPECT_EQ(sdk->IsScanCancel(), 1);
    EXPECT_EQ(sdk->IsScanStop(), 1);
    EXPECT_EQ(sdk->IsScanning(), 0);
    driver().m_bScanCancel = false;
    driver().m_bScanStop = false;
}

TEST_F(CallbackTest, OffersTheDriversServices)
{
    IDadCommonInformation *info = sdk->Services();
    ini_set(section.c_str(), "SomeNumber", "42");
    EXPECT_EQ(info->GetProfileInt("SomeNumber", 5), 42) << "the driver's own section";
    EXPECT_EQ(info->GetProfileInt("NoSuchKey", 5), 5);
    EXPECT_TRUE(info->WriteProfileString("SomeText", "abc"));
    char text[16] = {0};
    EXPECT_EQ(info->GetProfileString("SomeText", "", text, sizeof text), 3u);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(info->GetLogLevel(), 1);
    EXPECT_EQ(info->SetLogLevel(2), 2);
    EXPECT_EQ(GetDriverLogLevel(), 2);

    PixLocTestSetTranslation("Cancel", "Abbrechen");
    char word[32] = "Cancel";
    EXPECT_EQ(info->Localize(word, sizeof word), word);
    EXPECT_STREQ(word, "Abbrechen");
    char small[7] = "Cancel";
    info->Localize(small, sizeof small);
    EXPECT_STREQ(small, "Abbrec") << "never more than the caller's size";
    EXPECT_STREQ(info->Localize(nullptr, 8), "");

    SCANNER_INFO profile;
    hooks.getProfile(&profile);
    EXPECT_STREQ(static_cast<const char *>(info->GetInformation(DOV_INFO_FEEDER_NAME)), profile.feeder_scanner_name);
    EXPECT_STREQ(static_cast<const char *>(info->GetInformation(DOV_INFO_FEEDER_NAME_2)),
                 profile.feeder_scanner_name_2);
    EXPECT_NE(info->GetInformation(DOV_INFO_DEVICE_BLOCK), nullptr);
    EXPECT_EQ(info->GetInformation(7), nullptr);
    EXPECT_EQ(info->IsPageScanForced(0), 0);
    EXPECT_TRUE(info->IsSimulated()) << "the connection is None";
}

// The connected flag changes only after the device was opened or closed.
TEST_F(CallbackTest, DeviceEventsOpenAndCloseOnce)
{
    IDeviceEvents *events = nullptr;
    ASSERT_EQ(sdk->Main()->QueryInterface(IID_IDeviceEvents, reinterpret_cast<void **>(&events)), S_OK);
    clear_log();
    EXPECT_EQ(events->Arrival(), 0);
    EXPECT_TRUE(logged("CDadSDKDriverC::Arrival() end(1)")) << "already connected";
    EXPECT_EQ(events->Remove(), 0);
    EXPECT_FALSE(sdk->IsConnected());
    EXPECT_EQ(events->Remove(), 0);
    EXPECT_TRUE(logged("CDadSDKDriverC::Remove() end(1)"));

    driver().m_scanRunning = true;
    EXPECT_EQ(events->Arrival(), -4431);
    driver().m_scanRunning = false;
    EXPECT_FALSE(sdk->IsConnected()) << "a refused arrival leaves the flag";
    clear_log();
    EXPECT_EQ(events->Arrival(), 0);
    EXPECT_EQ(events->Arrival(), 0);
    EXPECT_TRUE(sdk->IsConnected());
    auto entries = log();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "CDadSDKDriverC::Arrival() end"), 1) << joined(entries);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "CDadSDKDriverC::Arrival() end(1)"), 1);
}

} // namespace
