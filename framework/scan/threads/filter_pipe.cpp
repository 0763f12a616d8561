// The far end of the filter pipe (FiltMini), the pipe's list operations,
// the image-processing module's loader and the code filters of a chain.
// FiltMini and the list operations run on the filter thread inside the run
// time's pipe calls; nothing raises out of them.

#include "filter_pipe.h"

#include "driver_base.h"
#include "filter_chain.h"
#include "localize.h"
#include "raise.h"
#include "tag_base.h"
#include "trace.h"
#include "win_handles.h"

#include <oleauto.h>

#include <cstring>
#include <string>

namespace {

// Receives what leaves the end of an ISIS filter pipe and turns it into queue messages for the
// driver, and gives that driver the tools to build the pipe. The run time calls SDKFiltMini,
// mini_handle translates each call into messages on the owner's m_qFilter[0], and the owner
// pointer is handed from the element's start down to the later levels. The list operations walk
// the pipe by asking each element for its successor. The remaining methods load and unload the
// image-processing module, whose state is shared by the whole process, and edit the bar-code and
// patch-code filters of a COM chain.
constexpr LONG kCat = SDK_TRACE_FILT_THRD;
constexpr DWORD kContexts = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
constexpr LONG kPixMain2Stop = 0;

// ---- FiltMini ----

SDKFiltMiniDataC *mini_data(LPVOID handle)
{
    auto *block = static_cast<PIXELEMENTBLOCK *>(handle);
    // An offset of 0 means the block has no private data; otherwise the offset counts in bytes
    // from the start of the block.
    if (!block || !block->privateOffset)
        return nullptr;
    return reinterpret_cast<SDKFiltMiniDataC *>(reinterpret_cast<BYTE *>(block) + block->privateOffset);
}

// The owner that started the element, from the block at byte 80 of its own.
SDKDriverBaseC *mini_started_owner(LPVOID handle)
{
    auto *block = static_cast<PIXELEMENTBLOCK *>(handle);
    PIXELEMENTBLOCK *started = block ? block->started : nullptr;
    if (!started || !started->privateOffset)
        return nullptr;
    return reinterpret_cast<SDKFiltMiniDataC *>(reinterpret_cast<BYTE *>(started) + started->privateOffset)->owner;
}

// FilterRunC::Setup sends ISIS_TAG_FILTER_CHAIN_OBJECT with an interface pointer as its value,
// which is of no use to a queue reader. Tags named here are not queued but still go on to the
// default handler.
bool mini_address_tag(WORD tag) { return tag == 30775 || tag == ISIS_TAG_FILTER_CHAIN_OBJECT; }

// What the pipe hands FiltMini, as queue messages of its owner's filter
// output; answers whether the default handler follows.
bool mini_handle(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2, LONG &answer)
{
    SDKFiltMiniDataC *data = mini_data(handle);
    SDKDriverBaseC *owner = data ? data->owner : nullptr;
    // PutBuffer takes over the message. Without an owner nobody would, so it is deleted here.
    auto queue = [&](SDKMsgC *m) {
        if (owner)
            owner->m_qFilter[0].PutBuffer(m);
        else
            delete m;
    };
    const WORD tag = LOWORD(lParam1);
    switch (message & 0xFFFF) {
    case PIX_DRV_GETINST:
        if (lParam2)
            *reinterpret_cast<HINSTANCE *>(INT_PTR(lParam2)) = SDKModuleHandle();
        answer = 0;
        return false;
    case PIX_TAG_SET_ASCII:
        SDKPrintfCat(kCat, "FiltMini::PIX_DRV_SET_ASCII\n");
        if (owner && !mini_address_tag(tag))
            queue(new SDKMsgTagAsciiC(tag, reinterpret_cast<const char *>(INT_PTR(lParam2))));
        return true;
    case PIX_TAG_SET_LONG:
        SDKPrintfCat(kCat, "FiltMini::PIX_DRV_SET_LONG\n");
        if (owner && !mini_address_tag(tag))
            queue(new SDKMsgTagLongC(tag, lParam2));
        return true;
    case PIX_TAG_SET_RATIONAL:
        SDKPrintfCat(kCat, "FiltMini::PIX_DRV_SET_RATIONAL\n");
        if (owner && lParam2 && !mini_address_tag(tag)) {
            // lParam2 points at two adjacent LONGs, numerator then denominator, the layout
            // filt_tag_call builds on the sending side. They are copied at once because that array
            // lives on the sender's stack.
            const LONG *pair = reinterpret_cast<const LONG *>(INT_PTR(lParam2));
            queue(new SDKMsgTagRatC(tag, pair[0], pair[1]));
        }
        return true;
    case PIX_DRV_EXTRADRIVER:
    case PIX_DRV_EXTRASTACK:
    case PIX_DRV_EXTRAPAGE:
    case PIX_DRV_EXTRAZONE:
        // Four bytes of private data per element, the size the static_assert on SDKFiltMiniDataC
        // holds. Adding a field there means changing this answer too.
        answer = 4;
        return false;
    case PIX_DRV_NZONE:
        SDKPrintfCat(kCat, "FiltMini::PIX_DRV_NZONE\n");
        // The filter thread keeps the WINDOW_START it reads and does not forward it, so this
        // message is the one that opens the page for the readers.
        if (owner)
            queue(new SDKMsgWindowStartC(1));
        return true;
    case PIX_DRV_SDRIVER:
        SDKPrintfCat(kCat, "FiltMini::PIX_DRV_SDRIVER\n");
        // lParam2 is the driver given as the last argument of PixPipeElementStart. Until this has
        // run, owner is null and what the pipe delivers is dropped.
        if (data)
            data->owner = reinterpret_cast<SDKDriverBaseC *>(INT_PTR(lParam2));
        return true;
    case PIX_DRV_SSTACK:
    case PIX_DRV_SPAGE:
    case PIX_DRV_SZONE:
        // Stack, page and zone blocks have private data of their own, so each copies the owner
        // from the block that started it; otherwise the data calls would find none.
        if (data)
            data->owner = mini_started_owner(handle);
        return true;
    case PIX_DRV_EDRIVER:
        SDKPrintfCat(kCat, "FiltMini::PIX_DRV_EDRIVER\n");
        return true;
    case PIX_DRV_EPAGE:
        // No message is queued for the page end. DataState puts SDKMsgWindowDoneC itself after
        // PixPageClose has answered 0, so that a page whose close failed never looks whole.
        SDKPrintfCat(kCat, "FiltMini::PIX_DRV_EPAGE\n");
        return true;
    case PIX_DRV_NEXTPAGE:
        SDKPrintfCat(kCat, "FiltMini::PIX_DRV_NEXTPAGE\n");
        if (owner)
            queue(new SDKMsgNextPageC);
        return true;
    case PIX_DRV_DATA: {
        SDKPrintfCat(kCat, "FiltMini::PIX_DRV_DATA\n");
        // The count is the low word only, so one call carries at most 65535 bytes.
        const LONG n = LOWORD(lParam1);
        const BYTE *p = reinterpret_cast<const BYTE *>(INT_PTR(lParam2));
        if (!owner || !p)
            return true;
        // Splits the block into messages of at most SDK_DATA_FILTER bytes: two and a half times
        // that size gives two full messages and a half-filled one. A count of 0 queues nothing.
        for (LONG at = 0; at < n; at += SDK_DATA_FILTER) {
            const LONG count = n - at < SDK_DATA_FILTER ? n - at : SDK_DATA_FILTER;
            SDKMsgDataC *m = SDKMsgDataC::New(SDK_DATA_FILTER);
            memcpy(m->GetData(), p + at, size_t(count));
            m->byteCount = count;
            queue(m);
        }
        return true;
    }
    case PIX_DRV_BARDATAREADY:
        SDKPrintfCat(kCat, "FiltMini::PIX_DRV_BARDATAREADY\n");
        if (owner)
            queue(new SDKMsgBarDataReadyC);
        return true;
    default:
        return true;
    }
}

// ---- the image-processing module (one set per process) ----

struct PixipModuleS {
    HMODULE module = nullptr;
    PIXMAIN2PROC pixMain2 = nullptr;
    // GetModuleHandleA adds no reference to the module, so only a successful LoadLibraryA sets
    // this flag and obliges the unload to call FreeLibrary.
    bool loadedByUs = false;
};

PixipModuleS &pixip() // application and filter threads, unguarded (one run at a time)
{
    static PixipModuleS m;
    return m;
}

std::string windows_folder()
{
    char folder[256] = {0};
    UINT n = GetWindowsDirectoryA(folder, sizeof folder);
    // GetWindowsDirectoryA answers 0 on failure and the needed size when the buffer is too small;
    // both give an empty string.
    return std::string(folder, n < sizeof folder ? n : 0);
}

BSTR bstr_of(const std::string &text)
{
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return nullptr;
    // With length -1 the count includes the terminator: "abc" gives n = 4, so 3 characters are
    // asked for. SysAllocStringLen adds room for the terminator itself, and the second conversion
    // fills all 4.
    BSTR b = SysAllocStringLen(nullptr, UINT(n - 1));
    if (b)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, b, n);
    return b;
}

// The help file of the dialogs, handed to the help object when it exists.
void pixip_help(SDKDriverBaseC &d)
{
    SDKComPtrC<IPixIpHelp> help;
    if (FAILED(CoCreateInstance(CLSID_PixIpHelp, nullptr, kContexts, IID_IPixIpHelp,
                                reinterpret_cast<void **>(help.Put()))) ||
        !help)
        return;
    // A help file named after the driver module comes first and the common one second; if neither
    // exists the help object is left unset.
    std::string name = SDKLocalize((std::string(d.m_moduleName) + "_pixipdlg.hlp").c_str());
    if (!d.IsisFileExists(name.c_str())) {
        name = SDKLocalize("pixipdlg.hlp");
        if (!d.IsisFileExists(name.c_str()))
            return;
    }
    BSTR file = bstr_of(name);
    if (file) {
        help->SetHelpFile(file);
        SysFreeString(file);
    }
}

} // namespace

LONG WINAPI SDKFiltMini(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    // The guard turns a raise, such as a failed allocation in mini_handle, into a status, since no
    // exception may pass through the run time's frames.
    return SDKGuard([&]() -> LONG {
        LONG answer = 0;
        if (!mini_handle(handle, message, lParam1, lParam2, answer))
            return answer;
        return PixDefaultMessage(handle, message, lParam1, lParam2);
    });
}

// ---- the pipe as a list ----

namespace {

// The record that follows `element` (PIX_DRV_GETNEXT); its status.
LONG pipe_next(const PIXNEXTELEMENT &element, PIXNEXTELEMENT &next)
{
    // The address of `next` travels in a LONG, which holds a whole pointer only in a 32-bit build.
    return element.entry(element.handle, PIX_DRV_GETNEXT, 0, LONG(reinterpret_cast<INT_PTR>(&next)));
}

} // namespace

LONG SDKGetLastPipeElement(const PIXNEXTELEMENT *head, PIXNEXTELEMENT *last)
{
    if (!head)
        return PIX_ERR_BAD_PARAMETER;
    PIXNEXTELEMENT current = *head;
    while (current.entry) {
        // Zeroed before each query, so an element that writes nothing counts as the last one.
        PIXNEXTELEMENT next = {};
        if (LONG status = pipe_next(current, next))
            return status;
        if (!next.entry)
            break;
        current = next;
    }
    // For a head without an entry the loop does not run and the empty record is handed back with
    // status 0; SDKAppendPipeElement checks for that case.
    if (last)
        *last = current;
    return 0;
}

LONG SDKAppendPipeElement(const PIXNEXTELEMENT *head, const PIXNEXTELEMENT *element)
{
    PIXNEXTELEMENT last = {};
    LONG status = SDKGetLastPipeElement(head, &last);
    if (status != 0)
        return status;
    if (!last.entry)
        return PIX_ERR_BAD_PARAMETER;
    return last.entry(last.handle, PIX_DRV_SETNEXT, LONG(reinterpret_cast<INT_PTR>(element)), 0);
}

LONG SDKRemovePipeElement(const PIXNEXTELEMENT *head, const PIXNEXTELEMENT *element)
{
    if (!head || !element)
        return PIX_ERR_BAD_PARAMETER;
    PIXNEXTELEMENT current = *head;
    while (current.entry) {
        PIXNEXTELEMENT next = {};
        if (LONG status = pipe_next(current, next))
            return status;
        // Handle and entry must both match. The predecessor's link is set to nothing rather than
        // to the successor, so whatever followed the element is cut off with it; Shutdown uses
        // this for FiltMini, which it appended last. The head itself is never compared.
        if (memcmp(&next, element, sizeof next) == 0)
            return current.entry(current.handle, PIX_DRV_SETNEXT, 0, 0);
        current = next;
    }
    return PIX_ERR_BAD_PARAMETER;
}

// ---- the image-processing module ----

void SDKDriverBaseC::LoadPixip(LONG mode)
{
    PixipModuleS &m = pixip();
    switch (mode) {
    case SDK_PIXIP_RESET:
        // Forgets the module without stopping or freeing it.
        m = PixipModuleS();
        return;
    case SDK_PIXIP_LOAD: {
        // A copy already in the process is preferred, and is then left loaded at unload.
        m.module = GetModuleHandleA(PIXIP_MODULE);
        if (!m.module) {
            std::string path = windows_folder();
            if (path.empty() || path.back() != '\\')
                path += '\\';
            path += PIXIP_FOLDER "\\" PIXIP_MODULE;
            m.module = LoadLibraryA(path.c_str());
            m.loadedByUs = m.module != nullptr;
        }
        if (m.module) {
            m.pixMain2 = reinterpret_cast<PIXMAIN2PROC>(reinterpret_cast<void *>(GetProcAddress(m.module, "PixMain2")));
            // A module without PixMain2 stays loaded but is neither started nor stopped.
            if (m.pixMain2)
                m.pixMain2(PIXIP_MAIN2_START);
        }
        SDKLocGuardC scope(this);
        pixip_help(*this);
        return;
    }
    case SDK_PIXIP_UNLOAD:
        // The stop call must come before FreeLibrary, which may unmap the code it runs. Clearing
        // the record afterwards makes a second unload, or one without a load, do nothing; Shutdown
        // relies on this because it unloads on every run.
        if (m.pixMain2)
            m.pixMain2(kPixMain2Stop);
        if (m.loadedByUs && m.module)
            FreeLibrary(m.module);
        m = PixipModuleS();
        return;
    default:
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    }
}

bool SDKDriverBaseC::IsisFileExists(const char *name)
{
    if (!name || !*name)
        return false;
    std::string path = windows_folder();
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    path += "\\" PIXIP_FOLDER "\\";
    path += name;
    // Access 0 asks for no read or write right, and OPEN_EXISTING creates nothing. A folder of
    // that name does not pass, because opening one needs FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// ---- code filters of a chain ----

namespace {

// A new filter object of `cls` inserted at the chain's end; COM errors ignored.
void code_filter_append(IPixFilterChain *chain, REFCLSID cls)
{
    SDKComPtrC<IUnknown> filter;
    if (FAILED(CoCreateInstance(cls, nullptr, kContexts, IID_IUnknown, reinterpret_cast<void **>(filter.Put()))) ||
        !filter)
        return;
    LONG count = 0;
    // Chain positions start at 1, so with two filters present the new one goes in at 3.
    if (SUCCEEDED(chain->get_Count(&count)))
        chain->Insert(filter.Get(), count + 1);
}

bool tag_on(SDKTagBaseC *tag) { return tag && tag->GetLong(0) != 0; }

} // namespace

// The code filter of `cls` at the chain's end when its switch is on and the
// chain lacks it; COM errors ignored.
void SDKDriverBaseC::AddCodeFilter(IPixFilterChain *chain, SDKTagBaseC *enabled, REFCLSID cls, bool barcode)
{
    if (!chain || !tag_on(enabled))
        return;
    // Stays 0 when the filter is not found. A lookup that raises before setting it also leaves 0,
    // and the filter is then appended.
    LONG position = 0;
    SDKGuard([&]() -> LONG {
        if (barcode)
            GetBarcodeFilter(chain, &position);
        else
            GetPatchcodeFilter(chain, &position);
        return 0;
    });
    if (position == 0)
        code_filter_append(chain, cls);
}

void SDKDriverBaseC::AddBarcodeFilter(IPixFilterChain *chain)
{
    AddCodeFilter(chain, m_tagBarcodeEnabled, CLSID_PixBarcodeFilter, true);
}

void SDKDriverBaseC::AddPatchcodeFilter(IPixFilterChain *chain)
{
    AddCodeFilter(chain, m_tagPatchcodeEnabled, CLSID_PixPatchcodeFilter, false);
}

void SDKDriverBaseC::RemoveCodeFilters(IPixFilterChain *chain)
{
    if (!chain)
        return;
    LONG position = 0;
    if (GetBarcodeFilter(chain, &position) && position > 0)
        chain->Remove(position);
    // The patch-code position is looked up only after the bar-code filter has gone, since a
    // removal shifts what follows: with the two at 1 and 2, the patch-code filter is at 1 by now.
    if (GetPatchcodeFilter(chain, &position) && position > 0)
        chain->Remove(position);
}

void SDKDriverBaseC::ClearFilterChain(IPixFilterChain *chain)
{
    if (!chain)
        return;
    // Removes the first filter and reads the count again until it is 0. A failed removal ends the
    // method, as the count would otherwise never fall.
    for (LONG count = 0; SUCCEEDED(chain->get_Count(&count)) && count > 0;)
        if (FAILED(chain->Remove(1)))
            return;
}
