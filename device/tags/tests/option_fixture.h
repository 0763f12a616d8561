// A started driver for the option tags' tests, with readers of choices and
// of the driver log.
#pragma once

#include "combined_fixture.h"

#include <algorithm>

struct ChoiceView {
    LONG flags = 0;
    std::vector<LONG> values;
    LONG def = 0;
};

inline ChoiceView view(SDKTagBaseC &tag)
{
    SDKChoiceHolderC holder = tag.Choice();
    SDKChoiceAnyC &c = holder.Ref();
    ChoiceView v;
    v.flags = c.GetFlags();
    if (v.flags == SDK_CHOICE_RANGE) {
        v.values = {c.GetLong(SDK_CHOICE_FIRST), c.GetLong(SDK_CHOICE_LAST), c.GetLong(SDK_CHOICE_STEP)};
    } else {
        for (LONG i = 0; i < c.GetCount(); ++i)
            v.values.push_back(c.GetLong(i));
    }
    v.def = c.GetLongDefault(0);
    return v;
}

inline std::vector<std::string> ascii_choices(SDKTagBaseC &tag)
{
    SDKChoiceHolderC holder = tag.Choice();
    std::vector<std::string> out;
    for (LONG i = 0; i < holder.Ref().GetCount(); ++i)
        out.push_back(holder.Ref().GetAscii(i));
    return out;
}

class OptionTags : public CombinedTest {
protected:
    void SetUp() override
    {
        CombinedTest::SetUp();
        if (!HasFatalFailure())
            started();
    }
    // Sets element 0 of a tag without its class's rules.
    void plain_long(SDKTagBaseC &t, LONG value) { static_cast<SDKTagLongC &>(t).SDKTagLongC::SetLong(0, value); }
    // Internal failures of the option tags' classes in the driver log.
    long logged_errors(LONG status) const
    {
        const std::string prefix = "error " + std::to_string(status) + " option_tags.cpp";
        auto entries = log();
        return long(std::count_if(entries.begin(), entries.end(),
                                  [&](const std::string &e) { return e.rfind(prefix, 0) == 0; }));
    }
    long updates() const
    {
        auto entries = log();
        return long(std::count(entries.begin(), entries.end(), "SDK_DRIVERC::update() start"));
    }
};
