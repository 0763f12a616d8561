// MD5 against the test suite of RFC 1321 (appendix A.5).
#include <gtest/gtest.h>

#include "digest.h"

#include <cstdio>
#include <string>

namespace {

// Writes two lower-case digits for each byte, the form in which the expected digests are listed.
std::string hex(const BYTE digest[SDK_DIGEST_SIZE])
{
    std::string s;
    char two[3];
    for (size_t i = 0; i < SDK_DIGEST_SIZE; ++i) {
        snprintf(two, sizeof two, "%02x", digest[i]);
        s += two;
    }
    return s;
}

struct Vector {
    const char *message;
    const char *digest;
};

// The tests below pick entries by index (2 is "abc", 6 the 80-byte message), so new entries belong
// at the end.
const Vector kRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Digest, RfcTestSuite)
{
    for (const Vector &v : kRfcSuite) {
        SCOPED_TRACE(v.message);
        SDKDigestC d;
        d.Update(v.message, strlen(v.message));
        BYTE out[SDK_DIGEST_SIZE];
        d.Final(out);
        EXPECT_EQ(hex(out), v.digest);
    }
}

// The digest must depend on the bytes alone, not on how the calls divide them.
TEST(Digest, PiecesGiveTheSameDigestAsOneUpdate)
{
    const char *message = kRfcSuite[6].message; // 80 bytes: crosses a block
    size_t length = strlen(message);
    // MD5 works in blocks of 64 bytes: 63 leaves a block one byte short, 64 fills it and 65 begins
    // the next. 55 is the most that a block can hold along with the padding byte and the 8-byte
    // length.
    for (size_t split : {size_t(1), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65), size_t(79)}) {
        SCOPED_TRACE(split);
        SDKDigestC d;
        d.Update(message, split);
        d.Update(message + split, length - split);
        BYTE out[SDK_DIGEST_SIZE];
        d.Final(out);
        EXPECT_EQ(hex(out), kRfcSuite[6].digest);
    }
    SDKDigestC bytewise;
    for (size_t i = 0; i < length; ++i)
        bytewise.Update(message + i, 1);
    BYTE out[SDK_DIGEST_SIZE];
    bytewise.Final(out);
    EXPECT_EQ(hex(out), kRfcSuite[6].digest);
    // Init starts over.
    bytewise.Init();
    // Anything left of the 80 bytes or of their count would change the digest of "abc".
    bytewise.Update("abc", 3);
    bytewise.Final(out);
    EXPECT_EQ(hex(out), kRfcSuite[2].digest);
}

} // namespace
