// The roster's answers and the driver-level classes of driver_tags.h.
#include "driver_tags.h"

#include <cstring>

#include "driver_log.h"
#include "text_forms.h"
#include "raise.h"
#include "trace.h"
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

const char *DadChoiceText(SDKTagBaseC *tag, const SDKStdTextC *table, LONG index)
{
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    return SDKTagLocalText(tag, SDKStdTableText(table, holder.Ref().GetLong(index)));
}
