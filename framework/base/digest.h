// SDKDigestC: the MD5 message digest of RFC 1321, in its three steps:
// start, feed bytes, finish to 16 bytes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

constexpr size_t SDK_DIGEST_SIZE = 16;

class SDKDigestC {
public:
    SDKDigestC() { Init(); }

    void Init();
    void Update(const void *data, size_t length);
    // Writes the digest; the object must be started again before reuse.
    void Final(BYTE digest[SDK_DIGEST_SIZE]);

private:
    void transform(const BYTE block[64]);

    uint32_t m_state[4];
    uint64_t m_bits; // message length so far
    BYTE m_buffer[64];
};
