// The identity query: the product name of the combination with the flatbed
// over the identity the underlying source wrote.
#include "proxy_fixture.h"

namespace {

constexpr size_t kNameOffset = offsetof(TW_IDENTITY, ProductName);
// TW_STR32 is 34 bytes, so the field is two bytes longer than the 32 characters a name may have.
constexpr size_t kNameEnd = kNameOffset + sizeof(TW_STR32);

// True when two identities agree outside ProductName.
bool same_but_name(const TW_IDENTITY &a, const TW_IDENTITY &b)
{
    // Compares raw bytes, so leftovers behind the terminators of other text fields count too. If
    // ProductName is the last field, the second length is 0 and memcmp reports equality.
    auto *x = reinterpret_cast<const BYTE *>(&a);
    auto *y = reinterpret_cast<const BYTE *>(&b);
    return memcmp(x, y, kNameOffset) == 0 && memcmp(x + kNameEnd, y + kNameEnd, sizeof a - kNameEnd) == 0;
}

// ProductName holds `name` and nothing after its terminator.
void expect_product_name(const TW_IDENTITY &id, const std::string &name)
{
    ASSERT_LE(name.size(), 32u);
    // strnlen stops at the end of the field, so a name without a terminator fails the comparison
    // instead of running on into other memory.
    EXPECT_EQ(std::string(id.ProductName, strnlen(id.ProductName, sizeof id.ProductName)), name);
    // The rest of the field must be cleared and not just terminated: for "QJ", bytes 2 to 33 are
    // zero, with nothing left of the longer name the source wrote.
    for (size_t i = name.size(); i < sizeof id.ProductName; ++i)
        ASSERT_EQ(id.ProductName[i], 0) << "byte " << i;
}

// Sets up both sides of the combination: the source writes a known identity, and the library
// reports a name the cases can change.
class Identity : public ProxyTest {
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        // The assertions of the base class do not stop this function by themselves.
        if (HasFatalFailure())
            return;
        source.setIdentity(&reported);
        load();
    }

    // The scanner-control library reports `name` (raw bytes of the field).
    void set_twain_name(const std::string &name)
    {
        SCANNER_INFO p;
        // Reads the current profile first, so that only the name changes and the other fields go
        // back as they were.
        dov.getProfile(&p);
        memset(p.twain_name_with_flatbed, 0, sizeof p.twain_name_with_flatbed);
        // No terminator is added and a full field is allowed, which is how the 128-byte case
        // leaves the name unterminated.
        memcpy(p.twain_name_with_flatbed, name.data(), std::min(name.size(), sizeof p.twain_name_with_flatbed));
        dov.setProfile(&p);
    }

    // The one combination of group, type and message whose answer the proxy changes.
    TW_UINT16 query(TW_IDENTITY *id) { return proxy->entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, id); }

    TW_IDENTITY reported = sample_identity(); // what the underlying source writes
    TW_IDENTITY app = blank_identity();
};

TEST_F(Identity, CarriesTheFlatbedNameOverTheSourceIdentity)
{
    TW_IDENTITY id = blank_identity();
    ASSERT_EQ(query(&id), TWRC_SUCCESS);
    expect_product_name(id, "Dezode QJ-5 w/flatbed");
    EXPECT_TRUE(same_but_name(id, reported)) << "every other field is the source's";
    // The source is asked once, with the caller's own pointers; the name is then put over what it
    // wrote into the same record.
    EXPECT_SEQUENCE(source_journal(), {DsOrgJournalEntry(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id)});
    EXPECT_EQ(dov.entries(), 1);
    EXPECT_EQ(dov.entry(0), "GetScannerInformation");
}

// Cutting starts at the 33rd character: 32 pass whole, while 33, 40 and an unterminated field of
// 128 all give 32. The rows share one loaded proxy, so they also show that the name is asked for
// anew at each query.
TEST_F(Identity, NameIsCutToThirtyTwoCharacters)
{
    const std::string c40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    struct Row {
        const char *name;
        std::string reported; // raw field bytes
        std::string expected;
    } rows[] = {
        {"short", "QJ", "QJ"},
        {"31 characters", c40.substr(0, 31), c40.substr(0, 31)},
        {"32 characters", c40.substr(0, 32), c40.substr(0, 32)},
        {"33 characters", c40.substr(0, 33), c40.substr(0, 32)},
        {"40 characters", c40, c40.substr(0, 32)},
        {"field without terminator", std::string(128, 'N'), std::string(32, 'N')},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        set_twain_name(r.reported);
        TW_IDENTITY id = blank_identity();
        // A cut name still counts as success; the caller is not told about it.
        EXPECT_EQ(query(&id), TWRC_SUCCESS);
        expect_product_name(id, r.expected);
        EXPECT_TRUE(same_but_name(id, reported));
    }
}

// Adding the name does not turn a source's failure into a success, nor does a failure keep the
// name from being set.
TEST_F(Identity, SourceAnswerComesBackOnceTheNameIsSet)
{
    for (TW_UINT16 rc : {TWRC_SUCCESS, TWRC_FAILURE, TWRC_CHECKSTATUS}) {
        SCOPED_TRACE(rc);
        // Sends the identity along with each answer, so that there is a record to rename even when
        // the source reports failure.
        source.setReply(DG_CONTROL, DAT_IDENTITY, MSG_GET, rc, &reported, sizeof reported);
        TW_IDENTITY id = blank_identity();
        EXPECT_EQ(query(&id), rc);
        expect_product_name(id, "Dezode QJ-5 w/flatbed");
    }
}

// When no name is obtained, the query fails although the source succeeded, and the caller's record
// keeps the source's name. An empty name counts as none. S_FALSE is 1 and so passes a test for
// non-negative results, but the record stays unfilled and its name empty, which leads to the same
// failure.
TEST_F(Identity, NoNameFromTheLibraryFailsAndKeepsTheSourceIdentity)
{
    struct Row {
        const char *name;
        const char *failing; // DOV.dll call made to answer `status`, or null
        LONG status;
        std::string reported;
    } rows[] = {
        {"empty name", nullptr, 0, ""},
        {"library fails", "GetScannerInformation", E_FAIL, "Dezode QJ-5 w/flatbed"},
        {"library out of memory", "GetScannerInformation", E_OUTOFMEMORY, "Dezode QJ-5 w/flatbed"},
        // A non-negative answer counts as filled; this one filled nothing.
        {"success without the record", "GetScannerInformation", S_FALSE, "Dezode QJ-5 w/flatbed"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Failures stay set until cleared, and the rows share one library.
        dov.clearFailures();
        set_twain_name(r.reported);
        if (r.failing)
            dov.fail(r.failing, 0, r.status);
        TW_IDENTITY id = blank_identity();
        EXPECT_EQ(query(&id), TWRC_FAILURE);
        // Compares the whole record, ProductName included, so a half-written name would show.
        EXPECT_EQ(memcmp(&id, &reported, sizeof id), 0) << "the identity as the source wrote it";
    }
}

TEST_F(Identity, SimulationReportsItsFixedNameWithoutTheLibrary)
{
    ini_set("DE550", "Dov_Simulation", "1");
    TW_IDENTITY id = blank_identity();
    ASSERT_EQ(query(&id), TWRC_SUCCESS);
    expect_product_name(id, "Dezode KDM550 TWAIN");
    EXPECT_TRUE(same_but_name(id, reported));
    EXPECT_EQ(dov.entries(), 0) << "the scanner-control library is not asked";

    // Changed while the proxy stays loaded: the setting is read at each query, so switching it
    // needs no reload.
    ini_set("DE550", "Dov_Simulation", "0");
    ASSERT_EQ(query(&id), TWRC_SUCCESS);
    expect_product_name(id, "Dezode QJ-5 w/flatbed");
}

// Each row differs from the identity query in just one of its three codes, so a proxy that tested
// only two of them would fail here.
TEST_F(Identity, OtherIdentityOperationsAreLeftAsTheSourceAnswered)
{
    struct Row {
        const char *name;
        TW_UINT32 dg;
        TW_UINT16 dat;
        TW_UINT16 msg;
    } rows[] = {
        {"open", DG_CONTROL, DAT_IDENTITY, MSG_OPENDS},
        {"close", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS},
        {"get first", DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST},
        {"user select", DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT},
        {"image group", DG_IMAGE, DAT_IDENTITY, MSG_GET},
        {"audio group", DG_AUDIO, DAT_IDENTITY, MSG_GET},
        {"parent", DG_CONTROL, DAT_PARENT, MSG_GET},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The reply fills a whole identity even for DAT_PARENT, so a name written by mistake would
        // be seen as a difference.
        source.setReply(r.dg, r.dat, r.msg, TWRC_SUCCESS, &reported, sizeof reported);
        TW_IDENTITY id = blank_identity();
        EXPECT_EQ(proxy->entry(&app, r.dg, r.dat, r.msg, &id), TWRC_SUCCESS);
        EXPECT_EQ(memcmp(&id, &reported, sizeof id), 0);
    }
    EXPECT_EQ(dov.entries(), 0);
}

TEST_F(Identity, NullIdentityIsLeftToTheSource)
{
    // No reply is set yet, so this is the source's own treatment of a null record.
    EXPECT_EQ(query(nullptr), TWRC_FAILURE) << "the source refuses it";
    source.setReply(DG_CONTROL, DAT_IDENTITY, MSG_GET, TWRC_SUCCESS, nullptr, 0);
    // Even after a success the proxy must not write a name, since there is no record to write to.
    // It also leaves the library alone, as the count below shows.
    EXPECT_EQ(query(nullptr), TWRC_SUCCESS) << "the source's answer";
    EXPECT_EQ(source.entries(), 2);
    EXPECT_EQ(dov.entries(), 0);
}

} // namespace
