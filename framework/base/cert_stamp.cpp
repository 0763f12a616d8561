/*
 * Checks and writes stamps by streaming the file through the digest in pieces, so its size does
 * not matter for memory. Read and Write both begin with start(), which feeds the mix-in, and must
 * then feed the same byte sequence, or a stamp written here would not verify. Read leaves the file
 * name, status and text length behind, and Write uses them to find the file and cut off a valid
 * stamp, so Read has to come first. A failed step ends either call with SDK_STAMP_NONE.
 */
#include "cert_stamp.h"

#include "trace.h"
#include "win_handles.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr LONGLONG kTrailer = 18; // length bytes and digest
constexpr DWORD kPiece = 16384;
constexpr size_t kMaxText = 0xFFFF; // N is 16-bit, terminator included
constexpr const char *kIniFile = "SETSCAN.INI";
constexpr const char *kSection = "Scanner";
// The stamping side's value; stamped files check against it unless the setting says otherwise.
constexpr const char *kDefaultMixIn = "4D35A1C2087EB9";

bool parse_mix_in(const char *text, BYTE value[SDK_STAMP_MIXIN_SIZE])
{
    if (strlen(text) != 2 * SDK_STAMP_MIXIN_SIZE)
        return false;
    for (size_t i = 0; i < SDK_STAMP_MIXIN_SIZE; ++i) {
        unsigned byte = 0;
        char pair[3] = {text[2 * i], text[2 * i + 1], 0};
        char *end = nullptr;
        byte = unsigned(strtoul(pair, &end, 16));
        // strtoul alone would accept a leading blank or sign, so the first character is tested
        // separately; the end pointer catches a bad second one, as in "4G", where parsing stops at
        // the G.
        if (!end || *end || !isxdigit(static_cast<unsigned char>(pair[0])))
            return false;
        value[i] = BYTE(byte);
    }
    return true;
}

bool read_exact(HANDLE file, void *buffer, DWORD size)
{
    // ReadFile also succeeds with fewer bytes at the end of a file, so the count must match too.
    DWORD got = 0;
    return ReadFile(file, buffer, size, &got, nullptr) && got == size;
}

bool write_exact(HANDLE file, const void *buffer, DWORD size)
{
    DWORD put = 0;
    return WriteFile(file, buffer, size, &put, nullptr) && put == size;
}

// Feeds `length` bytes from the file's current position to the digest.
bool feed(HANDLE file, LONGLONG length, SDKDigestC &digest)
{
    std::vector<BYTE> piece(kPiece);
    while (length > 0) {
        DWORD n = length < kPiece ? DWORD(length) : kPiece;
        if (!read_exact(file, piece.data(), n))
            return false;
        digest.Update(piece.data(), n);
        length -= n;
    }
    return true;
}

LONGLONG file_size(HANDLE file)
{
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

bool seek(HANDLE file, LONGLONG position)
{
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

} // namespace

SDKCertStampC::SDKCertStampC() = default;

void SDKCertStampC::MixIn(BYTE value[SDK_STAMP_MIXIN_SIZE])
{
    char text[64] = {0};
    // The buffer is larger than 14 digits need, so an overlong setting still shows its wrong
    // length instead of being cut to a valid one.
    GetPrivateProfileStringA(kSection, SDK_STAMP_MIXIN_KEY, kDefaultMixIn, text, sizeof text, kIniFile);
    if (!parse_mix_in(text, value)) {
        SDKPrintf("CertStamp: setting %s is not 14 hexadecimal digits; using the default\n", SDK_STAMP_MIXIN_KEY);
        parse_mix_in(kDefaultMixIn, value);
    }
}

void SDKCertStampC::start(SDKDigestC &digest) const
{
    BYTE mix[SDK_STAMP_MIXIN_SIZE];
    MixIn(mix);
    digest.Init();
    digest.Update(mix, sizeof mix);
    SecureZeroMemory(mix, sizeof mix);
}

void SDKCertStampC::clear_text()
{
    m_text.clear();
    m_textLength = 0;
}

void SDKCertStampC::Read(const char *fileName)
{
    m_fileName[0] = 0;
    if (fileName) {
        strncpy(m_fileName, fileName, sizeof m_fileName - 1);
        m_fileName[sizeof m_fileName - 1] = 0;
    }
    m_status = SDK_STAMP_NONE;
    clear_text();
    SDKDigestC digest;
    start(digest);

    SDKHandleC file(CreateFileA(m_fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        return;
    LONGLONG size = file_size(file.Get());
    if (size < kTrailer) // too short to hold a stamp
        return;
    if (!feed(file.Get(), size - kTrailer, digest))
        return;
    BYTE length[2];
    if (!read_exact(file.Get(), length, sizeof length))
        return;
    // The length bytes belong to the digest but the stored digest does not, so the sum is finished
    // before the last 16 bytes are read.
    digest.Update(length, sizeof length);
    digest.Final(m_digest);
    BYTE stored[SDK_DIGEST_SIZE];
    if (!read_exact(file.Get(), stored, sizeof stored))
        return;
    if (memcmp(stored, m_digest, sizeof stored) != 0) {
        m_status = SDK_STAMP_MISMATCH;
        return;
    }
    // Length bytes 03 00 give n = 3, so the text starts 3 + 18 = 21 bytes before the end. A length
    // that reaches beyond the start of the file is refused.
    LONGLONG n = LONGLONG(length[0]) | (LONGLONG(length[1]) << 8);
    if (n + kTrailer > size || !seek(file.Get(), size - n - kTrailer))
        return;
    // The extra zero byte keeps GetText terminated even if the stored text has no terminator.
    std::vector<char> text(size_t(n) + 1, 0);
    if (!read_exact(file.Get(), text.data(), DWORD(n)))
        return;
    m_text.swap(text);
    m_textLength = LONG(n);
    m_status = SDK_STAMP_VALID;
}

LONG SDKCertStampC::Write(const char *text)
{
    // Both values must be saved before the reset below. Only a valid stamp is replaced; after a
    // mismatch the old bytes count as body and the new stamp follows them.
    bool replace = m_status == SDK_STAMP_VALID;
    LONG oldLength = m_textLength;
    m_status = SDK_STAMP_NONE;
    clear_text();
    size_t n = text ? strlen(text) + 1 : 0;
    if (!text || n > kMaxText)
        return m_status;
    SDKDigestC digest;
    start(digest);

    SDKHandleC file(CreateFileA(m_fileName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return m_status;
    LONGLONG body = file_size(file.Get());
    if (body < 0)
        return m_status;
    // For a 121-byte file whose old text takes 3 bytes, the body becomes 100. The comparison keeps
    // it from going negative if the file has shrunk since Read.
    if (replace && LONGLONG(oldLength) + kTrailer <= body)
        body -= LONGLONG(oldLength) + kTrailer;
    // The body is digested before the file is cut there, so a read error leaves the file
    // unchanged.
    if (!feed(file.Get(), body, digest) || !seek(file.Get(), body) || !SetEndOfFile(file.Get()))
        return m_status;

    BYTE length[2] = {BYTE(n), BYTE(n >> 8)};
    digest.Update(text, n);
    digest.Update(length, sizeof length);
    digest.Final(m_digest);
    if (!write_exact(file.Get(), text, DWORD(n)) || !write_exact(file.Get(), length, sizeof length) ||
        !write_exact(file.Get(), m_digest, sizeof m_digest))
        return m_status;
    m_text.assign(text, text + n);
    m_text.push_back(0);
    m_textLength = LONG(n);
    m_status = SDK_STAMP_VALID;
    return m_status;
}
