// Tables of {id, name} rows, and the one lookup that serves all of them. A
// table ends in its row SDK_ID_OTHER, whose name (null for none) is the name
// of every id the table lacks.
#pragma once

#include <windows.h>

struct SDKIdNameC {
    LONG id;
    const char *name;
};

constexpr LONG SDK_ID_OTHER = LONG(0x80000000);

// The name of the first row with the id; for an id the table lacks, the
// end row's name, or `unknown` when that is null.
inline const char *SDKIdName(const SDKIdNameC *table, LONG id, const char *unknown)
{
    const SDKIdNameC *row = table;
    for (; row->id != SDK_ID_OTHER; ++row)
        if (row->id == id)
            return row->name;
    return row->name ? row->name : unknown;
}
