// The scanner information record of the scanner-control library.
#include "scanner_information.h"

#include <cstring>
#include <new>

#include "driver_log.h"
#include "isis.h"

namespace {

// Stands in only when no record is held; a held record whose model name is empty gives an empty
// text instead.
constexpr const char *kDefaultModelName = "Dezode QJ w/flatbed";

// Every text field ends inside its field, whatever the library wrote.
void terminate_fields(SCANNER_INFO *r)
{
    // A text that fills its field to the end loses its last character to the terminator.
    r->sti_name_with_flatbed[sizeof r->sti_name_with_flatbed - 1] = 0;
    r->sti_name_without_flatbed[sizeof r->sti_name_without_flatbed - 1] = 0;
    r->model_name_with_flatbed[sizeof r->model_name_with_flatbed - 1] = 0;
    r->model_name_without_flatbed[sizeof r->model_name_without_flatbed - 1] = 0;
    r->feeder_usb_name[sizeof r->feeder_usb_name - 1] = 0;
    r->twain_name_with_flatbed[sizeof r->twain_name_with_flatbed - 1] = 0;
    r->twain_name_without_flatbed[sizeof r->twain_name_without_flatbed - 1] = 0;
    r->feeder_scanner_name[sizeof r->feeder_scanner_name - 1] = 0;
    r->feeder_scanner_name_2[sizeof r->feeder_scanner_name_2 - 1] = 0;
    r->sti_device_name[sizeof r->sti_device_name - 1] = 0;
    // The index of this wide field counts characters, so the byte size is divided by the size of
    // WCHAR; the byte count alone would index past the field.
    r->sti_device_name_w[sizeof r->sti_device_name_w / sizeof(WCHAR) - 1] = 0;
}

} // namespace

DovScannerInformation::~DovScannerInformation() = default;

// The zeroed record is held before the library is loaded, so after a load failure the getters
// answer empty texts. The SDK_DRIVERC constructor drops the whole object on any nonzero answer.
LONG DovScannerInformation::init()
{
    std::unique_ptr<SCANNER_INFO> record(new (std::nothrow) SCANNER_INFO);
    if (!record)
        return PIX_ERR_OUT_OF_MEMORY;
    memset(record.get(), 0, sizeof *record);
    // Set after the memset, which would otherwise clear it.
    record->size = SCANNER_INFO_SIZE;
    m_info = std::move(record);

    m_library.reset(new (std::nothrow) QJUtilLibC);
    if (!m_library) {
        DAD_LOG_AT("out of memory");
        return PIX_ERR_OUT_OF_MEMORY;
    }
    HRESULT hr = m_library->load();
    if (FAILED(hr)) {
        DAD_LOG_AT("load error 0x%lx", static_cast<unsigned long>(hr));
        return PIX_ERR_LIBRARY_NOT_FOUND;
    }
    hr = m_library->GetScannerInformation(m_info.get());
    if (FAILED(hr)) {
        WriteDriverLog("m_QJUtilDll->GetScannerInformation() error 0x%lx", static_cast<unsigned long>(hr));
        WriteDriverLog("but driver returns error.");
    }
    // Must come before the log lines below: %s reads up to a terminator.
    terminate_fields(m_info.get());
    WriteDriverLog("sti_name_with_flatbed %s", m_info->sti_name_with_flatbed);
    WriteDriverLog("sti_name_without_flatbed %s", m_info->sti_name_without_flatbed);
    WriteDriverLog("model_name_with_flatbed %s", m_info->model_name_with_flatbed);
    WriteDriverLog("model_name_without_flatbed %s", m_info->model_name_without_flatbed);
    WriteDriverLog("feeder_usb_name %s", m_info->feeder_usb_name);
    WriteDriverLog("twain_name_with_flatbed %s", m_info->twain_name_with_flatbed);
    WriteDriverLog("twain_name_without_flatbed %s", m_info->twain_name_without_flatbed);
    WriteDriverLog("feeder_scanner_name %s", m_info->feeder_scanner_name);
    WriteDriverLog("feeder_scanner_name_2 %s", m_info->feeder_scanner_name_2);
    return 0;
}

// The pointer leads into the held record, so it must not be used after this object is destroyed.
#define DOV_INFO_TEXT(field) \
    const char *DovScannerInformation::field() const { return m_info ? m_info->field : ""; }
DOV_INFO_TEXT(sti_name_with_flatbed)
DOV_INFO_TEXT(sti_name_without_flatbed)
DOV_INFO_TEXT(model_name_with_flatbed)
DOV_INFO_TEXT(model_name_without_flatbed)
DOV_INFO_TEXT(feeder_usb_name)
DOV_INFO_TEXT(twain_name_with_flatbed)
DOV_INFO_TEXT(twain_name_without_flatbed)
DOV_INFO_TEXT(feeder_scanner_name)
DOV_INFO_TEXT(feeder_scanner_name_2)
DOV_INFO_TEXT(sti_device_name)
#undef DOV_INFO_TEXT

const WCHAR *DovScannerInformation::sti_device_name_w() const { return m_info ? m_info->sti_device_name_w : L""; }

char *DovScannerInformation::GetModelName(char *buffer, size_t size) const
{
    if (!buffer || size == 0)
        return buffer;
    const char *name = m_info ? m_info->model_name_with_flatbed : kDefaultModelName;
    size_t n = 0;
    while (name[n]) {
        // A lead byte that is the last byte of the name counts as one, so the loop cannot step
        // over the terminator.
        size_t step = IsDBCSLeadByte(BYTE(name[n])) && name[n + 1] ? 2 : 1;
        // Keeps one byte for the terminator. With size 4 and a name of two single bytes and one
        // double-byte character, n is 2 and 2 + 2 >= 4 stops the loop, so two bytes are copied;
        // size 1 gives an empty text.
        if (n + step >= size)
            break;
        n += step;
    }
    memcpy(buffer, name, n);
    buffer[n] = 0;
    return buffer;
}

// The narrow name alone decides; sti_device_name_w is not consulted.
bool DovScannerInformation::IsStiDevicePresent() const { return m_info && m_info->sti_device_name[0] != 0; }

void DovScannerInformation::CopyRecord(SCANNER_INFO *destination) const
{
    // The assignment also overwrites the destination's size field. PreStartDriver fills in its own
    // size first, so its record is still valid when nothing is copied.
    if (m_info && destination)
        *destination = *m_info;
}
