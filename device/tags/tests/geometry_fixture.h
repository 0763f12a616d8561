// The geometry tags' tests: a driver started over the simulator with
// readers of its choices, and a profile writer that keeps the keys.
#pragma once

#include "combined_fixture.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "scan_messages.h"
#include "unit_messages.h"

class GeometryTags : public CombinedTest {
protected:
    long updates() const
    {
        auto entries = log();
        return long(std::count(entries.begin(), entries.end(), "SDK_DRIVERC::update() start"));
    }
    // The values of a LONG choice, or its minimum, maximum and step for a range.
    static std::vector<LONG> values(SDKTagBaseC &tag)
    {
        SDKChoiceHolderC holder = tag.Choice();
        SDKChoiceAnyC &c = holder.Ref();
        if (c.GetFlags() == SDK_CHOICE_RANGE)
            return {c.GetLong(SDK_CHOICE_FIRST), c.GetLong(SDK_CHOICE_LAST), c.GetLong(SDK_CHOICE_STEP)};
        std::vector<LONG> out;
        for (LONG i = 0; i < c.GetCount(); ++i)
            out.push_back(c.GetLong(i));
        return out;
    }
    static LONG default_of(SDKTagBaseC &tag) { return tag.Choice().Ref().GetLongDefault(0); }
    static std::vector<std::string> texts(SDKTagBaseC &tag)
    {
        std::vector<std::string> out;
        for (LONG i = 0, n = tag.Choice().Ref().GetCount(); i < n; ++i)
            out.push_back(tag.GetChoiceText(i, 0));
        return out;
    }
};

// A profile writer that keeps the keys it is given.
inline LONG WINAPI keep_key(LPCSTR, LPCSTR key, LPCSTR, LPVOID user)
{
    static_cast<std::set<std::string> *>(user)->insert(key);
    return 0;
}
