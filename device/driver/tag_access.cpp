// The driver's answers to its tag classes (DadTagDriverC, driver_tags.h).
#include "sdk_driver.h"

#include "raise.h"

// Picks a member tag by its roster row through a generated switch, and passes profile and
// scanner-name questions to the held callback object or scanner information, checking first that
// it exists.
SDKTagBaseC &SDK_DRIVERC::RowTag(int row)
{
    switch (row) {
#define DAD_ROSTER_ROW_TAG(pos, name, ...)                                                                     \
    case dad_row::name:                                                                                        \
        return m_##name;
        DAD_TAG_ROSTER(DAD_ROSTER_ROW_TAG)
#undef DAD_ROSTER_ROW_TAG
    }
    // A reference cannot express "no tag", so a row outside the roster raises.
    SDKRaise(PIX_ERR_SOFTWARE);
}

LONG SDK_DRIVERC::GetDriverProfileInt(const char *key, LONG fallback)
{
    return m_sdk ? m_sdk->GetProfileInt(key, fallback) : fallback;
}

const char *SDK_DRIVERC::GetStiNameWithFlatbed()
{
    return m_scanner_info ? m_scanner_info->sti_name_with_flatbed() : nullptr;
}

void SDK_DRIVERC::GetScannerModelName(char *buffer, size_t size)
{
    // Without scanner information the buffer stays unwritten, so the caller must initialise it.
    if (m_scanner_info)
        m_scanner_info->GetModelName(buffer, size);
}
