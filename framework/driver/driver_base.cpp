#include "driver_base.h"

#include "dialog_services.h"
#include "raise.h"
#include "tag_base.h"
#include "trace.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// One hint for every driver of the process: the index of the last tag found
// by number. Stale values only cost a scan.
std::atomic<size_t> g_lastHit{0};

LONG tag_value(SDKTagBaseC *tag, LONG absent) { return tag ? tag->GetLong(0) : absent; }

} // namespace

// ---- construction ----

SDKDriverBaseC::SDKDriverBaseC()
{
    SDKPrintf("SDKDriverBaseC init\n");
    SetDriver(this);
    m_qScan.SetOwnBinding(&m_thresholder);
    LoadPixip(SDK_PIXIP_RESET);
    SDKModuleBaseName(SDKModuleHandle(), m_moduleName, sizeof m_moduleName);
    memcpy(m_locContext, m_moduleName, sizeof m_locContext);
    for (char *p = m_locContext; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = char(*p - 'a' + 'A');
}

// The tags are members of the device layer's driver and are not freed here.
// After the end (driver_life.h) the dialogs have no window or class left to
// end; a driver that goes without it has its dialogs only end.
SDKDriverBaseC::~SDKDriverBaseC()
{
    m_life.MarkGone();
    SDKReleaseDialogs(this);
    SDKPrintf("SDKDriverBaseC destroyed\n");
}

// ---- slot defaults that need no other subsystem ----

bool SDKDriverBaseC::AcceptDevice(const char *) { return true; }
bool SDKDriverBaseC::CapabilityBit(LONG value) { return (value & 4) != 0; }

void SDKDriverBaseC::FixValue(LONG *value)
{
    if (value && *value == -1)
        *value = 0;
}

LONG SDKDriverBaseC::ReadGammaFile(WORD number, HWND window)
{
    return ReadGammaTable(FindTagNE(number), FindTagNE(WORD(number - 16)), window);
}

LONG SDKDriverBaseC::SendGammaTag(SDKTagBaseC *) { return 0; }
LONG SDKDriverBaseC::SendGamma(WORD number) { return SendGammaTag(FindTag(number)); }

LONG SDKDriverBaseC::ReadDitherFile(WORD number, HWND window)
{
    return ReadDitherPattern(FindTagNE(number), FindTagNE(WORD(number - 48)), FindTagNE(WORD(number - 16)), window);
}

LONG SDKDriverBaseC::SendDitherTag(SDKTagBaseC *) { return 0; }
LONG SDKDriverBaseC::SendDither(WORD number) { return SendDitherTag(FindTag(number)); }

const SDKDefaultValueRowC *SDKDriverBaseC::GetDefaultValues() { return nullptr; }

void SDKDriverBaseC::ScanEndHook()
{
    SDKTagBaseC *window = m_tagWindow;
    if (window && window->GetTagID() == ISIS_TAG_WINDOW)
        window->SetLong(0, 0);
}

// The driver's own tags hold nothing back: the scan thread works on its
// copy, so a set of the application's is stored at once.

bool SDKDriverBaseC::MatchSTI(const char *) { return false; }
SDKDriverBaseC *SDKDriverBaseC::GetDriver() { return nullptr; }

// ---- tag table ----

void SDKDriverBaseC::RegisterTag(SDKTagBaseC *tag)
{
    try {
        m_tags.push_back({tag, 0});
    } catch (const std::bad_alloc &) {
        // A driver without one of its tags would answer for it as if it had
        // none: its construction fails instead. The table stays as it was.
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    }
}

// Number 0 is no tag: driver-private tags keep 0 in their entry and are
// reached by name only.
SDKTagBaseC *SDKDriverBaseC::FindTagNE(WORD number)
{
    if (number == 0)
        return nullptr;
    for (const SDKTagEntryC &e : m_tags)
        if (e.number == number)
            return e.tag;
    return nullptr;
}

SDKTagBaseC *SDKDriverBaseC::FindTag(WORD number)
{
    if (number == 0)
        SDKRaise(PIX_ERR_TAG_NOT_FOUND);
    size_t hint = g_lastHit;
    if (hint < m_tags.size() && m_tags[hint].number == number)
        return m_tags[hint].tag;
    for (size_t i = 0; i < m_tags.size(); ++i) {
        if (m_tags[i].number == number) {
            g_lastHit = i;
            return m_tags[i].tag;
        }
    }
    SDKRaise(PIX_ERR_TAG_NOT_FOUND);
}

SDKTagBaseC *SDKDriverBaseC::FindTagByNameNE(const char *name)
{
    if (!name)
        return nullptr;
    for (const SDKTagEntryC &e : m_tags)
        if (_stricmp(e.tag->GetName(), name) == 0)
            return e.tag;
    return nullptr;
}

SDKTagBaseC *SDKDriverBaseC::FindTagByName(const char *name)
{
    SDKTagBaseC *tag = FindTagByNameNE(name);
    if (!tag)
        SDKRaise(PIX_ERR_TAG_NOT_FOUND);
    return tag;
}

void SDKDriverBaseC::TakeTagNumber(LONG entry)
{
    SDKTagEntryC &e = m_tags.at(size_t(entry));
    WORD number = e.tag->GetTagID();
    m_numberedTags += (number != 0) - (e.number != 0);
    e.number = number;
}

void SDKDriverBaseC::RenumberTags()
{
    for (LONG i = 0; i < GetTagCount(); ++i)
        TakeTagNumber(i);
}

// ---- tags and the scan thread ----

bool SDKDriverBaseC::IsScanThread() const
{
    DWORD id = m_scanThreadId;
    return id != 0 && id == GetCurrentThreadId();
}

void SDKDriverBaseC::BeginScanSnapshot()
{
    for (const SDKTagEntryC &e : m_tags)
        e.tag->BeginScanSnapshot();
}

void SDKDriverBaseC::EndScanSnapshot()
{
    for (const SDKTagEntryC &e : m_tags)
        e.tag->EndScanSnapshot();
}

void SDKDriverBaseC::EnableTagCaching()
{
    for (const SDKTagEntryC &e : m_tags) {
        e.tag->m_bCacheEnabled = true;
        e.tag->m_bCacheValid = false;
    }
}

void SDKDriverBaseC::DisableTagCaching()
{
    for (const SDKTagEntryC &e : m_tags)
        e.tag->m_bCacheEnabled = false;
}

void SDKDriverBaseC::ResetAreaTags()
{
    for (SDKTagBaseC *tag : {m_tagXPositionInch, m_tagYPositionInch, m_tagImageWidthInch, m_tagImageLengthInch})
        if (tag)
            tag->SetDefault();
}

// ---- dialog support ----

bool SDKDriverBaseC::IsDialogPalette()
{
    if (m_tagModeLimit && (DWORD(m_tagModeLimit->GetLong(0)) & m_modeMask))
        return false;
    return !m_dialogRunning || (m_dialogFlags & PIX_DRV_SET_DIALOG_PALETTE);
}

bool SDKDriverBaseC::IsDialogBin() { return m_dialogRunning && (m_dialogFlags & PIX_DRV_SET_DIALOG_BIN); }
bool SDKDriverBaseC::IsDialogStdFmts() { return m_dialogRunning && (m_dialogFlags & PIX_DRV_SET_DIALOG_STDFMTS); }

// Called with (driver, 0); a missing export is skipped, the answer ignored.
void SDKDriverBaseC::CallExitCancel(const char *dialog)
{
    if (dialog)
        SDKCallDialogExport(this, dialog, "_exitcancel", nullptr, nullptr);
}

// ---- image kind and orientation ----

bool SDKDriverBaseC::IsPaletteOutputPossible() { return (m_colour3Bit || m_colour6Bit) && (m_paletteBits & 1); }

LONG SDKDriverBaseC::GetImageKind()
{
    if (tag_value(m_tagSamplesPerPixel, 0) == 3)
        return 2;
    if (tag_value(m_tagBitsPerSample, 0) < 2)
        return 0;
    if (IsPaletteOutputPossible() && tag_value(m_tagPhotoMetric, 0) == 3)
        return 2;
    return 1;
}

// PhotoMetric is read only where the kind needs it: its choice asks for
// Compression, whose choice asks for kind 0.
bool SDKDriverBaseC::IsImageKind(LONG kind)
{
    LONG samples = tag_value(m_tagSamplesPerPixel, 0);
    auto palette = [&] { return IsPaletteOutputPossible() && tag_value(m_tagPhotoMetric, 0) == 3; };
    switch (kind) {
    case 0:
        return samples == 1 && tag_value(m_tagBitsPerSample, 0) == 1;
    case 1:
        return samples == 1 && tag_value(m_tagBitsPerSample, 0) >= 1 && !palette();
    case 2:
        return samples == 3 || (samples == 1 && palette());
    default:
        return false;
    }
}

LONG SDKDriverBaseC::GetRelativeOrientation()
{
    LONG s = m_tagScanOrientation ? (m_tagScanOrientation->GetLong(0) & 0xFF) : 1;
    LONG d = m_tagDataOrientation ? m_tagDataOrientation->GetLong(0) : 1;
    return ((d - s) & 3) + 1;
}
