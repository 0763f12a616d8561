// Stand-in for PIXDFLTN.dll, the ISIS default-handler library: default message
// handling, memory, files, byte inversion, error texts and the certification
// query, with test hooks to script answers and read what the driver asked.
// The pipe (ordinals 29, 70-72, 87-90) is in pipe.cpp.

#define PIXRT_API
#define PIXRT_HOOK_API
#include "isis_runtime.h"
#include "isisrt_hooks.h"
#include "pipe.h"
#include "capped_journal.h"
#include "lock.h"
#include "module_runtime.h"

#include <cpuid.h>
#include <emmintrin.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr LONG kSoftwareError = -4433;
constexpr LONG kBadParameter = -4501;

// The search in PixErrorText stops at the entry whose text is null, so new codes go above that
// entry.
struct CodeText {
    LONG code;
    const char *text;
};

// General texts of the ISIS codes the driver commonly raises.
const CodeText kGeneralTexts[] = {
    {-4401, "No paper in the feeder"},
    {-4433, "Software error"},
    {-4437, "Device is busy"},
    {-4500, "Out of memory"},
    {-4501, "Bad parameter"},
    {-4502, "Tag not found"},
    {-4514, "Required library not found"},
    {-4522, "End of zone"},
    {-4526, "Operation cancelled"},
    {-4536, "Device not configured"},
    {-4560, "Device error"},
    {-4561, "Device not ready"},
    {-4579, "Device timed out"},
    {0, nullptr},
};

// One lock guards all of this; the inversion switch g_invertPlain is atomic and stays outside.
// PixTestReset puts the scripted answers back but leaves liveBlocks, files and nextFile, because
// callers may still hold blocks and open files.
struct State {
    SDKCriticalSectionC lock;
    LONG defaultStatus = 0;
    CappedJournalT<PixTestDefaultCall> defaultCalls;
    std::map<LONG, std::string> errorTexts;
    LONG certStatus = 0;
    LONG certLevel = 0x7FFF;
    LONG liveBlocks = 0;
    std::map<LONG, HANDLE> files;
    LONG nextFile = 1;
};

State &state()
{
    static State s;
    return s;
}

// Cuts the text to size - 1 characters and adds the terminator: "Device is busy" with size 4 gives
// "Dev". A null buffer or a size below 1 is left alone, and PixErrorText still answers 0.
void copy_text(const std::string &text, LPSTR buffer, LONG size)
{
    if (!buffer || size <= 0)
        return;
    size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// The ISIS code of a status: the low word when the high word is 0xFFFF,
// otherwise the high word, as a signed 16-bit value.
LONG isis_code(LONG status)
{
    // Both forms give one code: -4501 is 0xFFFFEE6B, whose low word 0xEE6B reads as -4501, and
    // 0xEE6B0003 gives the same from its high word. The cast to SHORT restores the sign.
    DWORD s = DWORD(status);
    WORD high = WORD(s >> 16);
    return high == 0xFFFF ? LONG(SHORT(s & 0xFFFF)) : LONG(SHORT(high));
}

LPVOID block_alloc(DWORD size)
{
    // A request for 0 bytes takes one byte, so null means that the allocation failed.
    LPVOID p = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size ? size : 1);
    if (p) {
        SDKLockGuardC g(state().lock);
        ++state().liveBlocks;
    }
    return p;
}

LONG block_free(LPVOID p)
{
    if (!p)
        return kBadParameter;
    HeapFree(GetProcessHeap(), 0, p);
    SDKLockGuardC g(state().lock);
    --state().liveBlocks;
    return 0;
}

} // namespace

extern "C" {

// Pipe elements get the pipe's default handling; other handles the scripted status.
LONG WINAPI PixDefaultMessage(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    {
        // The call is recorded before the pipe is asked, so the journal also holds messages that
        // the pipe answers. The lock is dropped first, because passing a message on can run the
        // next element's entry, which may call back in here.
        SDKLockGuardC g(state().lock);
        state().defaultCalls.push_back({handle, message, lParam1, lParam2});
    }
    LONG answer = 0;
    if (pixrt_pipe_default(handle, message, lParam1, lParam2, &answer))
        return answer;
    SDKLockGuardC g(state().lock);
    return state().defaultStatus;
}

// The search goes from the particular to the general: a test's text for the exact status, a test's
// text for its ISIS code, then the built-in table. Without a match it answers -1 and leaves the
// buffer untouched.
LONG WINAPI PixErrorText(DWORD, LPVOID, LONG status, LPSTR buffer, LONG size)
{
    SDKLockGuardC g(state().lock);
    auto &texts = state().errorTexts;
    auto exact = texts.find(status);
    if (exact != texts.end()) {
        copy_text(exact->second, buffer, size);
        return 0;
    }
    // Driver-private texts (0xFF80xxxx) exist only when a test supplies them.
    if ((DWORD(status) >> 16) == 0xFF80)
        return -1;
    // A test text set for -4501 therefore also serves 0xEE6B0003, and it hides the built-in "Bad
    // parameter".
    LONG code = isis_code(status);
    auto byCode = texts.find(code);
    if (byCode != texts.end()) {
        copy_text(byCode->second, buffer, size);
        return 0;
    }
    for (const CodeText *t = kGeneralTexts; t->text; ++t) {
        if (t->code == code) {
            copy_text(t->text, buffer, size);
            return 0;
        }
    }
    return -1;
}

// Palette and plain memory share one heap and one count, so PixTestLiveBlocks reports their sum.
LPVOID WINAPI PixPaletteAlloc(DWORD size, DWORD) { return block_alloc(size); }
LONG WINAPI PixPaletteFree(LPVOID block) { return block_free(block); }
LPVOID WINAPI PixMemAlloc(DWORD size, DWORD) { return block_alloc(size); }
LONG WINAPI PixMemFree(LPVOID block) { return block_free(block); }

// Answers an id counted up from 1, while failures are negative, so the sign tells them apart.
// PixTestReset does not restart the count, which keeps the ids of files still open distinct from
// new ones.
LONG WINAPI PixFileOpen(LPCSTR path, DWORD, DWORD, DWORD, DWORD)
{
    if (!path || !*path)
        return kBadParameter;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -4433;
    SDKLockGuardC g(state().lock);
    LONG id = state().nextFile++;
    state().files[id] = h;
    return id;
}

LONG WINAPI PixFileRead(LONG file, LPVOID buffer, DWORD count)
{
    HANDLE h;
    {
        SDKLockGuardC g(state().lock);
        auto it = state().files.find(file);
        if (it == state().files.end() || !buffer)
            return kBadParameter;
        h = it->second;
    }
    DWORD got = 0;
    if (!ReadFile(h, buffer, count, &got, nullptr))
        return kSoftwareError;
    // A short read answers the smaller count, and the end of the file answers 0, not an error.
    return LONG(got);
}

LONG WINAPI PixFileClose(LONG file)
{
    SDKLockGuardC g(state().lock);
    auto it = state().files.find(file);
    if (it == state().files.end())
        return kBadParameter;
    CloseHandle(it->second);
    state().files.erase(it);
    return 0;
}

namespace {

// The word loop runs on any CPU; with SSE2 (checked once) 16 bytes go at a
// time, built for that set alone so that the DLL's minimum CPU stays.
void invert_words(const BYTE *s, BYTE *d, DWORD count)
{
    DWORD i = 0;
    // Seven bytes take one word and then three single bytes. Each word is read whole before it is
    // written, so src and dst may be the same buffer.
    for (; i + 4 <= count; i += 4) { // a word at a time; memcpy keeps it alignment-safe
        DWORD w;
        memcpy(&w, s + i, 4);
        w = ~w;
        memcpy(d + i, &w, 4);
    }
    for (; i < count; ++i)
        d[i] = BYTE(~s[i]);
}

// The realigned stack matters on 32-bit callers, which may keep it aligned to 4 bytes only, while
// SSE spills need 16. Of 40 bytes, two blocks go here and the last 8 go to invert_words.
__attribute__((target("sse2"), force_align_arg_pointer)) void invert_sse2(const BYTE *s, BYTE *d, DWORD count)
{
    const __m128i ones = _mm_set1_epi32(-1);
    DWORD i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_xor_si128(v, ones));
    }
    invert_words(s + i, d + i, count - i);
}

// __get_cpuid answers 0 when the CPU lacks leaf 1, and the test then ends in false without reading
// the flags.
bool has_sse2()
{
    static const bool yes = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) != 0;
    }();
    return yes;
}

// Forces the word loop on a CPU with SSE2, so that a test can compare both paths. Relaxed order is
// enough, as no other data depends on the flag.
std::atomic<bool> g_invertPlain{false};

} // namespace

LONG WINAPI PixInvertBytes(const void *src, void *dst, DWORD count)
{
    // Checked before dst is touched. A count of 0 with valid pointers succeeds and writes nothing.
    if (!src || !dst || count > 16384)
        return kBadParameter;
    const BYTE *s = static_cast<const BYTE *>(src);
    BYTE *d = static_cast<BYTE *>(dst);
    if (has_sse2() && !g_invertPlain.load(std::memory_order_relaxed))
        invert_sse2(s, d, count);
    else
        invert_words(s, d, count);
    return 0;
}

LONG WINAPI PixCertificationLevel(LPVOID, LONG *level)
{
    if (!level)
        return kBadParameter;
    SDKLockGuardC g(state().lock);
    *level = state().certLevel;
    return state().certStatus;
}

// ---- test hooks ----

void WINAPI PixTestSetInvertPlain(BOOL plain) { g_invertPlain = plain != FALSE; }

void WINAPI PixTestReset(void)
{
    SDKLockGuardC g(state().lock);
    state().defaultStatus = 0;
    state().defaultCalls.clear();
    state().errorTexts.clear();
    state().certStatus = 0;
    state().certLevel = 0x7FFF;
    g_invertPlain = false;
    pixrt_pipe_reset();
}

void WINAPI PixTestSetDefaultStatus(LONG status)
{
    SDKLockGuardC g(state().lock);
    state().defaultStatus = status;
}

// Answers the number of kept calls whatever the index, so a null call just asks for the count. An
// index out of range leaves *call unchanged.
LONG WINAPI PixTestDefaultCalls(LONG index, PixTestDefaultCall *call)
{
    SDKLockGuardC g(state().lock);
    LONG count = LONG(state().defaultCalls.size());
    if (call && index >= 0 && index < count)
        *call = state().defaultCalls[size_t(index)];
    return count;
}

// A null text removes the entry, which brings the built-in text back where there is one.
void WINAPI PixTestSetErrorText(LONG status, LPCSTR text)
{
    SDKLockGuardC g(state().lock);
    if (text)
        state().errorTexts[status] = text;
    else
        state().errorTexts.erase(status);
}

void WINAPI PixTestSetCertification(LONG status, LONG level)
{
    SDKLockGuardC g(state().lock);
    state().certStatus = status;
    state().certLevel = level;
}

LONG WINAPI PixTestLiveBlocks(void)
{
    SDKLockGuardC g(state().lock);
    return state().liveBlocks;
}

LONG WINAPI PixTestJournalDropped(LONG journal)
{
    if (journal == PIX_TEST_JOURNAL_PIPE)
        return pixrt_pipe_dropped();
    SDKLockGuardC g(state().lock);
    return journal == PIX_TEST_JOURNAL_DEFAULT_CALLS ? LONG(state().defaultCalls.dropped()) : 0;
}

} // extern "C"

// What the run time keeps for the module goes with each unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // A non-null reserved means that the process is ending; null means that the library was
    // unloaded by FreeLibrary or failed to load.
    if (reason == DLL_PROCESS_DETACH)
        ModuleRuntimeRelease(reserved != nullptr);
    return TRUE;
}
