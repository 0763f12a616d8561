// The roster of the driver's tags: the tag members of a started driver
// answer their rows, and the rows without a number walk through their tags
// (the numbered ones walk through the installed module, tag_walk_test.cpp).
#include "combined_fixture.h"
#include "tag_walk.h"

#include <algorithm>

namespace {

// The walk's messages answered by the tag object, as the framework's tag
// API answers them for a numbered tag: the rows without a number have no
// other way in.
LONG by_tag(SDKTagBaseC &tag, DWORD message, LONG lParam1, LONG lParam2)
{
    // The high word of the first parameter is the element or choice index. For the two messages
    // that read a text it is the size of the buffer instead.
    const WORD index = HIWORD(DWORD(lParam1));
    // The second parameter is an address for most messages. For PIX_TAG_SET_LONG it is the value
    // itself, and these pointers are then not followed.
    LONG *longs = reinterpret_cast<LONG *>(lParam2);
    char *text = reinterpret_cast<char *>(lParam2);
    // Rationals cross the message as two LONGs, numerator first; PIX_TAG_SET_RATIONAL reads them
    // in the same order.
    auto rational = [&](const SDKRationalC &r) {
        longs[0] = r.num;
        longs[1] = r.den;
    };
    try {
        SDKChoiceHolderC holder;
        // Fetched before the switch for every message, so a tag whose choice throws answers with
        // that status even where the choice is not needed.
        tag.GetChoice(holder);
        SDKChoiceAnyC &choice = holder.Ref();
        switch (message) {
        case PIX_TAG_GET_TYPE:
            *reinterpret_cast<WORD *>(lParam2) = tag.GetType();
            return 0;
        case PIX_CHOICE_GET_FLAGS:
            *longs = choice.GetFlags();
            return 0;
        case PIX_CHOICE_GET_COUNT:
            *reinterpret_cast<WORD *>(lParam2) = WORD(choice.GetCount());
            return 0;
        case PIX_CHOICE_GET_LONG:
            *longs = choice.GetLong(index);
            return 0;
        case PIX_CHOICE_GET_RATIONAL:
            rational(choice.GetRational(index));
            return 0;
        case PIX_CHOICE_GET_ASCII:
            // Copied without a limit: the caller must provide room, and the message below tells
            // how much.
            strcpy(text, tag.GetChoiceText(index, 0));
            return 0;
        case PIX_CHOICE_GET_ASCII_LEN:
            *reinterpret_cast<WORD *>(lParam2) = WORD(strlen(tag.GetChoiceText(index, 0)) + 1);
            // The length includes the terminator, so "Duplex" answers 7.
            return 0;
        case PIX_TAG_GET_LONG:
            *longs = tag.GetLong(index);
            return 0;
        case PIX_TAG_GET_LONG_DEF:
            *longs = tag.GetLongDefault(index);
            return 0;
        case PIX_TAG_GET_RATIONAL:
            rational(tag.GetRational(index));
            return 0;
        case PIX_TAG_GET_RATIONAL_DEF:
            rational(tag.GetRationalDefault(index));
            return 0;
        case PIX_TAG_GET_ASCII:
            // Here index is the buffer size, and at most index - 1 characters are copied before
            // the terminator.
            lstrcpynA(text, tag.GetValueText(0, 0), index);
            return 0;
        case PIX_TAG_GET_ASCII_DEF:
            lstrcpynA(text, choice.GetAsciiDefault(), index);
            return 0;
        case PIX_TAG_SET_LONG:
            tag.SetLong(index, lParam2);
            return 0;
        case PIX_TAG_SET_RATIONAL:
            tag.SetRational(index, SDKRationalC(longs[0], longs[1]));
            return 0;
        case PIX_TAG_SET_ASCII:
            tag.SetValueText(text, 0);
            return 0;
        case PIX_TAG_SET_DEFAULT:
            tag.SetDefault();
            return 0;
        case PIX_TAG_SAVE_VALUE:
            tag.SaveValue();
            return 0;
        case PIX_TAG_RESTORE_VALUE:
            tag.RestoreValue();
            return 0;
        default:
            return status_of(PIX_ERR_BAD_PARAMETER);
        }
    } catch (LONG status) {
        // Tags report failures by throwing a LONG; it goes through status_of like the unknown
        // message above, so the walk sees one form of error.
        return status_of(status);
    }
}

TEST(Roster, RowsAreFoundByTheirNames)
{
    for (const DadTagRowC &row : kDadTagRows) {
        SCOPED_TRACE(row.name);
        // Addresses are compared, not contents, so a second row of the same name would fail: the
        // search can return just one of the two.
        EXPECT_EQ(DadFindTagRow(row.name), &row);
        EXPECT_EQ(std::string(row.flatbedName), std::string(row.name) + "_flatbed");
    }
    EXPECT_EQ(DadFindTagRow("NoSuchTag"), nullptr);
    EXPECT_EQ(DadFindTagRow(nullptr), nullptr);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class RosterDriver : public CombinedTest {};

// The rows without a number walk as their rows say through their tags.
TEST_F(RosterDriver, DriverPrivateRowsWalkThroughTheirTags)
{
    started();
    int walked = 0;
    for (int i = 0; i < kDadTagCount; ++i) {
        const DadTagRowC &row = kDadTagRows[i];
        // Rows with a number are left to the walk through the installed module.
        if (row.number != ISIS_TAG_NONE)
            continue;
        SCOPED_TRACE(row.name);
        SDKTagBaseC &tag = *driver().GetTagEntry(i).tag;
        TagWalkC w;
        // Captures the tag of this round by reference, which is sound because the walk ends within
        // the same round.
        w.call = [&](DWORD message, LONG lParam1, LONG lParam2) { return by_tag(tag, message, lParam1, lParam2); };
        // Says whether a read returns what was set; tags that answer with a value of their own are
        // exempt.
        w.readsSet = row.answers != DadAnswersC::own;
        w.defaultKept = row.answers == DadAnswersC::kept;
        // A disabled tag offers its disabled value instead of its list.
        if (const DadListRowC *list = tag.IsEnabled() ? DadFindList(i) : nullptr) {
            // Filled in for an enabled tag that has a list row. Otherwise the walk gets no list to
            // compare with.
            w.list.assign(list->values, list->values + list->count);
            w.listDefault = list->defaultValue;
        }
        WalkTag(w, row.type);
        ++walked;
    }
    // 75 rows carry a number and are skipped, so the rest must all have been walked. Adding a
    // numbered row to the table means raising the 75.
    EXPECT_EQ(walked, kDadTagCount - 75);
}

TEST_F(RosterDriver, MembersAnswerTheirRowsInTableOrder)
{
    ASSERT_EQ(create(), 0);
    // Counted between create() and start(), so the tags must have registered themselves when the
    // driver was made.
    ASSERT_EQ(driver().GetTagCount(), kDadTagCount) << "every member registered itself once";
    ASSERT_EQ(start(), 0);
    for (LONG i = 0; i < kDadTagCount; ++i) {
        const DadTagRowC &row = kDadTagRows[i];
        SCOPED_TRACE(row.name);
        SDKTagBaseC *tag = driver().GetTagEntry(i).tag;
        EXPECT_STREQ(tag->GetName(), row.name);
        EXPECT_EQ(tag->GetType(), row.type);
        // Other rules let the number depend on the scanner, so the row's number cannot be expected
        // of them here.
        if (row.rule == DadNumberRuleC::always) {
            EXPECT_EQ(tag->GetTagID(), row.number);
        }
        EXPECT_EQ(driver().GetTagEntry(i).number, tag->GetTagID()) << "numbered by the start";
        EXPECT_EQ(tag->IsSaved(), row.saved);
        EXPECT_EQ(tag->IsSticky(), row.sticky);
        EXPECT_EQ(tag->GetTwainInfo(), row.twain);
        EXPECT_EQ(tag->GetDriver(), static_cast<SDKDriverBaseC *>(&driver()));
        if (row.type == TIFF_LONG) {
            // The second argument turns the check off in the expected read, which must give the
            // same value as the plain one.
            EXPECT_EQ(tag->GetLong(0), tag->GetLongCheck(0, false)) << "reads take the checking path";
        }
    }
}

TEST_F(RosterDriver, NumbersFollowTheScannersCapabilities)
{
    started();
    // A reference into the running driver: the rows change its capabilities in place, and GetTagID
    // must follow without a new start.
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
    // Window goes from 0x25, which lacks bit 0x100, to 0x100 and gains its number. ManualTimeout
    // has none at 0x1000 and gets one when 0x10000 is added. Group3Options keeps the same bits and
    // depends on the group3 flag.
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
    // The search by name ignores case.
    EXPECT_EQ(driver().FindTagByNameNE("rEsCaN"), rescan);
    EXPECT_EQ(driver().FindTagNE(0), nullptr) << "number 0 is no tag";
    WORD type = 0;
    // Number 0 is shared by all tags without a number, so it must find none of them, and the type
    // must stay as it was.
    EXPECT_EQ(call(PIX_TAG_GET_TYPE, 0, ptr(&type)), status_of(PIX_ERR_TAG_NOT_FOUND));
    EXPECT_EQ(type, 0);
}

TEST_F(RosterDriver, SettingsFileNamesReplaceTheNames)
{
    started();
    // The flag swaps one set of names for the other: while it is set the plain name finds nothing,
    // and once it is cleared the flatbed name finds nothing.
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
        {&driver().m_DocumentPlace, 0, 2}, // every store; PageSize, selected again, runs them too
        {&driver().m_AutoSize, 1, 2},     {&driver().m_AutoSize, 1, 0}, // only a change; the largest page runs them
        {&driver().m_ModeUI, 2, 1},       {&driver().m_Window, 1, 0},   // Window runs none
    };
    // The order matters: the second AutoSize row expects no run because the first has already
    // stored 1, and that 1 is still in force when PageSizeUI is set below.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tag->GetName());
        clear_log();
        r.tag->UserSetLong(0, r.value);
        EXPECT_EQ(updates(), r.runs);
    }
    clear_log();
    // The log is cleared once for both stores, so the 6 below is their sum. The second store
    // repeats the same page and still runs the rules.
    driver().m_PageSizeUI.UserSetAscii("Letter");
    driver().m_PageSizeUI.UserSetAscii("Letter");
    // Every store runs them, and each selects its page; the first also turns AutoSize off.
    EXPECT_EQ(updates(), 6) << "PageSizeUI runs them after every store";
    // Takes back the 1 that the last row stored in Window.
    driver().m_Window.UserSetLong(0, 0);
}

// A disabled tag offers its disabled value, unless the driver is bulk loading.
TEST_F(RosterDriver, DisabledTagsOfferTheirDisabledChoice)
{
    started();
    SDKTagBaseC &kfactor = driver().m_KFactor;
    // KFactor is enabled for compression 3 alone, so this makes sure that the tag is disabled for
    // the reason the test assumes.
    ASSERT_NE(driver().m_Compression.GetLong(0), 3);
    ASSERT_FALSE(kfactor.IsEnabled());
    SDKChoiceHolderC disabled = kfactor.Choice();
    EXPECT_EQ(disabled.Ref().GetCount(), 1);
    // The disabled choice is still a list, with one entry, so callers need no special case for it.
    EXPECT_EQ(disabled.Ref().GetFlags(), SDK_CHOICE_LIST);
    {
        // Affects choices fetched while the scope lives; the one fetched above keeps its single
        // entry.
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
    // The limits are compared with the tag's own members, so the test holds whatever range the
    // class sets.
    EXPECT_EQ(choice.GetLong(SDK_CHOICE_FIRST), driver().m_Window.low);
    EXPECT_EQ(choice.GetLong(SDK_CHOICE_LAST), driver().m_Window.high);
    EXPECT_EQ(choice.GetLongDefault(0), 0);
    EXPECT_STREQ(driver().m_Window.GetChoiceText(0, 0), " ");
}

} // namespace
