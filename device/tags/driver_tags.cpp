// The roster's answers and the driver-level classes of driver_tags.h.
#include "driver_tags.h"

#include <cstring>
#include <type_traits>

#include "driver_log.h"
#include "text_forms.h"
#include "raise.h"
#include "trace.h"
#include "standard_rows.h"
#include "unit_messages.h"

namespace {

// The rows are in position order: row i is position i + 1.
constexpr bool rows_in_order()
{
    for (int i = 0; i < kDadTagCount; ++i)
        if (kDadTagRows[i].position != i + 1)
            return false;
    return true;
}
static_assert(rows_in_order(), "the roster's positions follow its order");

// The standard row of a framework class, -1 for a class without one.
template <class C, class = void> struct StdRowOf {
    static constexpr LONG value = -1;
};
template <class C> struct StdRowOf<C, std::void_t<decltype(C::kStdRow)>> {
    static constexpr LONG value = C::kStdRow;
};

// A roster row and the standard row of its framework class state the same
// number, under a rule exactly when the standard row has one.
template <int Row> constexpr bool agrees_with_standard_row()
{
    constexpr LONG std = StdRowOf<DadFrameworkClassT<Row>>::value;
    if constexpr (std < 0) {
        return true;
    } else {
        const SDKStdRowC &framework = sdkstd::kRows[std];
        const DadTagRowC &row = kDadTagRows[Row];
        return framework.number == row.number &&
               (framework.numberedWhen != nullptr) == (row.rule != DadNumberRuleC::always);
    }
}
#define DAD_ROSTER_AGREES(pos, name, ...)                                                                      \
    static_assert(agrees_with_standard_row<dad_row::name>(), #name ": the number of its standard row");
DAD_TAG_ROSTER(DAD_ROSTER_AGREES)
#undef DAD_ROSTER_AGREES

} // namespace

// ---- the roster ----

const DadTagRowC *DadFindTagRow(const char *name)
{
    if (!name)
        return nullptr;
    for (const DadTagRowC &row : kDadTagRows)
        if (strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

const char *DadRowName(const DadTagRowC &row, SDKDriverBaseC *driver)
{
    return driver && static_cast<DadTagDriverC *>(driver)->InSettingsFile() ? row.flatbedName : row.name;
}

DadTagDriverC &DadDriverOf(SDKTagBaseC *tag)
{
    SDKTagHostC *driver = tag ? tag->GetDriver() : nullptr;
    if (!driver)
        SDKRaise(PIX_ERR_SOFTWARE);
    return *static_cast<DadTagDriverC *>(driver);
}

LONG DadUpdate(SDKTagBaseC *sender) { return DadDriverOf(sender).update(sender); }

bool DadScanRunning(SDKTagBaseC *tag) { return DadDriverOf(tag).m_scanRunning; }

IUnitDriver *DadFeederOf(SDKTagBaseC *tag) { return DadDriverOf(tag).GetFeederUnit(); }

LONG DadFeederLong(IUnitDriver *feeder, WORD tag, LONG fallback)
{
    LONG value = fallback;
    if (LONG status = DadUnit::TagGetLong(feeder, tag, 0, &value)) {
        DAD_LOG_ERROR(status);
        value = fallback;
    }
    return value;
}

const char *DadChoiceText(SDKTagBaseC *tag, const SDKIdNameC *table, LONG index)
{
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    return SDKTagLocalText(tag, SDKIdName(table, holder.Ref().GetLong(index), ""));
}
