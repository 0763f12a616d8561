/*
 * Scans the table row by row while tracking the group that the latest group row opened; both
 * getters take the first match and otherwise return the caller's default. Only the end row stops a
 * failed search.
 */
#include "default_values.h"

const SDKDefaultValueRowC *SDKDefaultValuesC::Find(LONG group, LONG id) const
{
    if (!m_table)
        return nullptr;
    LONG running = SDK_DEFAULT_GROUP;
    for (const SDKDefaultValueRowC *row = m_table; row->id != SDK_DEFAULT_END; ++row) {
        if (row->id == SDK_DEFAULT_GROUP)
            running = LONG(row->value);
        else if (row->id == id && running == group)
            return row;
    }
    return nullptr;
}

LONG SDKDefaultValuesC::GetLong(LONG id, LONG defaultValue) const
{
    const SDKDefaultValueRowC *row = Find(m_group, id);
    return row ? LONG(row->value) : defaultValue;
}

const char *SDKDefaultValuesC::GetString(LONG id, const char *defaultText) const
{
    // Text key 3000 is searched as 0x80000BB8, apart from number 3000.
    const SDKDefaultValueRowC *row = Find(m_group, LONG(DWORD(id) | SDK_DEFAULT_TEXT_BIT));
    return row && row->value ? reinterpret_cast<const char *>(row->value) : defaultText;
}
