// The certification stamp: written, read back, damaged and replaced.
#include <gtest/gtest.h>

#include "cert_stamp.h"
#include "ini_fixture.h"

#include <fstream>
#include <string>

namespace {

// Gives each test a fresh unstamped file and the default mix-in. A stamped file is the body, the
// text with its terminator, a two-byte length and a 16-byte digest, so a stamp adds the text's
// bytes plus 18.
class CertStampTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A mix-in left in the settings by another test would change which digests match.
        ini_set("Scanner", SDK_STAMP_MIXIN_KEY, nullptr);
        path = temp_path("sdk_stamp_test.bin");
        // As 7 and 256 share no factor, the pattern runs through all 256 byte values, zero and
        // line ends included.
        for (int i = 0; i < 40000; ++i) // more than two read pieces
            body.push_back(char(i * 7));
        put(body);
    }
    void TearDown() override
    {
        ini_set("Scanner", SDK_STAMP_MIXIN_KEY, nullptr);
        DeleteFileA(path.c_str());
    }

    void put(const std::string &bytes)
    {
        // Binary mode keeps line-end bytes from being expanded, which would change the file's
        // size.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    // Stamps the file as it stands (after a Read of it) and answers the status.
    LONG stamp(const char *text)
    {
        SDKCertStampC s;
        s.Read(path.c_str());
        return s.Write(text);
    }

    // Reads with a new object, so nothing kept from an earlier read can answer for the file as it
    // is now.
    LONG status_now()
    {
        SDKCertStampC s;
        s.Read(path.c_str());
        return s.GetStatus();
    }

    std::string path;
    std::string body;
};

TEST_F(CertStampTest, AStampedFileReadsBackItsText)
{
    SDKCertStampC before;
    before.Read(path.c_str());
    EXPECT_EQ(before.GetStatus(), SDK_STAMP_MISMATCH) << "a file without a stamp";
    EXPECT_EQ(before.GetText(), nullptr);
    // A mismatch does not prevent stamping: the whole file then counts as the body.
    EXPECT_EQ(before.Write("1"), SDK_STAMP_VALID);

    std::string file = read_file(path);
    ASSERT_EQ(file.size(), body.size() + 2 + 18);
    EXPECT_EQ(file.substr(0, body.size()), body);
    // "1" and its terminator, then the length 2 with its low byte first. The explicit count of 4
    // keeps the embedded zeros in the expected string.
    EXPECT_EQ(file.substr(body.size(), 4), std::string("1\0\2\0", 4));

    SDKCertStampC after;
    after.Read(path.c_str());
    EXPECT_EQ(after.GetStatus(), SDK_STAMP_VALID);
    EXPECT_EQ(after.GetTextLength(), 2);
    EXPECT_STREQ(after.GetText(), "1");
    EXPECT_EQ(memcmp(after.GetDigest(), file.data() + file.size() - 16, 16), 0);
}

TEST_F(CertStampTest, ChangingAnyByteBreaksTheStamp)
{
    ASSERT_EQ(stamp("1"), SDK_STAMP_VALID);
    const std::string good = read_file(path);
    // In order: the first, middle and last body byte, the text, its terminator, both length bytes,
    // and the first and last digest byte.
    const size_t at[] = {0, body.size() / 2, body.size() - 1, body.size(), body.size() + 1,
                         body.size() + 2, body.size() + 3, body.size() + 4, good.size() - 1};
    for (size_t i : at) {
        SCOPED_TRACE(i);
        std::string bad = good;
        bad[i] = char(bad[i] ^ 0x01);
        put(bad);
        EXPECT_EQ(status_now(), SDK_STAMP_MISMATCH);
    }
    put(good);
    EXPECT_EQ(status_now(), SDK_STAMP_VALID);
}

TEST_F(CertStampTest, StampingAgainReplacesTheStamp)
{
    ASSERT_EQ(stamp("1"), SDK_STAMP_VALID);
    ASSERT_EQ(stamp("1 certified"), SDK_STAMP_VALID);
    std::string file = read_file(path);
    // "1 certified" takes 11 characters and a terminator, hence 12; the 2 + 18 bytes of the first
    // stamp are gone.
    EXPECT_EQ(file.size(), body.size() + 12 + 18);
    EXPECT_EQ(file.substr(0, body.size()), body);
    SDKCertStampC s;
    s.Read(path.c_str());
    EXPECT_EQ(s.GetStatus(), SDK_STAMP_VALID);
    EXPECT_STREQ(s.GetText(), "1 certified");

    // Over a damaged stamp the old bytes stay part of the body.
    std::string bad = file;
    // One changed body byte makes the stamp unrecognisable, so the next Write appends behind it
    // instead of replacing it.
    bad[0] = char(bad[0] ^ 0x01);
    put(bad);
    ASSERT_EQ(stamp("2"), SDK_STAMP_VALID);
    EXPECT_EQ(read_file(path).size(), bad.size() + 2 + 18);
}

TEST_F(CertStampTest, MissingShortAndUnreadableFilesHaveNoStamp)
{
    SDKCertStampC s;
    s.Read(temp_path("sdk_stamp_no_such_file.bin").c_str());
    EXPECT_EQ(s.GetStatus(), SDK_STAMP_NONE);
    EXPECT_EQ(s.Write("1"), SDK_STAMP_NONE) << "nothing to stamp";
    EXPECT_EQ(GetFileAttributesA(temp_path("sdk_stamp_no_such_file.bin").c_str()), INVALID_FILE_ATTRIBUTES);

    // Length and digest alone take 18 bytes, so 17 is the largest size that cannot hold a stamp.
    for (size_t size : {size_t(0), size_t(1), size_t(17)}) {
        SCOPED_TRACE(size);
        put(std::string(size, 'x'));
        EXPECT_EQ(status_now(), SDK_STAMP_NONE);
    }
    // From 18 bytes on there is a digest to compare, and the answer changes from no stamp to a
    // mismatch.
    put(std::string(18, 'x'));
    EXPECT_EQ(status_now(), SDK_STAMP_MISMATCH);

    SDKCertStampC never;
    EXPECT_EQ(never.Write("1"), SDK_STAMP_NONE) << "no file was read";
    // A null text is refused even though this object has read an existing file.
    SDKCertStampC null;
    null.Read(path.c_str());
    EXPECT_EQ(null.Write(nullptr), SDK_STAMP_NONE);
}

TEST_F(CertStampTest, ALengthBeyondTheFileIsNoStamp)
{
    // A digest that matches while the length claims more than the file holds.
    ini_set("Scanner", SDK_STAMP_MIXIN_KEY, "00000000000000");
    std::string file = "abc";
    file += std::string("\x40\x00", 2); // N = 64
    // The length field claims 64 bytes of text where only the three of "abc" come before it.
    SDKDigestC d;
    const BYTE zeros[7] = {0};
    // The mix-in's seven bytes go into the digest first, then the file up to the digest itself.
    // The length must be included, or the test would end in a mismatch and never reach the length
    // check.
    d.Update(zeros, 7);
    d.Update(file.data(), file.size());
    BYTE digest[16];
    d.Final(digest);
    file.append(reinterpret_cast<char *>(digest), 16);
    put(file);
    SDKCertStampC s;
    s.Read(path.c_str());
    EXPECT_EQ(s.GetStatus(), SDK_STAMP_NONE);
    EXPECT_EQ(s.GetText(), nullptr);
    EXPECT_EQ(s.GetTextLength(), 0);
}

TEST_F(CertStampTest, TheMixInComesFromTheSettings)
{
    ASSERT_EQ(stamp("1"), SDK_STAMP_VALID); // with the default
    ini_set("Scanner", SDK_STAMP_MIXIN_KEY, "4D35A1C2087EB9");
    EXPECT_EQ(status_now(), SDK_STAMP_VALID) << "the default written out";
    // The hex digits may be in either case.
    ini_set("Scanner", SDK_STAMP_MIXIN_KEY, "4d35a1c2087eb9");
    EXPECT_EQ(status_now(), SDK_STAMP_VALID);
    // Only the last digit differs, which is enough to change the digest.
    ini_set("Scanner", SDK_STAMP_MIXIN_KEY, "4D35A1C2087EB8");
    EXPECT_EQ(status_now(), SDK_STAMP_MISMATCH);
    // One digit short, a character that is not hex, a 0x prefix, and two digits too many.
    for (const char *malformed : {"4D35A1C2087EB", "4D35A1C2087EBZ", "0x35A1C2087EB9", "4D35A1C2087EB900"}) {
        SCOPED_TRACE(malformed);
        ini_set("Scanner", SDK_STAMP_MIXIN_KEY, malformed);
        EXPECT_EQ(status_now(), SDK_STAMP_VALID) << "a malformed setting falls back to the default";
    }
    ini_set("Scanner", SDK_STAMP_MIXIN_KEY, "00000000000000");
    ASSERT_EQ(stamp("1"), SDK_STAMP_VALID);
    // Each stamp of "1" takes 2 + 18 = 20 bytes.
    EXPECT_EQ(read_file(path).size(), body.size() + 2 * 20) << "a stamp that reads as damaged is kept as body";
    EXPECT_EQ(status_now(), SDK_STAMP_VALID);
}

} // namespace
