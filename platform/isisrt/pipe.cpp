// The pipe of the PIXDFLTN.dll stand-in: element handle blocks, chains built
// from a filter-chain text, pages written into a chain's head, and the
// default handling that links elements and passes a page's messages on.
// Callable from any thread; the lock is never held while an element runs.
#define PIXRT_API
#define PIXRT_HOOK_API
#include "isis_runtime.h"
#include "isisrt_hooks.h"
#include "capped_journal.h"
#include "pipe.h"

#include "isis.h"
#include "lock.h"
#include "pixip.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWriteLimit = 16384;  // the most that one page write takes
constexpr LONG kDefaultPiece = 16384; // the largest data message passed on
constexpr LONG kLargestPiece = 65535; // counts travel in 16 bits
// One allocation holds the block's header followed by its private bytes; block_new sets
// privateOffset to the header's size accordingly.
constexpr size_t kBlockBytes = sizeof(PIXELEMENTBLOCK) + PIXELEMENT_PRIVATE_SIZE;

// The elements that a chain text can name, all in the image-processing module.
struct KnownElement {
    const char *name;
    const char *entry;
};
const KnownElement kKnownElements[] = {
    {"PIXROT", PIXIP_ENTRY_PIXROT},
    {"PIXIP", PIXIP_ENTRY_PIXIP},
};

// Holds a copy of the head's record, not a link to the chain, so a page can outlast its pipe;
// write and close therefore look the head up again before calling it.
struct Page {
    PIXNEXTELEMENT head;
};

// A failure injected at one ordinal: the call-th call from now (0: every call).
struct Failure {
    LONG call;
    LONG status;
    LONG seen;
};

struct Pipe {
    SDKCriticalSectionC lock;
    // ---- under lock ----
    std::set<PIXELEMENTBLOCK *> elements;
    // An element made from a test entry or by PixPipeElementCreate has no record here, and closing
    // it then releases no module.
    std::map<PIXELEMENTBLOCK *, HMODULE> modules;                         // elements made by a chain
    // The list includes the head itself, at the front, so closing a chain needs nothing but this
    // list.
    std::map<PIXELEMENTBLOCK *, std::vector<PIXELEMENTBLOCK *>> chains; // head → its elements
    std::set<Page *> pages;
    CappedJournalT<std::string> journal;
    std::map<LONG, Failure> failures;
    std::map<std::string, PIXENTRY> testElements;
    LONG pieceSize = kDefaultPiece;
};

Pipe &pipe()
{
    static Pipe p;
    return p;
}

// Journals a call of `ordinal` and answers the status injected for it (0: none).
LONG called(LONG ordinal, const std::string &detail = "")
{
    // Each exported pipe call comes through here before it checks its arguments, so rejected calls
    // are journalled too and an injected status wins over a parameter error.
    Pipe &p = pipe();
    SDKLockGuardC g(p.lock);
    p.journal.push_back(std::to_string(ordinal) + (detail.empty() ? "" : " " + detail));
    auto it = p.failures.find(ordinal);
    if (it == p.failures.end())
        return 0;
    Failure &f = it->second;
    // With call 2, the first call raises seen to 1 and works normally, the second reaches 2,
    // answers the status and drops the entry, and the third works again. With call 0 the entry
    // stays and each call fails.
    ++f.seen;
    if (f.call != 0 && f.seen != f.call)
        return 0;
    // The status is copied out first because f refers into the map entry that the erase destroys.
    LONG status = f.status;
    if (f.call != 0)
        p.failures.erase(it);
    return status;
}

PIXELEMENTBLOCK *block_new(PIXENTRY entry, const std::string &name, const std::string &parameters)
{
    // The zero fill matters: it leaves the next record empty and started null, and it supplies the
    // terminators of the two texts copied below.
    auto *b = static_cast<PIXELEMENTBLOCK *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kBlockBytes));
    if (!b)
        return nullptr;
    b->self.entry = entry;
    // The handle is the block's own address, which lets element_of and the default handler turn a
    // handle back into a block with a cast.
    b->self.handle = b;
    b->privateOffset = sizeof(PIXELEMENTBLOCK);
    b->privateSize = PIXELEMENT_PRIVATE_SIZE;
    // Copies no terminator, so the caller must pass texts shorter than their fields; chain_add
    // checks this and the other callers pass empty ones.
    memcpy(b->name, name.c_str(), name.size());
    memcpy(b->parameters, parameters.c_str(), parameters.size());
    return b;
}

void block_free(PIXELEMENTBLOCK *b)
{
    if (!b)
        return;
    // The started block is owned by this one and has no started block of its own, so a plain
    // HeapFree is enough for it.
    if (b->started)
        HeapFree(GetProcessHeap(), 0, b->started);
    HeapFree(GetProcessHeap(), 0, b);
}

// The live element that a record designates, or null.
PIXELEMENTBLOCK *element_of(const PIXNEXTELEMENT *record)
{
    if (!record)
        return nullptr;
    // The pointer is compared with the registered ones and not dereferenced, so a record left over
    // from a closed element simply yields null.
    auto *b = static_cast<PIXELEMENTBLOCK *>(record->handle);
    SDKLockGuardC g(pipe().lock);
    return pipe().elements.count(b) ? b : nullptr;
}

Page *page_of(LPVOID handle)
{
    auto *page = static_cast<Page *>(handle);
    SDKLockGuardC g(pipe().lock);
    return pipe().pages.count(page) ? page : nullptr;
}

std::string module_path()
{
    char folder[MAX_PATH] = {0};
    UINT n = GetWindowsDirectoryA(folder, MAX_PATH);
    // GetWindowsDirectoryA answers 0 on failure and the needed size when the buffer is too small;
    // both cases give an empty text here instead of a partial path.
    std::string path(folder, n < MAX_PATH ? n : 0);
    // A folder such as C:\Windows needs the separator, whereas a drive root already ends in one.
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + PIXIP_FOLDER "\\" PIXIP_MODULE;
}

// The entry of a chain element's name (a test element first), with a
// reference to its module; -4501 for an unknown name, -4514 when the module
// or its entry cannot be found.
LONG resolve(const std::string &name, PIXENTRY &entry, HMODULE &module)
{
    entry = nullptr;
    module = nullptr;
    {
        SDKLockGuardC g(pipe().lock);
        auto test = pipe().testElements.find(name);
        if (test != pipe().testElements.end()) {
            // The module stays null: the entry belongs to the caller, so no library reference is
            // taken.
            entry = test->second;
            return 0;
        }
    }
    for (const KnownElement &k : kKnownElements) {
        if (name != k.name)
            continue;
        // Each successful load adds a reference, so every element built from this table owns one,
        // which element_close gives back.
        module = LoadLibraryA(module_path().c_str());
        if (!module)
            return PIX_ERR_LIBRARY_NOT_FOUND;
        entry = reinterpret_cast<PIXENTRY>(reinterpret_cast<void *>(GetProcAddress(module, k.entry)));
        if (!entry) {
            FreeLibrary(module);
            module = nullptr;
            return PIX_ERR_LIBRARY_NOT_FOUND;
        }
        return 0;
    }
    return PIX_ERR_BAD_PARAMETER;
}

// Unregisters an element (no other element keeps it as its next), tells it
// it ends and frees its block and module.
void element_close(PIXELEMENTBLOCK *b, bool told)
{
    HMODULE module = nullptr;
    {
        // The element leaves the tables before it is told, so during PIX_DRV_EDRIVER the default
        // handling no longer recognises its handle and passes nothing on.
        SDKLockGuardC g(pipe().lock);
        pipe().elements.erase(b);
        // Other elements may hold a copy of this one's record; clearing it turns them into the end
        // of their chain instead of leaving them pointing at a freed block.
        for (PIXELEMENTBLOCK *e : pipe().elements)
            if (e->next.handle == b)
                memset(&e->next, 0, sizeof e->next);
        auto m = pipe().modules.find(b);
        if (m != pipe().modules.end()) {
            module = m->second;
            pipe().modules.erase(m);
        }
    }
    // An element of a chain that could not be completed is closed with told false, since no caller
    // has received it.
    if (told && b->self.entry)
        b->self.entry(b, PIX_DRV_EDRIVER, 0, 0);
    // The order counts: the entry runs while its block exists, and the module goes last because
    // the entry's code lives in it.
    block_free(b);
    if (module)
        FreeLibrary(module);
}

void register_element(PIXELEMENTBLOCK *b, HMODULE module)
{
    // From here on element_close releases the module reference; until this call it is the
    // creator's to free.
    SDKLockGuardC g(pipe().lock);
    pipe().elements.insert(b);
    if (module)
        pipe().modules[b] = module;
}

// Builds the elements of a chain text, linked in order; on failure nothing is left.
LONG chain_add(const std::string &text, std::vector<PIXELEMENTBLOCK *> &built)
{
    size_t at = 0;
    LONG status = 0;
    // For "PIXROT,1|PIXIP" the first pass finds the bar at 8, giving name PIXROT and parameters
    // "1", and continues at 9; the second finds no bar, takes PIXIP with empty parameters and
    // ends.
    while (status == 0) {
        size_t end = text.find('|', at);
        // A trailing or doubled bar yields an empty item, whose empty name is then refused, so the
        // whole chain fails.
        std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The first comma alone separates; further commas remain part of the parameters.
        size_t comma = item.find(',');
        std::string name = item.substr(0, comma);
        std::string parameters = comma == std::string::npos ? "" : item.substr(comma + 1);
        PIXENTRY entry = nullptr;
        HMODULE module = nullptr;
        // Comparing with >= keeps one byte of each field free for the terminating zero.
        if (name.empty() || name.size() >= sizeof(PIXELEMENTBLOCK::name) ||
            parameters.size() >= sizeof(PIXELEMENTBLOCK::parameters))
            status = PIX_ERR_BAD_PARAMETER;
        else
            status = resolve(name, entry, module);
        if (status == 0) {
            PIXELEMENTBLOCK *b = block_new(entry, name, parameters);
            // The block was not registered, so element_close cannot release the module reference
            // and it is returned here.
            if (!b) {
                if (module)
                    FreeLibrary(module);
                status = PIX_ERR_OUT_OF_MEMORY;
                break;
            }
            register_element(b, module);
            if (!built.empty())
                built.back()->next = b->self;
            built.push_back(b);
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return status;
}

LONG chain_build(const std::string &text, std::vector<PIXELEMENTBLOCK *> &built)
{
    // This starting value is what an exception leaves behind, so a failed allocation inside
    // chain_add is answered as out of memory.
    LONG status = PIX_ERR_OUT_OF_MEMORY;
    try {
        status = chain_add(text, built);
    } catch (...) {
    }
    if (status != 0) {
        // chain_add appends to the caller's list as it goes, so the elements finished before the
        // failure can be found and closed here.
        for (PIXELEMENTBLOCK *b : built)
            element_close(b, false);
        built.clear();
    }
    return status;
}

// Passes data on in pieces of at most the piece size; the first negative
// status ends it.
LONG pass_data(const PIXNEXTELEMENT &next, DWORD message, DWORD count, LONG data)
{
    LONG piece;
    {
        // The size is read once, so a change made while an element runs takes effect with the next
        // data message, and the lock is free during the calls.
        SDKLockGuardC g(pipe().lock);
        piece = pipe().pieceSize;
    }
    const BYTE *p = reinterpret_cast<const BYTE *>(INT_PTR(data));
    LONG status = 0;
    // With a piece size of 16384, 40000 bytes go on as 16384, 16384 and 7232. A count of 0 makes
    // no call and answers 0; otherwise the answer is the last piece's status, and positive ones do
    // not stop the loop.
    for (DWORD done = 0; done < count && status >= 0;) {
        DWORD n = count - done < DWORD(piece) ? count - done : DWORD(piece);
        status = next.entry(next.handle, message, LONG(n), LONG(INT_PTR(p + done)));
        done += n;
    }
    return status;
}

bool passes_on(DWORD message)
{
    // Expects the low 16 bits of a message. The range tests depend on the numeric order of the
    // constants in isis.h; a message outside them is answered with 0 by the default handling and
    // goes no further.
    return (message >= PIX_TAG_SET_ASCII && message <= PIX_TAG_SET_LENGTH) ||
           (message >= PIX_DRV_NSTACK && message <= PIX_DRV_NZONE) ||
           (message >= PIX_DRV_SSTACK && message <= PIX_DRV_SZONE) ||
           (message >= PIX_DRV_ESTACK && message <= PIX_DRV_NEXTPAGE) || message == PIX_DRV_DATA ||
           message == PIX_DRV_BARDATAREADY;
}

} // namespace

bool pixrt_pipe_default(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2, LONG *answer)
{
    auto *b = static_cast<PIXELEMENTBLOCK *>(handle);
    // The low word selects the handling, while the complete message value is what the next element
    // receives.
    DWORD kind = message & 0xFFFF;
    PIXNEXTELEMENT next;
    {
        // A false return means that the handle is no live pipe element, and *answer is then left
        // untouched. The next record is copied under the lock so that the element can be called
        // after its release.
        SDKLockGuardC g(pipe().lock);
        if (!pipe().elements.count(b))
            return false;
        *answer = 0;
        if (kind == PIX_DRV_SETNEXT) {
            // The record is copied, so the caller's may go away afterwards; a null pointer unlinks
            // the next element.
            if (lParam1)
                b->next = *reinterpret_cast<const PIXNEXTELEMENT *>(INT_PTR(lParam1));
            else
                memset(&b->next, 0, sizeof b->next);
            return true;
        }
        if (kind == PIX_DRV_GETNEXT) {
            if (lParam2)
                *reinterpret_cast<PIXNEXTELEMENT *>(INT_PTR(lParam2)) = b->next;
            else
                *answer = PIX_ERR_BAD_PARAMETER;
            return true;
        }
        // The last element of a chain ends up here too: the message counts as handled, with answer
        // 0.
        if (!passes_on(kind) || !b->next.entry)
            return true;
        next = b->next;
    }
    if (kind == PIX_DRV_DATA)
        *answer = pass_data(next, message, DWORD(lParam1), lParam2);
    else
        *answer = next.entry(next.handle, message, lParam1, lParam2);
    return true;
}

void pixrt_pipe_reset()
{
    // Elements, chains and open pages are kept, so their owners must still close them and
    // PixTestLivePipe goes on counting them.
    SDKLockGuardC g(pipe().lock);
    pipe().journal.clear();
    pipe().failures.clear();
    pipe().testElements.clear();
    pipe().pieceSize = kDefaultPiece;
}

LONG pixrt_pipe_dropped()
{
    SDKLockGuardC g(pipe().lock);
    return LONG(pipe().journal.dropped());
}

extern "C" {

LONG WINAPI PixPipeElementCreate(DWORD, PIXENTRY entry, PIXNEXTELEMENT *element, DWORD)
{
    try {
        // Cleared before anything can fail, so a failed create leaves an empty record rather than
        // an old one.
        if (element)
            memset(element, 0, sizeof *element);
        if (LONG status = called(29))
            return status;
        if (!entry || !element)
            return PIX_ERR_BAD_PARAMETER;
        PIXELEMENTBLOCK *b = block_new(entry, "", "");
        if (!b)
            return PIX_ERR_OUT_OF_MEMORY;
        register_element(b, nullptr);
        *element = b->self;
        return 0;
    } catch (...) {
        return PIX_ERR_OUT_OF_MEMORY;
    }
}

// The block at byte 80 carries the driver at the start of its private data.
LONG WINAPI PixPipeElementStart(PIXNEXTELEMENT *element, DWORD, LPVOID driver)
{
    try {
        if (LONG status = called(70))
            return status;
        PIXELEMENTBLOCK *b = element_of(element);
        if (!b)
            return PIX_ERR_BAD_PARAMETER;
        // Serves purely as a carrier for the driver pointer: it has no entry and is not
        // registered, so it is not counted as an element.
        PIXELEMENTBLOCK *started = block_new(nullptr, "", "");
        if (!started)
            return PIX_ERR_OUT_OF_MEMORY;
        *reinterpret_cast<LPVOID *>(reinterpret_cast<BYTE *>(started) + started->privateOffset) = driver;
        // A repeated start replaces the earlier block. The new one is attached before
        // PIX_DRV_SDRIVER is sent, so the entry can already find the driver through it.
        if (b->started)
            HeapFree(GetProcessHeap(), 0, b->started);
        b->started = started;
        return b->self.entry(b, PIX_DRV_SDRIVER, 0, LONG(INT_PTR(driver)));
    } catch (...) {
        return PIX_ERR_OUT_OF_MEMORY;
    }
}

LONG WINAPI PixPipeChainCreate(DWORD, LPCSTR chain, PIXNEXTELEMENT *head, DWORD)
{
    try {
        if (head)
            memset(head, 0, sizeof *head);
        if (LONG status = called(71, chain ? chain : "(null)"))
            return status;
        if (!chain || !*chain || !head)
            return PIX_ERR_BAD_PARAMETER;
        std::vector<PIXELEMENTBLOCK *> built;
        LONG status = chain_build(chain, built);
        if (status != 0)
            return status;
        try {
            SDKLockGuardC g(pipe().lock);
            // Filed under the head's block, which is how PixPipeElementClose tells a chain's head
            // from a single element.
            pipe().chains[built.front()] = built;
        } catch (...) {
            for (PIXELEMENTBLOCK *b : built)
                element_close(b, false);
            throw;
        }
        *head = built.front()->self;
        return 0;
    } catch (...) {
        return PIX_ERR_OUT_OF_MEMORY;
    }
}

// A chain's head closes the chain's elements; another record its element alone.
LONG WINAPI PixPipeElementClose(PIXNEXTELEMENT *element)
{
    try {
        if (LONG status = called(72))
            return status;
        PIXELEMENTBLOCK *b = element_of(element);
        if (!b)
            return PIX_ERR_BAD_PARAMETER;
        std::vector<PIXELEMENTBLOCK *> closing = {b};
        {
            SDKLockGuardC g(pipe().lock);
            auto chain = pipe().chains.find(b);
            if (chain != pipe().chains.end()) {
                // The list is copied before the erase that destroys it, and the elements are
                // closed after the lock is released.
                closing = chain->second;
                pipe().chains.erase(chain);
            } else {
                // An element closed on its own is taken out of its chain's list; otherwise closing
                // the head later would close the freed block again.
                for (auto &c : pipe().chains)
                    for (auto it = c.second.begin(); it != c.second.end(); ++it)
                        if (*it == b) {
                            c.second.erase(it);
                            break;
                        }
            }
        }
        // Runs from the head onwards, so the elements after it still exist while each one is told.
        for (PIXELEMENTBLOCK *e : closing)
            element_close(e, true);
        return 0;
    } catch (...) {
        return PIX_ERR_OUT_OF_MEMORY;
    }
}

PIXNEXTELEMENT *WINAPI PixPageRecord(LPVOID page)
{
    try {
        // The answer is ignored, so a failure set for ordinal 87 has no effect. The record
        // returned lies inside the page and is valid until PixPageClose deletes it.
        called(87);
        Page *p = page_of(page);
        return p ? &p->head : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Open, write and close answer what the head element answers, whatever it is.
LONG WINAPI PixPageOpen(PIXNEXTELEMENT *head, LPVOID *page)
{
    try {
        if (page)
            *page = nullptr;
        if (LONG status = called(88))
            return status;
        if (!page || !element_of(head))
            return PIX_ERR_BAD_PARAMETER;
        Page *p = new Page{*head};
        {
            SDKLockGuardC g(pipe().lock);
            pipe().pages.insert(p);
        }
        *page = p;
        // The page is registered and handed out before the head is asked, so it must be closed
        // even when the head answers a failure.
        return p->head.entry(p->head.handle, PIX_DRV_SPAGE, 0, 0);
    } catch (...) {
        return PIX_ERR_OUT_OF_MEMORY;
    }
}

LONG WINAPI PixPageWrite(LPVOID page, const void *data, DWORD count, DWORD)
{
    try {
        if (LONG status = called(89, std::to_string(count)))
            return status;
        Page *p = page_of(page);
        // The head is checked again because its pipe may have been closed since the page was
        // opened. A count of 16385 is refused here, not split.
        if (!p || !element_of(&p->head) || count > kWriteLimit || (count && !data))
            return PIX_ERR_BAD_PARAMETER;
        if (!count)
            return 0;
        return p->head.entry(p->head.handle, PIX_DRV_DATA, LONG(count), LONG(INT_PTR(data)));
    } catch (...) {
        return PIX_ERR_OUT_OF_MEMORY;
    }
}

// The page is gone afterwards, also when the close fails or its pipe was closed.
LONG WINAPI PixPageClose(LPVOID page)
{
    try {
        // The injected status is kept instead of returned at once, because the page has to be
        // released in any case; it merely replaces the PIX_DRV_EPAGE message.
        LONG injected = called(90);
        Page *p = page_of(page);
        if (!p)
            return PIX_ERR_BAD_PARAMETER;
        {
            SDKLockGuardC g(pipe().lock);
            pipe().pages.erase(p);
        }
        LONG status = injected;
        if (!status)
            status = element_of(&p->head) ? p->head.entry(p->head.handle, PIX_DRV_EPAGE, 0, 0) : PIX_ERR_BAD_PARAMETER;
        delete p;
        return status;
    } catch (...) {
        return PIX_ERR_OUT_OF_MEMORY;
    }
}

// ---- test hooks ----

LONG WINAPI PixTestPipeJournal(LONG index, LPSTR buffer, LONG size)
{
    SDKLockGuardC g(pipe().lock);
    const auto &j = pipe().journal;
    // An index outside the journal, or a null buffer, copies nothing, so index -1 simply asks for
    // the count.
    if (index >= 0 && size_t(index) < j.size() && buffer && size > 0) {
        // strncpy adds no terminator when the text fills the space, hence the explicit zero: size
        // 5 turns "89 16384" into "89 1".
        strncpy(buffer, j[size_t(index)].c_str(), size_t(size) - 1);
        buffer[size - 1] = 0;
    }
    return LONG(j.size());
}

void WINAPI PixTestSetPipeFailure(LONG ordinal, LONG call, LONG status)
{
    SDKLockGuardC g(pipe().lock);
    // A negative call number removes the failure as well. Setting one again replaces the earlier
    // one and restarts its count at 0.
    if (status == 0 || call < 0)
        pipe().failures.erase(ordinal);
    else
        pipe().failures[ordinal] = {call, status, 0};
}

void WINAPI PixTestSetPieceSize(LONG bytes)
{
    SDKLockGuardC g(pipe().lock);
    // 70000 becomes 65535, and 0 or a negative size becomes 16384, so the size is at least 1 and
    // the loop in pass_data always advances.
    pipe().pieceSize = bytes <= 0 ? kDefaultPiece : (bytes > kLargestPiece ? kLargestPiece : bytes);
}

void WINAPI PixTestSetElement(LPCSTR name, PIXENTRY entry)
{
    if (!name)
        return;
    SDKLockGuardC g(pipe().lock);
    // Affects chains built from now on; existing elements keep the entry stored in their block.
    if (entry)
        pipe().testElements[name] = entry;
    else
        pipe().testElements.erase(name);
}

LONG WINAPI PixTestLivePipe(LONG *pages)
{
    SDKLockGuardC g(pipe().lock);
    if (pages)
        *pages = LONG(pipe().pages.size());
    return LONG(pipe().elements.size());
}

} // extern "C"
