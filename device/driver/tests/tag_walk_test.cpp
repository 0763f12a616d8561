// Every numbered row of the roster walked through PixMain of the installed
// module on the simulated scanner, whose description offers what each of
// the rows' number rules asks for.
#include "module_fixture.h"
#include "tag_roster.h"
#include "tag_walk.h"

#include <algorithm>

namespace {

class RosterWalk : public InstalledModule {
protected:
    void SetUp() override
    {
        InstalledModule::SetUp();
        hooks.setSDKDef(kScanTypeKey, kScanTypes);
        hooks.setSDKDef(kBitonalCompressionKey, kBitonalCompressions);
        // The driver's own tags answer, not the feeder's of the same number.
        for (const DadTagRowC &row : kDadTagRows)
            if (row.number != ISIS_TAG_NONE)
                hooks.setRoute(row.number, DOV_ROUTE_FLATBED_ONLY);
    }

    // The numbers of the merged tag list (tag 0).
    std::vector<WORD> tag_list(const ModuleDriver &d)
    {
        LONG count = 0;
        EXPECT_EQ(d.pixMain(d.block, PIX_TAG_GET_LENGTH, 0, ptr(&count)), 0);
        std::vector<WORD> out;
        for (LONG i = 0; i < count; ++i) {
            LONG tag = 0;
            EXPECT_EQ(d.pixMain(d.block, PIX_TAG_GET_LONG, LONG(MAKELONG(0, i)), ptr(&tag)), 0);
            out.push_back(WORD(tag));
        }
        return out;
    }

    // Scan types with the manual feed (0x11000) and a back-side window (0x80).
    static constexpr LONG kScanTypeKey = 11100, kScanTypes = 0x11CBD;
    // Uncompressed and Group 3 one-dimensional bitonal images.
    static constexpr LONG kBitonalCompressionKey = 1004, kBitonalCompressions = 3;
};

// The tag list holds the numbered rows first, in roster order, each under
// the number applications use; every one of them walks as its row says.
TEST_F(RosterWalk, EveryNumberedRowAnswersAsItsRowSays)
{
    LoadedModule m(installed_driver());
    ASSERT_NE(m.handle(), nullptr) << installed_driver();
    ModuleDriver d(m);
    ASSERT_EQ(d.create(), 0);
    ASSERT_EQ(d.start(), 0);
    const std::vector<WORD> listed = tag_list(d);
    auto call = [&](DWORD message, LONG lParam1, LONG lParam2) {
        return d.pixMain(d.block, message, lParam1, lParam2);
    };
    size_t position = 0;
    for (const DadTagRowC &row : kDadTagRows) {
        if (row.number == ISIS_TAG_NONE)
            continue;
        SCOPED_TRACE(row.name);
        TagWalkC w;
        w.call = call;
        w.number = row.answers == DadAnswersC::renamed ? WORD(ISIS_TAG_MANUAL_FEED) : row.number;
        w.readsSet = row.answers != DadAnswersC::own;
        w.defaultKept = row.answers == DadAnswersC::kept;
        w.defaultAll = true;
        ASSERT_LT(position, listed.size());
        EXPECT_EQ(listed[position++], w.number) << "the tag list's place of the row";
        DWORD twain = 0xEEEE;
        EXPECT_EQ(call(PIX_TAG_GET_TWAININFO, w.number, ptr(&twain)), 0);
        EXPECT_EQ(twain, row.twain) << "the row's TWAIN word";
        if (const DadListRowC *list = DadFindList(int(&row - kDadTagRows))) {
            w.list.assign(list->values, list->values + list->count);
            w.listDefault = list->defaultValue;
        }
        WalkTag(w, row.type);
    }
    EXPECT_EQ(position, 75u) << "every row numbered under the rules that this scanner meets";
}

} // namespace
