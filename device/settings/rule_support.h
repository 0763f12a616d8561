// What the update rules share: sender tests, reads and plain stores of the
// driver's tags, and the feeder requests of element 0.
#pragma once

#include "driver_log.h"
#include "driver_tags.h"
#include "unit_messages.h"

namespace dad_rules {

template <int Row> bool Is(DadTagDriverC &d, SDKTagBaseC *sender) { return sender == &d.Tag<Row>(); }
template <int Row> LONG Value(DadTagDriverC &d) { return d.Tag<Row>().GetLong(0); }
// The plain store: no validation, no rules.
template <int Row> void Store(DadTagDriverC &d, LONG value) { d.Tag<Row>().SDKTagLongC::SetLong(0, value); }

// feeder `tag` := value; a failure is logged.
inline void FeederSet(DadTagDriverC &d, WORD tag, LONG value)
{
    if (LONG status = DadUnit::TagSetLong(d.GetFeederUnit(), tag, 0, value))
        DAD_LOG_ERROR(status);
}

// feeder `tag` := value; a failure is logged with `failure` (its "%d" the status).
inline void FeederSetLogged(IUnitDriver *feeder, WORD tag, LONG value, const char *failure)
{
    if (LONG status = DadUnit::TagSetLong(feeder, tag, 0, value))
        WriteDriverLog(failure, int(status));
}

// The feeder's `tag`, `fallback` when the read fails (logged).
inline LONG FeederGet(DadTagDriverC &d, WORD tag, LONG fallback = 0)
{
    return DadFeederLong(d.GetFeederUnit(), tag, fallback);
}

} // namespace dad_rules

// The feeder takes `read`, the driver's read of the shared tag of `row`,
// when its row of the shared tags (update_rules.cpp) says it takes it.
void DadPushShared(DadTagDriverC &d, int row, LONG read);
