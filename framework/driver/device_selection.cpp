/*
 * Pairs the devices that the device layer lists with the models of the catalogue, and moves the
 * chosen pair between the tag's text and setscan.ini. GetChoice drives the work: in current-only
 * mode it offers just the stored text, otherwise BuildList prepares the device layer and Enumerate
 * matches, probes and hands accepted pairs to AddItem. Two flags steer this: Initialize sets
 * current-only mode, and the rescan tag's SetLong clears both after a new search, so the next
 * GetChoice enumerates. SetDefault goes through SetAscii, so a complete pair read from the file is
 * also written back to it.
 */
#include "device_selection.h"

#include "default_values.h"
#include "driver_base.h"
#include "ini_file.h"
#include "localize.h"
#include "model_catalogue.h"
#include "raise.h"
#include "scope.h"
#include "trace.h"

#include <cstring>
#include <string>

namespace {

constexpr const char *kNoDevices = "No Devices Found";
constexpr const char *kJoin = " on ";
constexpr size_t kJoinLength = 4;
constexpr DWORD kModelSize = 128;      // "Model": at most 127 characters
constexpr DWORD kConnectionSize = 80;  // "Connection": at most 79 characters
constexpr DWORD kRescanDeviceType = 0x40007;

// Keys of a model's match data in the default-value table.
constexpr LONG kMatchLength = 12000, kMatchPattern = 12001, kMatchMask = 12002, kFirstTimeout = 12003;

SDKDriverBaseC &driver_of(SDKTagBaseC &tag)
{
    SDKDriverBaseC *d = static_cast<SDKDriverBaseC *>(tag.GetDriver());
    if (!d)
        SDKRaise(PIX_ERR_SOFTWARE);
    return *d;
}

// Leaves room for the terminator: with a size of 128, a text of 130 characters is cut to 127. The
// size must be at least 1, because 0 - 1 wraps to a huge unsigned limit.
std::string capped(std::string text, size_t size)
{
    if (text.size() > size - 1)
        text.resize(size - 1);
    return text;
}

// A matched device is accepted at once when simulated; otherwise the driver's
// accept hook decides with the device open (a connection named "SCSI" is
// not opened). A hook that raises refuses the device.
bool accept_device(SDKDriverBaseC &d, const std::string &connection, const char *pattern)
{
    if (d.IsSimulated())
        return true;
    bool scsi = _stricmp(connection.c_str(), "SCSI") == 0;
    if (!scsi)
        d.Open(connection.c_str());
    bool accepted = false;
    try {
        accepted = d.AcceptDevice(pattern);
    } catch (...) {
        SDKPrintf("AcceptDevice failed for %s; device refused\n", connection.c_str());
    }
    // Also reached after a hook that raised, since the catch swallows the error. An error from
    // Open itself leaves earlier and ends the whole enumeration.
    if (!scsi)
        d.Close();
    return accepted;
}

bool is_windows_xp()
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) && info.dwMajorVersion == 5 && info.dwMinorVersion == 1;
}

} // namespace

SDKTagConfig_1C *SDKConfig1Of(SDKDriverBaseC *driver)
{
    // The cast answers null as well when the tag with this number is of another class.
    return driver ? dynamic_cast<SDKTagConfig_1C *>(driver->FindTagNE(ISIS_TAG_CONFIG_1)) : nullptr;
}

// ---- SDKTagConfig_1C ----

void SDKTagConfig_1C::Initialize()
{
    SDKTagAsciiC::Initialize();
    m_bListBuilt = false;
    m_bCurrentOnly = true;
}

void SDKTagConfig_1C::GetChoice(SDKChoiceHolderC &holder)
{
    if (m_bCurrentOnly) {
        holder.Attach(new SDKChoiceCurrentAsciiC(this, "", 1));
        return;
    }
    if (!m_bListBuilt)
        BuildList();
    // Set only after BuildList returns: an enumeration that raises leaves the list stale, and the
    // next call tries again. m_Items[0] can serve as the default because BuildList leaves at least
    // one entry.
    m_bListBuilt = true;
    holder.Attach(new SDKChoiceAsciiListC(m_iCount, m_Items, m_Items[0]));
}

void SDKTagConfig_1C::BuildList()
{
    SDKDriverBaseC &d = driver_of(*this);
    m_iCount = 0;
    if (!d.m_deviceInitialised) {
        d.Init(0);
        // No model is known yet, so the timeout comes from the first model's values, or is 1000
        // when they have none.
        d.SetTimeout(DWORD(SDKDefaultValuesC(d.GetDefaultValues(), SDK_FIRST_MODEL).GetLong(kFirstTimeout, 1000)));
        d.m_deviceInitialised = true;
    }
    std::string filter;
    if (SDKTagBaseC *id = d.FindTagNE(ISIS_TAG_SCANNER_ID))
        filter = id->GetAscii();
    Enumerate(filter);
    // A filter that yields nothing is given up, and the whole catalogue is tried instead.
    if (m_iCount == 0 && !filter.empty())
        Enumerate(std::string());
    if (m_iCount == 0) {
        SDKLocGuardC guard(&d);
        m_Items[0] = SDKChoiceAsciiItemC(capped(SDKLocalize(kNoDevices), kTextSize).c_str(), 0, 0);
        m_iCount = 1;
    }
}

// Every device the device layer lists against every model of the catalogue
// (only the filter's model when there is a filter).
void SDKTagConfig_1C::Enumerate(const std::string &filter)
{
    SDKDriverBaseC &d = driver_of(*this);
    d.IterateBegin();
    std::string connection, description;
    while (d.IterateNext(connection, description)) {
        SDKFlagScopeC keep(d.m_modelIndex); // the model index comes back, also by an error
        std::string model;
        // The numbers must run without a gap, since the first one without a name ends the loop. A
        // device that several models accept gets an entry for each of them.
        for (LONG id = SDK_FIRST_MODEL; SDKModelName(id, model); ++id) {
            if (!filter.empty() && _stricmp(filter.c_str(), model.c_str()) != 0)
                continue;
            const SDKDefaultValuesC v(d.GetDefaultValues(), id);
            const char *pattern = v.GetString(kMatchPattern, "");
            d.m_modelIndex = id;
            if (!d.Match(pattern, v.GetString(kMatchMask, ""), v.GetLong(kMatchLength, 36)))
                continue;
            if (accept_device(d, connection, pattern))
                AddItem(model, connection, id);
        }
    }
}

void SDKTagConfig_1C::AddItem(const std::string &model, const std::string &connection, LONG id)
{
    if (m_iCount >= kMaxItems) {
        SDKPrintf("Config_1: list full; %s on %s dropped\n", model.c_str(), connection.c_str());
        return;
    }
    m_Items[m_iCount++] = SDKChoiceAsciiItemC(capped(model + kJoin + connection, kTextSize).c_str(), id, 0);
}

const char *SDKTagConfig_1C::GetChoiceText(LONG index, LONG)
{
    SDKChoiceHolderC holder = Choice();
    char *buffer = SDKDriverBaseC::GetTempBuffer();
    SDKSafeStrCpy(buffer, holder.Ref().GetAscii(index), SDK_TEMP_BUFFER_SIZE);
    return buffer;
}

void SDKTagConfig_1C::SetAscii(const char *text)
{
    const std::string value(text ? text : ""); // the text may be this tag's own
    SDKTagAsciiC::SetAscii(text);
    // The last separator counts: "A on B on C" gives model "A on B" and connection "C". A text
    // that ends in the separator has no connection and is stored without touching the file.
    size_t at = value.rfind(kJoin);
    if (at == std::string::npos || at + kJoinLength >= value.size())
        return;
    SDKDriverBaseC &d = driver_of(*this);
    std::string model = value.substr(0, at), connection = value.substr(at + kJoinLength);
    // When writing "Model" fails, "Connection" is not attempted. The tag keeps its new text either
    // way.
    if (!SDKIniWriteString(d.m_moduleName, "Model", model.c_str(), SDK_SETSCAN_INI) ||
        !SDKIniWriteString(d.m_moduleName, "Connection", connection.c_str(), SDK_SETSCAN_INI))
        SDKPrintf("Config_1: writing [%s] of %s failed; error %lu\n", d.m_moduleName, SDK_SETSCAN_INI,
                  GetLastError());
}

void SDKTagConfig_1C::SetDefault()
{
    SDKDriverBaseC &d = driver_of(*this);
    char model[kModelSize] = {0}, connection[kConnectionSize] = {0};
    SDKIniReadString(d.m_moduleName, "Model", "", model, kModelSize, SDK_SETSCAN_INI);
    SDKIniReadString(d.m_moduleName, "Connection", "", connection, kConnectionSize, SDK_SETSCAN_INI);
    // With both keys missing the text is just " on ", which SetAscii stores but does not write.
    SetAscii(capped(std::string(model) + kJoin + connection, kTextSize).c_str());
}

// ---- SDKTagRescanC ----

void SDKTagRescanC::GetChoice(SDKChoiceHolderC &holder)
{
    holder.Attach(new SDKChoiceRangeC(SDKRationalC(0), SDKRationalC(1), SDKRationalC(1), SDKRationalC(0), 1));
}

bool SDKTagRescanC::IsEnabled()
{
    SDKDriverBaseC *d = static_cast<SDKDriverBaseC *>(GetDriver());
    return !(d && d->GetDeviceType() == kRescanDeviceType && is_windows_xp());
}

void SDKTagRescanC::SetLong(LONG, LONG value)
{
    if (value != 1)
        return;
    SDKDriverBaseC &d = driver_of(*this);
    // Comes before the flags, so a search that raises leaves the current list in use.
    d.Rescan();
    if (SDKTagConfig_1C *config = SDKConfig1Of(&d)) {
        config->m_bListBuilt = false;
        config->m_bCurrentOnly = false;
    }
}
