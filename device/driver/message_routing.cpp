// SDK_DRIVERC::HandleMessage: every message after creation. It renames the
// application's tag number, offers the message to the scanner-control
// library, then to the driver's own message map, then to the framework's
// dispatcher; each may claim it by clearing the continue flag.
#include "dad_routing.h"

#include <cstdio>
#include <cstring>

#include "isis_runtime.h"
#include "raise.h"

namespace {

// Carries a message through up to three stages that share one status and one proceed flag. The
// flag starts at 1, and a stage that clears it ends the journey with its own status; otherwise the
// status of the next stage replaces it. The handlers here cover strings, permissions and dialogs,
// while kMessageMap sends tag and choice messages to the DadRoute functions. During its offer the
// library can call back into the framework through MessageCallback. Tag renaming must come first
// and run once, since a renamed tag would be refused on a second pass.
constexpr SHORT kCodeModelName = -150;
constexpr size_t kStringSize = 128;

// ---- the message callback of the library's message hook ----

// Built on the stack for one offer: lets the library have the framework
// handle the message first. Its counts are fixed at 1.
class MessageCallback final : public IMessageCallback {
public:
    // Holds a reference and a handle without owning either. The object ends with the offer in
    // HandleMessage, so the library must not keep the pointer beyond that call, whatever AddRef
    // answers.
    MessageCallback(SDK_DRIVERC &driver, LPVOID handle) : m_driver(driver), m_handle(handle) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Queries for IUnknown alone succeed; the library is handed its IMessageCallback pointer
        // directly.
        if (!IsEqualGUID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        *out = static_cast<IUnknown *>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LONG STDMETHODCALLTYPE HandleMessage(WORD message, LONG lParam1, LONG lParam2) override
    {
        // Goes straight to the framework and not through SDK_DRIVERC::HandleMessage, which would
        // offer the message to the library again and refuse a tag that is already renamed. The
        // guard keeps a raised value from travelling through the library's frames.
        return SDKGuard([&] { return m_driver.FrameworkMessage(m_handle, message, lParam1, lParam2); });
    }

private:
    SDK_DRIVERC &m_driver;
    LPVOID m_handle;
};

// ---- the locale of the localisation library, when the process has it ----

void set_locale()
{
    // Takes no reference and loads nothing, so there is no handle to free. Without the DLL or its
    // export the locale stays as it was.
    HMODULE lx1 = GetModuleHandleA("LX1.dll");
    if (!lx1)
        return;
    auto proc = reinterpret_cast<PIXLOCALIZEGETLOCALEPROC>(
        reinterpret_cast<void *>(GetProcAddress(lx1, "PixLocalizeGetLocale")));
    if (!proc)
        return;
    LONG locale = proc();
    WriteDriverLog("lang(LX1.dll) is %ld.", long(locale));
    PixLocSetLocale(locale);
}

// ---- strings ----

// PIX_DRV_GET_STRING -150: the model name of the combination, when both
// units are there.
LONG get_model_name(SDK_DRIVERC &d, char *buffer, BYTE &proceed)
{
    DadLogScopeC log("SDK_DRIVERC::GetModelName");
    // While proceed is still 1, as here and in simulation mode, the returned status is
    // provisional: the framework handles the message next and its answer replaces it.
    if (!d.m_scanner_info || !d.m_sdk)
        return PIX_ERR_OUT_OF_MEMORY;
    if (d.m_sdk->GetProfileInt("Dov_Simulation", 0) != 0) {
        WriteDriverLog("Simulation Mode");
        return 0;
    }
    WriteDriverLog("Not Simulation Mode");
    // From here on the driver's answer is final, errors included.
    proceed = 0;
    if (!buffer)
        return PIX_ERR_BAD_PARAMETER;
    // The caller's buffer may hold unterminated text at this point, so the precision limits the
    // read to 128 bytes. The memset below writes that many, so the buffer must be at least that
    // large.
    WriteDriverLog("pre PIX_ERR_MODEL_0 is %.*s", int(kStringSize), buffer);
    memset(buffer, 0, kStringSize);
    d.m_scanner_info->GetModelName(buffer, kStringSize);
    WriteDriverLog("post PIX_ERR_MODEL_0 is %s", buffer);
    // An empty name is how a missing feeder shows itself.
    if (!buffer[0]) {
        WriteDriverLog("feeder is not connected");
        return DAD_ERR_FEEDER_NOT_CONNECTED;
    }
    if (!d.m_scanner_info->IsStiDevicePresent()) {
        WriteDriverLog("flatbed is not connected");
        // The name is wiped again, so that a caller who ignores the status does not take half a
        // combination for a complete one.
        buffer[0] = 0;
        return PIX_ERR_NOT_CONFIGURED;
    }
    log.End();
    // Success answers the length of the name, not 0; a five-letter name gives 5.
    return LONG(strlen(buffer));
}

// Asks a unit for a string; a failure lets the message go on.
LONG unit_string(IUnitDriver *unit, LONG codeWord, LONG lParam2, BYTE &proceed)
{
    // Both outcomes write the flag, so when two units are asked in turn, the last one decides
    // whether the message goes on.
    proceed = 0;
    LONG status = unit->DrvSend(PIX_DRV_GET_STRING, codeWord, lParam2);
    if (status != 0) {
        DAD_LOG_ERROR(status);
        proceed = 1;
    }
    return status;
}

LONG on_drv_get_string(SDK_DRIVERC &d, LPVOID, WORD, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    DWORD word = DWORD(lParam1);
    // The code may come in either half of lParam1. 0xFF6A0000 has it in the high word; -150 passed
    // as a plain long is 0xFFFFFF6A, whose high word is mere sign extension, so the low word is
    // taken. Both give -150.
    SHORT code = HIWORD(word) == 0xFFFF ? SHORT(LOWORD(word)) : SHORT(HIWORD(word));
    char *buffer = DadPointer<char>(lParam2);
    set_locale();
    switch (code) {
    case kCodeModelName:
        return get_model_name(d, buffer, proceed);
    case -149:
    case -131:
    case -130:
    case -129:
    case -128:
        // proceed is left at 1, so the framework supplies these strings.
        return 0; // the driver's own strings
    default:
        break;
    }
    // Puts the code in the high word whichever form came in, so that the units see one form.
    const LONG codeWord = LONG(DWORD(WORD(code)) << 16);
    LONG status = 0;
    if (IUnitDriver *feeder = d.m_feeder.Get()) {
        status = unit_string(feeder, codeWord, lParam2, proceed);
        // The feeder's answer stands when it wrote text, or when there is no buffer to judge it
        // by. A failure or an empty string leads on to the flatbed.
        if (!buffer || (status == 0 && buffer[0]))
            return status;
    } else {
        DAD_LOG_AT("m_feeder is Null");
        if (!buffer)
            return status;
    }
    // The flatbed's result replaces both status and flag. Without a flatbed the feeder's stand: an
    // empty success ends the message, a failure passes it on to the framework.
    if (IUnitDriver *flatbed = d.m_flatbed.Get())
        status = unit_string(flatbed, codeWord, lParam2, proceed);
    else
        DAD_LOG_AT("m_flatbed is Null");
    return status;
}

// In simulation mode the framework is told the model name of the driver's
// own strings.
LONG on_drv_perms(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG, LONG lParam2, BYTE &proceed)
{
    if (!d.m_scanner_info || !d.m_sdk || d.m_sdk->GetProfileInt("Dov_Simulation", 0) == 0)
        return 0;
    WriteDriverLog("Simulation mode (in SDK_DRIVERC::OnDrvPerms())");
    // The framework is called from here with a changed argument; with the flag still set,
    // HandleMessage would call it a second time.
    proceed = 0;
    char model[kStringSize] = {0};
    // Asks with the code in the high word, the form that on_drv_get_string reads first.
    d.GetString(LONG(DWORD(WORD(kCodeModelName)) << 16), model);
    model[kStringSize - 1] = 0;
    // The model name takes the place of the lParam1 that came in. It lives on this stack frame, so
    // the pointer is valid for the length of this call.
    return d.FrameworkMessage(handle, message, DadValue(model), lParam2);
}

// ---- dialogs: the locale, then the framework's dialog ----

template <bool Update> LONG on_dialog(SDK_DRIVERC &d, const char *name)
{
    char handler[kStringSize];
    snprintf(handler, sizeof handler, "SDK_DRIVERC::%s()", name);
    DadLogScopeC log(handler);
    set_locale();
    if (Update) {
        // A failed update is logged and no more: the dialog still opens, because the flag is out
        // of this function's reach and the framework goes on.
        LONG status = d.update(nullptr);
        if (status != 0)
            WriteDriverLog("update error %ld", long(status));
    }
    log.End();
    return 0;
}

// Fits on_dialog to the handler signature. The flag parameter has no name, so these handlers
// cannot stop a message; true brings the values up to date before the dialog opens.
#define DAD_DIALOG_HANDLER(fn, name, update)                                                                   \
    LONG fn(SDK_DRIVERC &d, LPVOID, WORD, LONG, LONG, BYTE &) { return on_dialog<update>(d, name); }

DAD_DIALOG_HANDLER(on_drv_set_dialog, "OnDrvSetDialog", true)
DAD_DIALOG_HANDLER(on_drv_set_more, "OnDrvSetMore", true)
DAD_DIALOG_HANDLER(on_drv_extended_dialog, "OnDrvExtendedDialog", true)
DAD_DIALOG_HANDLER(on_drv_about, "OnDrvAbout", false)
DAD_DIALOG_HANDLER(on_drv_configure, "OnDrvConfigure", false)
DAD_DIALOG_HANDLER(on_drv_area_dialog, "OnDrvAreaDialog", false)

#undef DAD_DIALOG_HANDLER

// ---- the message map ----

struct MessageRow {
    WORD message;
    DadMessageHandlerP handler; // null: the message goes on as if it had no row
};

// Searched from the top until message 0, so the end row must stay last, and the first row with a
// number wins.
const MessageRow kMessageMap[] = {
    {PIX_DRV_GET_STRING, on_drv_get_string},
    {PIX_DRV_SET_DIALOG, on_drv_set_dialog},
    {PIX_DRV_SET_MORE, on_drv_set_more},
    {PIX_DRV_EXTENDED_DIALOG, on_drv_extended_dialog},
    {PIX_DRV_ABOUT_DIALOG, on_drv_about},
    {PIX_DRV_CONFIGURE, on_drv_configure},
    {PIX_DRV_AREA_DIALOG, on_drv_area_dialog},
    {PIX_DRV_PERMS, on_drv_perms},
    {PIX_TAG_GET_LONG, DadRouteTagList},
    {PIX_TAG_GET_LENGTH, DadRouteTagList},
    {PIX_TAG_GET_RATIONAL, DadRouteTag},
    {PIX_TAG_GET_ASCII, DadRouteTag},
    {PIX_TAG_GET_TWAININFO, DadRouteTwainInfo},
    {PIX_TAG_SET_LENGTH, DadRouteTag},
    {PIX_TAG_GET_LONG_DEF, DadRouteTag},
    {PIX_TAG_GET_RATIONAL_DEF, DadRouteTag},
    {PIX_TAG_GET_ASCII_DEF, DadRouteTag},
    {PIX_TAG_GET_LENGTH_DEF, DadRouteTag},
    {0x341, DadRouteTag},
    {PIX_TAG_GET_TYPE, DadRouteTag},
    {0x350, DadRouteTag},
    {0x360, DadRouteTag}, // PIX_TAG_SET_AFFECTCOUNT
    {0x361, DadRouteTag}, // PIX_TAG_SET_AFFECT
    {PIX_TAG_GET_AFFECTCOUNT, DadRouteTag},
    {PIX_TAG_GET_AFFECT, DadRouteTag},
    {0x370, DadRouteTag},
    {0x371, DadRouteTag},
    {0x372, DadRouteTag},
    {0x380, DadRouteTag},
    {PIX_CHOICE_GET_COUNT, DadRouteChoice},
    {PIX_CHOICE_GET_LONG, DadRouteChoice},
    {PIX_CHOICE_GET_RATIONAL, DadRouteChoice},
    {PIX_CHOICE_GET_ASCII, DadRouteChoice},
    {PIX_CHOICE_GET_ASCII_LEN, DadRouteChoice},
    {PIX_CHOICE_GET_FLAGS, DadRouteChoice},
    {0x420, DadRouteTag},
    {0x421, DadRouteTag},
    {0x422, DadRouteTag},
    {0x423, DadRouteTag},
    {PIX_DRV_SENDGAMMA, DadRouteTag},
    {PIX_DRV_SENDDITHER, DadRouteTag},
    {PIX_DRV_READGAMMAFILE, DadRouteTag},
    {PIX_DRV_READDITHERFILE, DadRouteTag},
    {PIX_DRV_SENDPARAMS, DadRouteFeederOnly},
    {PIX_DRV_SENDPERMANENT, DadRouteFeederOnly},
    {PIX_DRV_READPARAMS, DadRouteFeederOnly},
    {PIX_TAG_SET_DEFAULT, DadRouteSetDefault},
    {PIX_TAG_SAVE_VALUE, DadRouteSaveValue},
    {PIX_TAG_FLUSH_VALUE, DadRouteFlushValue},
    {PIX_TAG_RESTORE_VALUE, DadRouteRestoreValue},
    {PIX_TAG_SAVE_FILE, DadRouteSaveFile},
    {PIX_TAG_SAVE_FILEEX, DadRouteSaveFile},
    {PIX_TAG_RESTORE_FILE, DadRouteRestoreFile},
    {PIX_TAG_RESTORE_FILEEX, DadRouteRestoreFile},
    {PIX_TAG_SET_LONG, DadRouteSetLong},
    {PIX_TAG_SET_RATIONAL, DadRouteSetRational},
    {PIX_TAG_SET_ASCII, DadRouteSetAscii},
    {0x300, nullptr},
    {0x301, nullptr},
    {0x400, nullptr},
    {0x401, nullptr},
    {0x402, nullptr},
    {0x403, nullptr},
    {0, nullptr},
};
// Adding or dropping a row breaks the build until this count is changed with it.
static_assert(sizeof kMessageMap / sizeof kMessageMap[0] == 64, "63 rows and the end row");

DadMessageHandlerP find_handler(WORD message)
{
    for (const MessageRow *row = kMessageMap; row->message; ++row)
        if (row->message == message)
            return row->handler;
    return nullptr;
}

// The messages whose low word of lParam1 is a tag that ChangeParameter renames.
bool renames_tag(WORD message)
{
    switch (message) {
    case PIX_TAG_GET_LONG:
    case PIX_TAG_GET_RATIONAL:
    case PIX_TAG_GET_ASCII:
    case PIX_TAG_GET_LENGTH:
    case PIX_TAG_GET_TWAININFO:
    case PIX_TAG_SET_ASCII:
    case PIX_TAG_SET_LONG:
    case PIX_TAG_SET_RATIONAL:
    case PIX_TAG_SET_LENGTH:
    case PIX_TAG_GET_LONG_DEF:
    case PIX_TAG_GET_RATIONAL_DEF:
    case PIX_TAG_GET_ASCII_DEF:
    case PIX_TAG_GET_LENGTH_DEF:
    case PIX_TAG_SAVE_FILE:
    case PIX_TAG_RESTORE_FILE:
    case 0x350:
    case PIX_CHOICE_GET_COUNT:
    case PIX_CHOICE_GET_LONG:
    case PIX_CHOICE_GET_FLAGS:
        return true;
    default:
        // Takes in the whole number range from PIX_TAG_SET_DEFAULT to PIX_TAG_RESTORE_VALUE, both
        // ends included, and so depends on how those messages are numbered.
        return message >= PIX_TAG_SET_DEFAULT && message <= PIX_TAG_RESTORE_VALUE;
    }
}

} // namespace

const DadChangeTagRowC kDadChangeTagTable[] = {
    {ISIS_TAG_DAD_MANUAL_FEED, ISIS_TAG_MANUAL_FEED},
    {0, 0},
};

// Works on the caller's lParam1 by reference, so the library, the handlers and the framework all
// see the internal number afterwards.
LONG SDK_DRIVERC::ChangeParameter(WORD message, LONG &lParam1, LONG &)
{
    if (!renames_tag(message))
        return 0;
    const WORD tag = DadTagOf(lParam1);
    for (const DadChangeTagRowC *row = kDadChangeTagTable; row->internal; ++row) {
        // The internal number is refused when it comes from outside, as if the tag did not exist;
        // the application has to use the external one.
        if (tag == row->internal)
            return PIX_ERR_TAG_NOT_FOUND;
        if (tag == row->external) {
            // Swaps the low word and keeps the high one: with external 0x1234 and internal 0x5678,
            // 0x00021234 becomes 0x00025678.
            lParam1 = LONG((DWORD(lParam1) & 0xFFFF0000) | row->internal);
            WriteDriverLog("Change Tag!! 0x%x to 0x%x", row->external, row->internal);
            return 0;
        }
    }
    return 0;
}

LONG SDK_DRIVERC::FrameworkMessage(LPVOID handle, WORD message, LONG lParam1, LONG lParam2)
{
    // The qualified name calls the base version directly; an unqualified call would come back to
    // the override below and recurse.
    return SDKBaseClassC::HandleMessage(handle, message, lParam1, lParam2);
}

// Raised values become statuses in the dispatcher's form, as the
// framework's own handlers answer them.
LONG SDK_DRIVERC::HandleMessage(LPVOID handle, DWORD message32, LONG lParam1, LONG lParam2)
{
    // The upper 16 bits are dropped, so 0x00010300 is handled as 0x0300.
    const WORD message = WORD(message32);
    DriverLogMessageIn(handle, message, lParam1, lParam2);
    LONG status = ChangeParameter(message, lParam1, lParam2);
    // A refused tag ends here, before the library or the framework has seen the message.
    if (status != 0) {
        WriteDriverLog("ChangeParameter error %ld", long(status));
        DriverLogMessageOut(message, lParam1, lParam2, status);
        return status;
    }
    status = SDKGuard(
        [&]() -> LONG {
            // Starts at 1 so that without a scanner object the message still reaches the map and
            // the framework.
            BYTE proceed = 1;
            if (!m_scanner) {
                WriteDriverLog("m_scanner is NULL");
            } else {
                MessageCallback callback(*this, handle);
                // This status counts if the library clears the flag. Otherwise a handler or the
                // framework overwrites it, even when it is an error.
                status = m_scanner->HandleMessage(message, lParam1, lParam2, &callback, &proceed);
            }
            if (proceed) {
                if (DadMessageHandlerP handler = find_handler(message))
                    status = handler(*this, handle, message, lParam1, lParam2, proceed);
            } else {
                WriteDriverLog("don't call lpfn()");
            }
            if (proceed)
                status = FrameworkMessage(handle, message, lParam1, lParam2);
            else
                WriteDriverLog("don't call SDKBaseClassC::HandleMessage");
            return status;
        },
        [&](LONG raised) { return SDKStatusForm(raised, m_errorId); });
    // lParam1 is logged as the stages saw it, with a renamed tag already in place.
    DriverLogMessageOut(message, lParam1, lParam2, status);
    return status;
}
