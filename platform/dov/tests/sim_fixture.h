// Helpers of the simulator's tests: the installed library with its hooks, a
// scanner-control object with its units, and ISIS message helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dov_hooks.h"
#include "isis.h"
#include "pix_args.h"


// A reset simulator and one scanner-control object with both units.
class SimFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes googletest skip the test body but still run TearDown,
        // which copes with members that are null.
        ASSERT_TRUE(hooks.ok()) << "DOV.dll not installed at " << DovInstalledPath();
        hooks.reset();
        create = hooks.proc<CREATESCANNERCTRLPROC>("CreateScannerCtrl");
        ASSERT_NE(create, nullptr);
    }
    void TearDown() override
    {
        // The order matters: references go first, then the count is checked, and only then is the
        // simulator reset.
        release_all();
        EXPECT_EQ(hooks.liveObjects(), 0) << "every object released";
        hooks.reset();
    }

    // Creates the scanner control and takes both units.
    void open()
    {
        // Each of the four pointers taken here holds a reference that release_all() or the test
        // itself must give back.
        ASSERT_EQ(create(&scanner), S_OK);
        ASSERT_NE(scanner, nullptr);
        ASSERT_EQ(scanner->get_feeder(&feeder), 0);
        ASSERT_EQ(scanner->get_flatbed(&flatbed), 0);
        ASSERT_EQ(scanner->QueryInterface(IID_IDadScanCtrl, reinterpret_cast<void **>(&scan)), S_OK);
    }
    void release_all()
    {
        // Walks over the addresses of the members so that each can be set to null after its
        // release. That makes a second call harmless and skips pointers a test has already
        // released and cleared.
        for (IUnknown **p : {reinterpret_cast<IUnknown **>(&scan), reinterpret_cast<IUnknown **>(&feeder),
                             reinterpret_cast<IUnknown **>(&flatbed), reinterpret_cast<IUnknown **>(&scanner)}) {
            if (*p)
                (*p)->Release();
            *p = nullptr;
        }
    }

    // Feeder requests.
    LONG getLong(WORD tag, WORD index, LONG *v) { return feeder->DrvSend(PIX_TAG_GET_LONG, tag_arg(tag, index), ptr(v)); }
    LONG getLong(WORD tag)
    {
        // An unlikely value, returned if the feeder writes nothing.
        LONG v = -12345;
        EXPECT_EQ(getLong(tag, 0, &v), 0) << "tag " << tag;
        return v;
    }
    // The value itself travels in the last parameter, where the get requests pass a pointer.
    LONG setLong(WORD tag, LONG v, WORD index = 0) { return feeder->DrvSend(PIX_TAG_SET_LONG, tag_arg(tag, index), v); }
    LONG setRational(WORD tag, LONG n, LONG d)
    {
        // Rationals travel as two LONGs, numerator first, behind one pointer.
        LONG r[2] = {n, d};
        return feeder->DrvSend(PIX_TAG_SET_RATIONAL, tag, ptr(r));
    }
    std::pair<LONG, LONG> getRational(WORD tag)
    {
        LONG r[2] = {0, 0};
        EXPECT_EQ(feeder->DrvSend(PIX_TAG_GET_RATIONAL, tag, ptr(r)), 0) << "tag " << tag;
        return {r[0], r[1]};
    }
    LONG setAscii(WORD tag, const char *text) { return feeder->DrvSend(PIX_TAG_SET_ASCII, tag, ptr(text)); }
    std::string getAscii(WORD tag)
    {
        char text[256] = {0};
        // The index half of the argument carries the buffer size here, 256.
        EXPECT_EQ(feeder->DrvSend(PIX_TAG_GET_ASCII, tag_arg(tag, sizeof text), ptr(text)), 0) << "tag " << tag;
        return text;
    }
    LONG choiceCount(WORD tag)
    {
        // The count is written as a WORD, so it is received in one and widened on return.
        WORD n = 0;
        EXPECT_EQ(feeder->DrvSend(PIX_CHOICE_GET_COUNT, tag, ptr(&n)), 0) << "tag " << tag;
        return n;
    }
    LONG choiceLong(WORD tag, WORD index, LONG *v)
    {
        return feeder->DrvSend(PIX_CHOICE_GET_LONG, tag_arg(tag, index), ptr(v));
    }

    std::vector<std::string> journal() const
    {
        std::vector<std::string> out;
        // The strings are copied out, so a later clearJournal() does not affect the result.
        for (LONG i = 0, n = hooks.entries(); i < n; ++i)
            out.push_back(hooks.entry(i));
        return out;
    }

    DovHooks hooks;
    CREATESCANNERCTRLPROC create = nullptr;
    IScannerCtrl *scanner = nullptr;
    IUnitDriver *feeder = nullptr;
    IUnitDriver *flatbed = nullptr;
    IDadScanCtrl *scan = nullptr;
};
