// Tables of {id, name} rows that end in a row whose name is null, and the
// one lookup that serves all of them.
#pragma once

#include <windows.h>

struct SDKIdNameC {
    LONG id;
    const char *name;
};

// The name of the row with the id; `unknown` when the table has none.
inline const char *SDKIdName(const SDKIdNameC *table, LONG id, const char *unknown)
{
    for (const SDKIdNameC *row = table; row->name; ++row)
        if (row->id == id)
            return row->name;
    return unknown;
}
