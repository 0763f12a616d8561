// SDKCertStampC: the certification stamp at the very end of a file: a text,
// its length and a digest over the whole file with a mix-in value fed first.
//
//   position from the end   size   content
//   -(N + 18)               N      the text, its terminating zero included
//   -18                     2      N, 16-bit little-endian
//   -16                     16     MD5 of: mix-in, bytes 0 to size - 18, the 2 length bytes
//
// The mix-in value is the setting "CertStampMixIn" (14 hexadecimal digits)
// of the section "Scanner" in SETSCAN.INI, by default the stamping side's
// value. The stamp only decides what the About box shows.
#pragma once

#include <windows.h>

#include "digest.h"

#include <vector>

enum : LONG {
    SDK_STAMP_NONE = 1,     // no valid stamp, or the file could not be read
    SDK_STAMP_VALID = 2,
    SDK_STAMP_MISMATCH = 3, // the digest does not match
};

constexpr size_t SDK_STAMP_MIXIN_SIZE = 7;
constexpr const char *SDK_STAMP_MIXIN_KEY = "CertStampMixIn";

class SDKCertStampC {
public:
    SDKCertStampC();
    SDKCertStampC(const SDKCertStampC &) = delete;
    SDKCertStampC &operator=(const SDKCertStampC &) = delete;

    // Checks the stamp of a file; the result is in the status and the text.
    void Read(const char *fileName);
    // Stamps the file last given to Read with `text` (replacing a valid
    // stamp that Read found); answers the new status.
    LONG Write(const char *text);

    LONG GetStatus() const { return m_status; }
    // The stamp's text, always terminated; null when none was read or written.
    const char *GetText() const { return m_text.empty() ? nullptr : m_text.data(); }
    LONG GetTextLength() const { return m_textLength; }
    const BYTE *GetDigest() const { return m_digest; }

    // The mix-in value in force (the setting, or its default).
    static void MixIn(BYTE value[SDK_STAMP_MIXIN_SIZE]);

private:
    void start(SDKDigestC &digest) const;
    void clear_text();

    LONG m_status = SDK_STAMP_NONE;
    BYTE m_digest[SDK_DIGEST_SIZE] = {};
    std::vector<char> m_text; // N bytes and a terminator
    LONG m_textLength = 0;
    char m_fileName[MAX_PATH] = {0};
};
