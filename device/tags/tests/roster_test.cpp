// The roster of the driver's tags: what each row says, and that the tag
// members of a started driver answer it.
#include "combined_fixture.h"

#include <algorithm>
#include <set>

namespace {

TEST(Roster, RowsAreWellFormed)
{
    std::set<std::string> names;
    std::set<WORD> numbers;
    int ascii = 0, longs = 0, rationals = 0, numbered = 0, conditional = 0, saved = 0, notSticky = 0, twain = 0,
        framework = 0;
    for (const DadTagRowC &row : kDadTagRows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.name, nullptr);
        EXPECT_GT(strlen(row.name), 0u);
        EXPECT_TRUE(names.insert(row.name).second) << "names are unique";
        EXPECT_EQ(std::string(row.flatbedName), std::string(row.name) + "_flatbed");
        EXPECT_EQ(DadFindTagRow(row.name), &row);
        if (row.number) {
            EXPECT_TRUE(numbers.insert(row.number).second) << "numbers are unique";
            ++numbered;
        } else {
            EXPECT_EQ(row.rule, DadNumberRuleC::always) << "a conditional number is a number";
        }
        conditional += row.rule != DadNumberRuleC::always;
        ascii += row.type == TIFF_ASCII;
        longs += row.type == TIFF_LONG;
        rationals += row.type == TIFF_RATIONAL;
        saved += row.saved;
        notSticky += !row.sticky;
        framework += row.framework;
        if (row.twain) {
            ++twain;
            EXPECT_GE(row.twain & 0xFFFF, 0x8000u) << "a custom capability";
        }
    }
    EXPECT_EQ(ascii, 10);
    EXPECT_EQ(longs, 87);
    EXPECT_EQ(rationals, 9);
    EXPECT_EQ(numbered, 75);
    EXPECT_EQ(kDadTagCount - numbered, 31);
    EXPECT_EQ(conditional, 3);
    EXPECT_EQ(saved, 23);
    EXPECT_EQ(notSticky, 15); // 13, and the two callback addresses
    EXPECT_EQ(twain, 13);
    EXPECT_EQ(framework, 70);
    EXPECT_EQ(DadFindTagRow("NoSuchTag"), nullptr);
}

class RosterDriver : public CombinedTest {};

TEST_F(RosterDriver, MembersAnswerTheirRowsInTableOrder)
{
    ASSERT_EQ(create(), 0);
    ASSERT_EQ(driver().GetTagCount(), kDadTagCount) << "every member registered itself once";
    ASSERT_EQ(start(), 0);
    for (LONG i = 0; i < kDadTagCount; ++i) {
        const DadTagRowC &row = kDadTagRows[i];
        SCOPED_TRACE(row.name);
        SDKTagBaseC *tag = driver().GetTagEntry(i).tag;
        EXPECT_STREQ(tag->GetName(), row.name);
        EXPECT_EQ(tag->GetType(), row.type);
        if (row.rule == DadNumberRuleC::always) {
            EXPECT_EQ(tag->GetTagID(), row.number);
        }
        EXPECT_EQ(driver().GetTagEntry(i).number, tag->GetTagID()) << "numbered by the start";
        EXPECT_EQ(tag->IsSaved(), row.saved);
        EXPECT_EQ(tag->IsSticky(), row.sticky);
        EXPECT_EQ(tag->GetTwainInfo(), row.twain);
        EXPECT_EQ(tag->GetDriver(), static_cast<SDKDriverBaseC *>(&driver()));
        if (row.type == TIFF_LONG) {
            EXPECT_EQ(tag->GetLong(0), tag->GetLongCheck(0, false)) << "reads take the checking path";
        }
    }
}

TEST_F(RosterDriver, NumbersFollowTheScannersCapabilities)
{
    started();
    SDKCapabilitiesC &caps = driver().m_caps;
    const DWORD bits = caps.scanTypeBits;
    struct Row {
        const char *tag;
        DWORD scanTypeBits;
        bool group3;
        WORD number;
    } rows[] = {
        {"Window", 0x25, false, 0},          {"Window", 0x100, false, 0x069A},
        {"ManualTimeout", 0x1000, false, 0}, {"ManualTimeout", 0x11000, false, 0x06A6},
        {"Group3Options", 0x25, false, 0},   {"Group3Options", 0x25, true, 0x0124},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tag);
        caps.scanTypeBits = r.scanTypeBits;
        caps.group3OneD = r.group3;
        caps.group3TwoD = false;
        EXPECT_EQ(driver().FindTagByName(r.tag)->GetTagID(), r.number);
    }
    caps.scanTypeBits = bits;
}

TEST_F(RosterDriver, PrivateTagsAreReachedByNameOnly)
{
    started();
    SDKTagBaseC *rescan = &driver().m_Rescan;
    EXPECT_EQ(driver().GetTagEntry(dad_row::Rescan).number, 0);
    EXPECT_EQ(driver().FindTagByNameNE("rEsCaN"), rescan);
    EXPECT_EQ(driver().FindTagNE(0), nullptr) << "number 0 is no tag";
    WORD type = 0;
    EXPECT_EQ(call(PIX_TAG_GET_TYPE, 0, ptr(&type)), status_of(PIX_ERR_TAG_NOT_FOUND));
    EXPECT_EQ(type, 0);
}

TEST_F(RosterDriver, SettingsFileNamesReplaceTheNames)
{
    started();
    driver().m_settingsFile = true;
    EXPECT_EQ(driver().FindTagByNameNE("PageSize"), nullptr);
    EXPECT_EQ(driver().FindTagByNameNE("pagesize_FLATBED"), &driver().m_PageSize);
    driver().m_settingsFile = false;
    EXPECT_EQ(driver().FindTagByNameNE("PageSize"), &driver().m_PageSize);
    EXPECT_EQ(driver().FindTagByNameNE("PageSize_flatbed"), nullptr);
}

// Set-then-update: a store that changes a value runs the update rules once.
TEST_F(RosterDriver, ChangedValuesRunTheUpdateRules)
{
    started();
    auto updates = [&] {
        auto entries = log();
        return std::count(entries.begin(), entries.end(), "SDK_DRIVERC::update() start");
    };
    struct Row {
        SDKTagBaseC *tag;
        LONG value;
        long runs;
    } rows[] = {
        {&driver().m_DocumentPlace, 0, 1}, // every store
        {&driver().m_AutoSize, 1, 1},     {&driver().m_AutoSize, 1, 0}, // only a change
        {&driver().m_ModeUI, 2, 1},       {&driver().m_Window, 1, 0},   // Window runs none
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tag->GetName());
        clear_log();
        r.tag->UserSetLong(0, r.value);
        EXPECT_EQ(updates(), r.runs);
    }
    clear_log();
    driver().m_PageSizeUI.UserSetAscii("Letter");
    driver().m_PageSizeUI.UserSetAscii("Letter");
    EXPECT_EQ(updates(), 2) << "PageSizeUI runs them after every store";
    driver().m_Window.UserSetLong(0, 0);
}

// A disabled tag offers its disabled value, unless the driver is bulk loading.
TEST_F(RosterDriver, DisabledTagsOfferTheirDisabledChoice)
{
    started();
    SDKTagBaseC &kfactor = driver().m_KFactor;
    ASSERT_NE(driver().m_Compression.GetLong(0), 3);
    ASSERT_FALSE(kfactor.IsEnabled());
    SDKChoiceHolderC disabled = kfactor.Choice();
    EXPECT_EQ(disabled.Ref().GetCount(), 1);
    EXPECT_EQ(disabled.Ref().GetFlags(), SDK_CHOICE_LIST);
    {
        SDKBulkLoadingScopeC bulk(&driver());
        SDKChoiceHolderC full = kfactor.Choice();
        EXPECT_GT(full.Ref().GetCount(), 1);
    }
}

TEST_F(RosterDriver, WindowOffersItsRange)
{
    started();
    SDKChoiceHolderC holder = driver().m_Window.Choice();
    SDKChoiceAnyC &choice = holder.Ref();
    EXPECT_EQ(choice.GetFlags(), SDK_CHOICE_RANGE);
    EXPECT_EQ(choice.GetLong(SDK_CHOICE_FIRST), driver().m_Window.low);
    EXPECT_EQ(choice.GetLong(SDK_CHOICE_LAST), driver().m_Window.high);
    EXPECT_EQ(choice.GetLongDefault(0), 0);
    EXPECT_STREQ(driver().m_Window.GetChoiceText(0, 0), " ");
}

} // namespace
