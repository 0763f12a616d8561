// Gamma table (*.PXG) and dither pattern (*.PXH) files into the tags the
// caller names: the file chosen in the file-open dialog, read a byte at a
// time through the ISIS run time's file functions. The dialog's thread. A
// failure after the file was opened closes it (and frees the matrix) before
// the status is raised; tags already set stay set.

#include "gamma_dither.h"

#include "driver_base.h"
#include "localize.h"
#include "raise.h"
#include "tag_base.h"
#include "trace.h"

#include <commdlg.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

constexpr LONG kMatrixEntries = 1024;         // 16-bit entries in the 2048-byte matrix
constexpr DWORD kMatrixBytes = 0x800;
constexpr DWORD kFileNameSize = 261;

SDKOpenFileHookP g_openHook = nullptr;

// The open file, read past its first line (any text); closed on every path.
// A file that cannot be opened raises -4515.
class IsisFileC {
public:
    explicit IsisFileC(const char *path) : m_handle(PixFileOpen(path, 0, 0, 0, 0))
    {
        if (m_handle < 0)
            SDKRaise(PIX_ERR_FILE_OPEN);
        char title[SDK_FILE_LINE_SIZE];
        SDKReadFileLine(m_handle, title);
    }
    ~IsisFileC()
    {
        if (m_handle >= 0)
            PixFileClose(m_handle);
    }
    IsisFileC(const IsisFileC &) = delete;
    IsisFileC &operator=(const IsisFileC &) = delete;
    LONG Handle() const { return m_handle; }

private:
    LONG m_handle;
};

// The matrix block of the run time's memory; freed on every path.
class IsisMemoryC {
public:
    explicit IsisMemoryC(DWORD size) : m_block(PixMemAlloc(size, 0)) {}
    ~IsisMemoryC()
    {
        if (m_block)
            PixMemFree(m_block);
    }
    IsisMemoryC(const IsisMemoryC &) = delete;
    IsisMemoryC &operator=(const IsisMemoryC &) = delete;
    WORD *Words() const { return static_cast<WORD *>(m_block); }

private:
    LPVOID m_block;
};

// The common dialogs' library is loaded only while a file is chosen: linked
// to the driver, each load of the driver would leave one of its handles behind.
BOOL open_file_dialog(OPENFILENAMEA *ofn)
{
    HMODULE library = LoadLibraryA("comdlg32.dll");
    if (!library)
        return FALSE;
    using OpenFn = BOOL(WINAPI *)(OPENFILENAMEA *);
    auto open = reinterpret_cast<OpenFn>(reinterpret_cast<void *>(GetProcAddress(library, "GetOpenFileNameA")));
    const BOOL chosen = open ? open(ofn) : FALSE;
    FreeLibrary(library);
    return chosen;
}

// The file-open dialog: false when the user cancels.
bool choose_file(HWND owner, const char *description, const char *pattern, char (&path)[kFileNameSize])
{
    const std::string first = SDKLocalize(description), all = SDKLocalize("All Files (*.*)");
    std::string filter = first + '\0' + pattern + '\0' + all + '\0' + "*.*" + '\0' + '\0';
    path[0] = 0;
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = kFileNameSize;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    const BOOL chosen = g_openHook ? g_openHook(&ofn) : open_file_dialog(&ofn);
    path[kFileNameSize - 1] = 0;
    return chosen && path[0];
}

} // namespace

SDKOpenFileHookP SDKOpenFileTestSetHook(SDKOpenFileHookP hook)
{
    SDKOpenFileHookP old = g_openHook;
    g_openHook = hook;
    return old;
}

SDKDecimalC SDKReadDecimal(const char *text)
{
    SDKDecimalC d = {0, 0, 0};
    for (; text && text[d.digits] >= '0' && text[d.digits] <= '9'; ++d.digits) {
        const LONG digit = text[d.digits] - '0';
        d.whole = d.whole > (LONG_MAX - digit) / 10 ? LONG_MAX : d.whole * 10 + digit;
        d.low16 = WORD(d.low16 * 10 + digit); // modulo 65536 at every step
    }
    return d;
}

void SDKReadFileLine(LONG file, char *buffer)
{
    LONG n = 0;
    bool ended = false;
    while (n < SDK_FILE_LINE_SIZE - 1) {
        char c = 0;
        const LONG got = PixFileRead(file, &c, 1);
        if (got < 0) {
            buffer[n] = 0;
            SDKRaise(got);
        }
        if (got == 0) {
            ended = true;
            break;
        }
        buffer[n++] = c;
        if (c == '\r')
            break;
    }
    buffer[n] = 0;
    if (!ended) { // the LF after the CR, or the byte after a long line's 81
        char dropped = 0;
        const LONG got = PixFileRead(file, &dropped, 1);
        if (got < 0)
            SDKRaise(got);
    }
}

void SDKDriverBaseC::CheckLegalValue(SDKTagBaseC *tag, LONG value)
{
    if (!tag)
        return;
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    SDKChoiceAnyC &choice = holder.Ref();
    for (LONG i = 0, count = choice.GetCount(); i < count; ++i)
        if (choice.GetLong(i) == value)
            return;
    SDKPrintf("CheckLegalValue: %ld is not a value of tag %u\n", value, unsigned(tag->GetTagID()));
    SDKRaise(PIX_ERR_BAD_PARAMETER);
}

LONG SDKDriverBaseC::ReadGammaTable(SDKTagBaseC *table, SDKTagBaseC *count, HWND window)
{
    if (!table)
        return 0;
    char path[kFileNameSize];
    if (!choose_file(window, "Gamma Table (*.PXG)", "*.pxg", path))
        return PIX_ERR_CANCEL;
    IsisFileC file(path);
    char line[SDK_FILE_LINE_SIZE];
    SDKReadFileLine(file.Handle(), line);
    const LONG n = SDKReadDecimal(line).whole;
    CheckLegalValue(count, n);
    if (count)
        count->SetLong(0, n);
    table->SetLong(0, 0);
    table->SetLength(n);
    for (LONG i = 0; i < n; ++i) {
        SDKReadFileLine(file.Handle(), line);
        const SDKDecimalC value = SDKReadDecimal(line);
        if (value.digits == 0)
            SDKRaise(PIX_ERR_BAD_PARAMETER);
        table->SetLong(i, value.low16);
    }
    return 0;
}

LONG SDKDriverBaseC::ReadDitherPattern(SDKTagBaseC *pattern, SDKTagBaseC *height, SDKTagBaseC *width, HWND window)
{
    if (!pattern)
        return 0;
    char path[kFileNameSize];
    if (!choose_file(window, "Dither Pattern (*.PXH)", "*.pxh", path))
        SDKRaise(PIX_ERR_CANCEL);
    IsisFileC file(path);
    char line[SDK_FILE_LINE_SIZE];
    SDKReadFileLine(file.Handle(), line);
    const SDKDecimalC columns = SDKReadDecimal(line);
    const LONG w = columns.whole;
    const char *p = line + columns.digits;
    if (*p)
        ++p; // exactly one separator
    const LONG h = SDKReadDecimal(p).whole;
    // The matrix holds 1024 entries: a larger one is refused before anything
    // is written. An empty one is an empty pattern.
    if (LONGLONG(w) * h > kMatrixEntries)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    if (width && height) {
        LONG status = SDKGuard([&]() -> LONG {
            CheckLegalValue(width, w);
            width->SetLong(0, w);
            CheckLegalValue(height, h);
            return 0;
        });
        if (status != 0) {
            CheckLegalValue(height, h);
            height->SetLong(0, h);
            CheckLegalValue(width, w);
        }
    } else {
        if (w != h)
            SDKRaise(PIX_ERR_BAD_PARAMETER);
        CheckLegalValue(width, w);
        CheckLegalValue(height, h);
    }
    IsisMemoryC matrix(kMatrixBytes);
    if (!matrix.Words())
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    WORD *entries = matrix.Words();
    for (LONG r = 0; r < h; ++r) {
        SDKReadFileLine(file.Handle(), line);
        const char *at = line;
        for (LONG c = 0; c < w; ++c) {
            const SDKDecimalC value = SDKReadDecimal(at);
            entries[r * w + c] = value.low16;
            at += value.digits;
            if (*at) // one separator; never past the line's end
                ++at;
        }
    }
    if (width)
        width->SetLong(0, w);
    if (height)
        height->SetLong(0, h);
    pattern->SetLong(0, 0);
    pattern->SetLength(w * h);
    for (LONG i = 0; i < w * h; ++i)
        pattern->SetLong(i, entries[i]);
    return 0;
}
