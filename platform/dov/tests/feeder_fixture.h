// The feeder unit's tests: an opened scanner control whose feeder answers
// through DrvSend, its tags read and written as text.
#pragma once

#include "sim_fixture.h"

#include <cstdlib>

class Feeder : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        open();
    }

    // The tag's value as text, read as its type: "4", "401/2", "None".
    std::string read(WORD tag)
    {
        WORD type = 0;
        EXPECT_EQ(feeder->DrvSend(PIX_TAG_GET_TYPE, tag, ptr(&type)), 0) << "tag " << tag;
        if (type == TIFF_ASCII)
            return getAscii(tag);
        if (type == TIFF_LONG)
            return std::to_string(getLong(tag));
        std::pair<LONG, LONG> r = getRational(tag);
        return std::to_string(r.first) + "/" + std::to_string(r.second);
    }
    // Sets the tag from such a text.
    LONG write(WORD tag, const std::string &text)
    {
        WORD type = 0;
        feeder->DrvSend(PIX_TAG_GET_TYPE, tag, ptr(&type));
        if (type == TIFF_ASCII)
            return setAscii(tag, text.c_str());
        if (type == TIFF_LONG)
            return setLong(tag, atol(text.c_str()));
        return setRational(tag, atol(text.c_str()), atol(text.c_str() + text.find('/') + 1));
    }
    // The journal entries that start with `prefix`.
    std::vector<std::string> entries(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &e : journal())
            if (e.compare(0, prefix.size(), prefix) == 0)
                out.push_back(e);
        return out;
    }
};

using V = DOV_TEST_VALUE;
const V kNone = {0, 1, nullptr};
