// SDKDefaultValuesC: a read-only view of the device layer's keyed table of
// numbers and texts, grouped by model.
#pragma once

#include <windows.h>

// One row, 8 bytes. Ids: -1 opens a group (value: the group's number),
// 0 ends the table, -2 marks a deleted row, a positive id is a number, and
// an id with bit 31 set is the text of that key (value: the text's address).
// Rows before the first group row belong to group -1.
struct SDKDefaultValueRowC {
    LONG id;
    LONG_PTR value;
};

static_assert(sizeof(SDKDefaultValueRowC) == 8, "rows are 8 bytes");

constexpr LONG SDK_DEFAULT_GROUP = -1;
constexpr LONG SDK_DEFAULT_END = 0;
constexpr LONG SDK_DEFAULT_DELETED = -2;
constexpr DWORD SDK_DEFAULT_TEXT_BIT = 0x80000000;

// Row builders for a table: SDKDefaultGroup(150), SDKDefaultNumber(12003, 1000),
// SDKDefaultText(3000, "Letter - 8.5 x 11 in,8 1/2 in,11 in"), SDKDefaultEnd().
inline SDKDefaultValueRowC SDKDefaultGroup(LONG group) { return {SDK_DEFAULT_GROUP, group}; }
inline SDKDefaultValueRowC SDKDefaultNumber(LONG key, LONG value) { return {key, value}; }
inline SDKDefaultValueRowC SDKDefaultText(LONG key, const char *text)
{
    return {LONG(DWORD(key) | SDK_DEFAULT_TEXT_BIT), reinterpret_cast<LONG_PTR>(text)};
}
inline SDKDefaultValueRowC SDKDefaultEnd() { return {SDK_DEFAULT_END, 0}; }

class SDKDefaultValuesC {
public:
    // A null table answers every lookup with its default.
    SDKDefaultValuesC(const SDKDefaultValueRowC *table, LONG group) : m_group(group), m_table(table) {}

    // The first row of the id in the group, or null.
    const SDKDefaultValueRowC *Find(LONG group, LONG id) const;
    // The number of key `id` in the view's group, or the default.
    LONG GetLong(LONG id, LONG defaultValue) const;
    // The text of key `id` in the view's group, or the default.
    const char *GetString(LONG id, const char *defaultText) const;

private:
    LONG m_group;
    const SDKDefaultValueRowC *m_table;
};
