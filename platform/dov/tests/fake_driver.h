// A stand-in for the driver's callback object: it answers the driver's own
// tags from a table, records what the library puts into the scan queue and
// counts device locks; and a scan-data sink that keeps every chunk.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sim_fixture.h"

// Plays the driver's side of the library's callbacks and collects scanned bytes. A test fills
// longs and rationals, which answer looks up for DrvSend and FlatbedDrvSend, and afterwards reads
// puts, last or the counters. CollectSink appends a chunk's bytes to data and its length to
// chunks. The status fields let a test make a lock or a data call fail.
class FakeDriver : public IDadSDKDriverC {
public:
    struct Put {
        WORD tag;
        WORD kind;
        LONG value;  // a long, the numerator of a rational
        LONG value2; // the denominator
    };

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    // No references are counted: the test owns the object and must keep it alive as long as the
    // library may call it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LONG STDMETHODCALLTYPE PutTags(WORD tag, WORD kind, LONG value) override
    {
        Put p = {tag, kind, value, 0};
        if (kind == DOV_PUT_RATIONAL) {
            // For a rational the LONG carries the address of two LONGs; both are copied now, so
            // the record does not depend on the caller's memory later.
            const LONG *r = reinterpret_cast<const LONG *>(INT_PTR(value));
            p.value = r[0];
            p.value2 = r[1];
        }
        puts.push_back(p);
        return 0;
    }
    // Tag requests are answered from `longs` and `rationals`.
    LONG STDMETHODCALLTYPE DrvSend(WORD message, LONG lParam1, LONG lParam2) override
    {
        ++drvSends;
        return answer(message, lParam1, lParam2);
    }
    LONG STDMETHODCALLTYPE FeederDrvSend(WORD, LONG, LONG) override { return 0; }
    LONG STDMETHODCALLTYPE FlatbedDrvSend(WORD message, LONG lParam1, LONG lParam2) override
    {
        return answer(message, lParam1, lParam2);
    }
    BYTE STDMETHODCALLTYPE IsScanCancel() override { return 0; }
    BYTE STDMETHODCALLTYPE IsScanStop() override { return 0; }
    BYTE STDMETHODCALLTYPE IsScanning() override { return 1; }
    LONG STDMETHODCALLTYPE LockDevice(DWORD, LONG *count) override
    {
        ++locks;
        // The depth reported is locks less unlocks, this lock included; the lock counts even when
        // lockStatus reports a failure.
        if (count)
            *count = locks - unlocks;
        return lockStatus;
    }
    LONG STDMETHODCALLTYPE UnlockDevice() override { return ++unlocks, 0; }
    void STDMETHODCALLTYPE Destroy() override {}

    LONG answer(WORD message, LONG lParam1, LONG lParam2)
    {
        WORD tag = LOWORD(DWORD(lParam1));
        // count is asked before indexing because operator[] would insert a 0 for an unknown tag,
        // and later requests would find it.
        if (message == PIX_TAG_GET_LONG && longs.count(tag)) {
            *reinterpret_cast<LONG *>(INT_PTR(lParam2)) = longs[tag];
            return 0;
        }
        if (message == PIX_TAG_GET_RATIONAL && rationals.count(tag)) {
            LONG *r = reinterpret_cast<LONG *>(INT_PTR(lParam2));
            r[0] = rationals[tag].first;
            r[1] = rationals[tag].second;
            return 0;
        }
        return PIX_ERR_TAG_NOT_FOUND;
    }

    // The last value put for a tag, or -1.
    LONG last(WORD tag) const
    {
        // Searches from the newest put backwards; a rational gives its numerator alone, and a
        // stored -1 looks the same as no put.
        for (auto it = puts.rbegin(); it != puts.rend(); ++it)
            if (it->tag == tag)
                return it->value;
        return -1;
    }

    std::map<WORD, LONG> longs;
    std::map<WORD, std::pair<LONG, LONG>> rationals;
    std::vector<Put> puts;
    LONG drvSends = 0;
    LONG locks = 0, unlocks = 0;
    LONG lockStatus = 0;
};

class CollectSink : public IScanDataSink {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LONG STDMETHODCALLTYPE SetData(const void *bytes, DWORD length) override
    {
        if (!bytes)
            return PIX_ERR_SOFTWARE;
        const BYTE *b = static_cast<const BYTE *>(bytes);
        data.insert(data.end(), b, b + length);
        chunks.push_back(length);
        // The chunk is already kept when status is returned, so a test that makes SetData fail
        // still sees the bytes offered.
        return status;
    }
    void STDMETHODCALLTYPE Destroy() override {}

    std::vector<BYTE> data;
    std::vector<DWORD> chunks;
    LONG status = 0;
};
