// SDKScsiAspiC: library, adapter survey, connection names, enumeration and
// device identification. Command execution is in scsi_aspi_exec.cpp.
#include "scsi_aspi.h"

#include "failure.h"
#include "scsi_private.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kLibraryName = "wnaspi32.dll";
constexpr LONG kMaxTargets = 16;
constexpr LONG kMaxUnits = 8;
constexpr WORD kDefaultAlignment = 16;
constexpr DWORD kPageBytes = 4096;
// Covers just what IterateNext shows: the device type in byte 0 and the 28 text bytes from byte 8
// on (8 + 28 = 36).
constexpr LONG kProbeLength = 36;

// Major and minor file version of a library file; false without a version resource.
bool file_version(const std::string &path, WORD &major, WORD &minor)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data()))
        return false;
    VS_FIXEDFILEINFO *info = nullptr;
    UINT length = 0;
    // `info` points into `data`, so the version words are copied out before the buffer goes.
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void **>(&info), &length) || !info ||
        length < sizeof *info)
        return false;
    major = HIWORD(info->dwFileVersionMS);
    minor = LOWORD(info->dwFileVersionMS);
    return true;
}

// Reads a decimal number of at most 255; false for no digits or a larger one.
bool parse_byte(const char *&p, BYTE &value)
{
    if (!isdigit(static_cast<unsigned char>(*p)))
        return false;
    unsigned n = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
        n = n * 10 + unsigned(*p++ - '0');
        // Tested after each digit, so n stays below 2560 and cannot overflow however long the
        // number is. "256" fails at its third digit.
        if (n > 255)
            return false;
    }
    value = BYTE(n);
    return true;
}

// "SCSI t", "SCSI t:l", "SCSI a-t" and "SCSI a-t:l".
bool parse_connection(const char *name, BYTE &adapter, BYTE &target, BYTE &lun)
{
    if (strncmp(name, "SCSI ", 5) != 0)
        return false;
    const char *p = name + 5;
    BYTE a = 0, t = 0, l = 0;
    if (!parse_byte(p, t))
        return false;
    // The first number is taken as the target until a '-' shows that it was the adapter: "SCSI
    // 1-4:2" gives adapter 1, target 4, unit 2, while "SCSI 4" gives adapter 0, target 4, unit 0.
    if (*p == '-') {
        a = t;
        ++p;
        if (!parse_byte(p, t))
            return false;
    }
    if (*p == ':') {
        ++p;
        if (!parse_byte(p, l))
            return false;
    }
    if (*p)
        return false;
    // Stored only when the whole name has been read, so a malformed name leaves the caller's
    // values as they were.
    adapter = a;
    target = t;
    lun = l;
    return true;
}

} // namespace

SDKScsiAspiC::SDKScsiAspiC() : m_srb(new SRB_ExecSCSICmd()) {}

SDKScsiAspiC::~SDKScsiAspiC() { release(); }

// ---- connection ----

void SDKScsiAspiC::Init(DWORD flags)
{
    m_probing = false;
    // Qualified, so that an override in a derived class is not run; it drops what an earlier Init
    // obtained before the survey starts afresh.
    SDKScsiAspiC::Uninit();
    m_flags = flags;
    m_timeout = 5000;
    // The lowest start value, which the adapters' answers can only raise; if none does, the
    // default of 16 is taken after the survey.
    m_alignment = 1;

    m_library = SDKLibraryC::LoadSystem(kLibraryName);
    m_send = m_library.Proc<PFN_SendASPI32Command>("SendASPI32Command");
    m_supportInfo = m_library.Proc<PFN_GetASPI32SupportInfo>("GetASPI32SupportInfo");
    m_getBuffer = m_library.Proc<PFN_GetASPI32Buffer>("GetASPI32Buffer");
    m_freeBuffer = m_library.Proc<PFN_FreeASPI32Buffer>("FreeASPI32Buffer");
    // The two buffer entries are optional and not tested here. A missing library is no error
    // either: Init goes on, and the connection "None" can still be opened.
    if (!m_send || !m_supportInfo)
        release();

    if (m_library) {
        DWORD info = m_supportInfo();
        if (ASPI_SUPPORT_STATUS(info) == SS_COMP) {
            m_adapterCount = ASPI_SUPPORT_COUNT(info);
            if (m_adapterCount > kMaxAdapters)
                m_adapterCount = kMaxAdapters;
        } else if (!scsi_shift_ctrl_down()) {
            SDKPrintf("ASPI: GetASPI32SupportInfo answered 0x%lx; ASPI not used\n", info);
            release();
        }
    }
    if (m_library) {
        WORD major = 0, minor = 0;
        if (file_version(m_library.Path(), major, minor))
            m_newer = major > 4 || (major == 4 && minor > 4);
        for (LONG a = 0; a < m_adapterCount; ++a) {
            SRB_HAInquiry inquiry = inquire_adapter(BYTE(a));
            // A failing inquiry ends the survey, so the later adapters stay unusable; an adapter
            // with the ID 0xFF is merely skipped.
            if (inquiry.SRB_Status != SS_COMP)
                break;
            if (inquiry.HA_SCSI_ID == 0xFF)
                continue;
            m_usable[a] = true;
            update_alignment(inquiry);
        }
    }
    if (m_alignment < 2)
        m_alignment = kDefaultAlignment;

    if (!m_srb)
        m_srb.reset(new SRB_ExecSCSICmd());
    // A manual-reset event, not signalled at first.
    m_event = SDKHandleC(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!m_event)
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
}

void SDKScsiAspiC::Uninit() { release(); }

// Returns everything Init obtained. A request that ASPI still holds keeps
// its block, its event and the library: ASPI may still complete it.
void SDKScsiAspiC::release()
{
    m_event.Reset();
    // Freed through the library's own entry, so this must come before the library is let go.
    if (m_transfer.AB_BufPointer && m_freeBuffer)
        m_freeBuffer(&m_transfer);
    m_transfer = ASPI32BUFF();

    bool held = false;
    for (Abandoned &a : m_abandoned) {
        // ASPI may complete a request on another thread; the acquire load makes its writes to the
        // block visible before the block is deleted.
        if (__atomic_load_n(&a.srb->SRB_Status, __ATOMIC_ACQUIRE) == SS_PENDING) {
            held = true;
            a.event.Detach(); // ASPI may still signal it
            continue;
        }
        delete a.srb;
    }
    m_abandoned.clear();
    if (held) {
        SDKPrintf("ASPI: a command is still pending; the library stays loaded\n");
        // After Detach the owner holds nothing, so the Reset below does not unload code that ASPI
        // may still run.
        m_library.Detach();
    }
    m_library.Reset();
    m_send = nullptr;
    m_supportInfo = nullptr;
    m_getBuffer = nullptr;
    m_freeBuffer = nullptr;
    m_newer = false;
    m_adapterCount = 0;
    for (bool &u : m_usable)
        u = false;
    m_timeoutSent = false;
    forget_inquiry();
}

SRB_HAInquiry SDKScsiAspiC::inquire_adapter(BYTE adapter)
{
    // If m_send is null the status stays 0, which is not SS_COMP, so the callers see a failed
    // inquiry.
    SRB_HAInquiry inquiry = {};
    inquiry.SRB_Cmd = SC_HA_INQUIRY;
    inquiry.SRB_HaId = adapter;
    if (m_send)
        m_send(&inquiry);
    return inquiry;
}

void SDKScsiAspiC::update_alignment(const SRB_HAInquiry &inquiry)
{
    SDKPrintf("Alignment: HA_Unique[0] = 0x%x, HA_Unique[1] = 0x%x\n", inquiry.HA_Unique[0], inquiry.HA_Unique[1]);
    // The two bytes form an alignment mask, low byte first: 0x0F and 0x00 give 15, hence an
    // alignment of 16. The value only grows, to suit the strictest adapter seen: with 16 in force
    // a mask of 7 changes nothing and 31 raises it to 32.
    WORD mask = WORD(inquiry.HA_Unique[0] | (inquiry.HA_Unique[1] << 8));
    if (mask != 0 && mask >= m_alignment && mask < 257)
        m_alignment = WORD(mask + 1);
}

void SDKScsiAspiC::Rescan()
{
    if (!m_send)
        return;
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    for (LONG a = 0; a < m_adapterCount; ++a) {
        if (!m_usable[a])
            continue;
        SRB_RescanPort rescan = {};
        rescan.SRB_Cmd = SC_RESCAN_SCSI_BUS;
        rescan.SRB_HaId = BYTE(a);
        // The result is not looked at, so one adapter's failure does not keep the others from
        // being rescanned.
        m_send(&rescan);
    }
    SetCursor(old);
}

void SDKScsiAspiC::Open(const char *connection)
{
    if (connection && _stricmp(connection, "None") == 0) {
        m_simulated = true;
        return;
    }
    m_simulated = false;
    m_adapter = m_target = m_ucLun = 0;
    if (!connection || !parse_connection(connection, m_adapter, m_target, m_ucLun))
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    // The cached answer belongs to the address that was open before.
    forget_inquiry();
    // Without the library Open still succeeds, but Match then answers false.
    if (!m_library)
        return;

    // Set before the inquiry, so that the early return below leaves the transfer size unlimited.
    m_maxTransfer = 0xFFFFFFFF;
    SRB_HAInquiry inquiry = inquire_adapter(m_adapter);
    if (inquiry.SRB_Status != SS_COMP) {
        SDKPrintf("ASPI: host adapter inquiry of adapter %d answered 0x%x\n", m_adapter, inquiry.SRB_Status);
        return;
    }
    update_alignment(inquiry);
    // The identifier fills a fixed field that need not end in a zero, hence the extra byte; lower
    // case makes the prefix tests below ignore case.
    char id[sizeof inquiry.HA_Identifier + 1] = {0};
    memcpy(id, inquiry.HA_Identifier, sizeof inquiry.HA_Identifier);
    SDKPrintf("Host Adapter ID is '%s'", id);
    for (char *p = id; *p; ++p)
        *p = char(tolower(static_cast<unsigned char>(*p)));
    // These adapters misreport their transfer limit.
    bool misreports = strncmp(id, "adpu160m", 8) == 0 || strncmp(id, "kf650", 5) == 0;
    if (m_newer && !misreports) {
        // The limit is a count of pages, low byte first, and one page is held back: 17 pages give
        // 16 * 4096 = 65536 bytes. Counts of 0 and 1 leave the transfer unlimited, since 1 would
        // give a limit of 0.
        DWORD pages = DWORD(inquiry.HA_Unique[8]) | (DWORD(inquiry.HA_Unique[9]) << 8) |
                      (DWORD(inquiry.HA_Unique[10]) << 16) | (DWORD(inquiry.HA_Unique[11]) << 24);
        if (pages > 1)
            m_maxTransfer = (pages - 1) * kPageBytes;
    }
}

void SDKScsiAspiC::Close() {}

DWORD SDKScsiAspiC::SetTimeout(DWORD milliseconds)
{
    // The previous time-out is answered, so a caller can put it back afterwards.
    DWORD old = m_timeout;
    m_timeout = milliseconds;
    return old;
}

// ---- enumeration ----

void SDKScsiAspiC::IterateBegin()
{
    m_adapter = m_target = m_ucLun = 0;
    // The byte wraps to 0xFF, and the first step_address adds 1 and masks it back to 0, so the
    // walk starts at address 0 itself.
    if (m_flags & 1)
        --m_ucLun;
    else
        --m_target;
    forget_inquiry();
    m_firstNext = true;
    m_simulated = true;
}

// Moves to the next address: units 0 to 7 (when enumerating units), targets
// 0 to 15, then the next usable adapter. False when none is left.
bool SDKScsiAspiC::step_address()
{
    // Worked out in wider copies and stored only when an address is found. When enumerating units,
    // 0-15:7 steps to unit 8, which becomes 0 of target 16, which becomes target 0 of adapter 1.
    // At the end the members stay put, so a further call answers false again.
    LONG a = m_adapter, t = m_target, l = m_ucLun;
    if (m_flags & 1) {
        l = (l + 1) & 0xFF;
        if (l >= kMaxUnits) {
            l = 0;
            ++t;
        }
    } else {
        t = (t + 1) & 0xFF;
    }
    if (t >= kMaxTargets) {
        t = 0;
        l = 0;
        ++a;
    }
    // Skipping an adapter starts the next one at target 0, unit 0.
    while (a < m_adapterCount && !m_usable[a]) {
        ++a;
        t = l = 0;
    }
    if (a >= m_adapterCount)
        return false;
    m_adapter = BYTE(a);
    m_target = BYTE(t);
    m_ucLun = BYTE(l);
    return true;
}

bool SDKScsiAspiC::IterateNext(std::string &name, std::string &description)
{
    if (scsi_simulated_entry(m_firstNext, name, description))
        return true;
    if (!m_library || m_adapterCount == 0)
        return false;
    m_simulated = false;
    bool units = (m_flags & 1) != 0;
    while (step_address()) {
        char text[32];
        // The name takes a form that parse_connection reads back, so it can be handed to Open.
        // Adapter 0 is left out: target 4 there is "SCSI 4", on adapter 1 it is "SCSI 1-4".
        if (m_adapter != 0 && units)
            snprintf(text, sizeof text, "SCSI %d-%d:%d", m_adapter, m_target, m_ucLun);
        else if (m_adapter != 0)
            snprintf(text, sizeof text, "SCSI %d-%d", m_adapter, m_target);
        else if (units)
            snprintf(text, sizeof text, "SCSI %d:%d", m_target, m_ucLun);
        else
            snprintf(text, sizeof text, "SCSI %d", m_target);
        forget_inquiry();
        // An address where the inquiry fails, for example because nothing is connected, is passed
        // over and the walk goes on.
        if (SDKTryStep(SDK_TRACE_SCSI_CMD, "ASPI probe: Inquiry", [&] {
                SDKFlagScopeC probing(m_probing, true);
                Inquire(kProbeLength);
            }) != 0)
            continue;
        const BYTE *answer = inquiry_area();
        char type[8];
        snprintf(type, sizeof type, "%03d", answer[0]);
        const char *ident = reinterpret_cast<const char *>(answer + 8);
        name = text;
        // The type as three digits, then the vendor, product and revision text: a type of 6 begins
        // with "006". A zero byte ends the text early.
        description = std::string(type) + std::string(ident, strnlen(ident, 28));
        return true;
    }
    return false;
}

// ---- identification ----

BYTE *SDKScsiAspiC::inquiry_area()
{
    UINT_PTR start = reinterpret_cast<UINT_PTR>(m_inquiryArea);
    UINT_PTR align = m_alignment ? m_alignment : 1;
    // Rounds up to the next multiple: with an alignment of 16, a start of 0x1003 gives 0x1010, an
    // offset of 13. The place depends on m_alignment, so a cached answer must be forgotten before
    // the alignment changes, as Open does.
    UINT_PTR aligned = (start + align - 1) / align * align;
    return m_inquiryArea + (aligned - start);
}

const BYTE *SDKScsiAspiC::GetInquiry(LONG *length) const
{
    if (length)
        *length = m_inquiryLength;
    // The pointer is not null even when no answer is cached; the length tells how many bytes
    // count.
    return const_cast<SDKScsiAspiC *>(this)->inquiry_area();
}

void SDKScsiAspiC::Inquire(LONG length)
{
    if (length < 0 || length > kInquiryMax)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    SDKPrintfCat(SDK_TRACE_SCSI_CMD, "About to run Inquiry on %d-%d.%d", m_adapter, m_target, m_ucLun);
    // Forgotten before the command runs, and the new length is set only after it, so a throwing
    // Exec leaves no old answer that could pass for this device's.
    forget_inquiry();
    InquiryCDB cdb(SDKCmdFlavor::Aspi);
    cdb.SetucAllocationLength(DWORD(length));
    BYTE *area = inquiry_area();
    // Bytes that the device does not send then read as zero; m_inquiryLength holds the length
    // asked for, not the length received.
    memset(area, 0, size_t(kInquiryMax));
    Exec(cdb.GetBuffer(), cdb.GetSize(), area, DWORD(length), SRB_DIR_IN);
    m_inquiryLength = length;
    InquiryData data(SDKCmdFlavor::Aspi);
    memcpy(data.GetBuffer(), area, size_t(length < data.GetSize() ? length : data.GetSize()));
    data.Dump(SDK_TRACE_SCSI_DATA);
}

// Compares the cached answer with the pattern wherever the mask holds "1":
// each byte as two upper-case hexadecimal digits. A pattern too short for a
// compared byte is a difference.
bool SDKScsiAspiC::compare_inquiry(const char *pattern, const char *mask, LONG length) const
{
    const BYTE *answer = const_cast<SDKScsiAspiC *>(this)->inquiry_area();
    size_t patternLength = strlen(pattern);
    // Bytes beyond the cached answer, the given length or the mask's end are not compared and
    // count as equal, so with nothing cached the answer is true. Match relies on this for its
    // first pass.
    for (LONG i = 0; i < m_inquiryLength && i < length && mask[i]; ++i) {
        if (mask[i] != '1')
            continue;
        // Byte i takes the digits 2i and 2i + 1, so comparing byte 8 needs a pattern of at least
        // 18 characters.
        if (patternLength < size_t(2 * i + 2))
            return false;
        char hex[3];
        snprintf(hex, sizeof hex, "%02X", answer[i]);
        if (pattern[2 * i] != hex[0] || pattern[2 * i + 1] != hex[1])
            return false;
    }
    return true;
}

bool SDKScsiAspiC::Match(const char *pattern, const char *mask, LONG length)
{
    if (m_simulated)
        return true;
    if (!m_library)
        return false;
    pattern = pattern ? pattern : "";
    mask = mask ? mask : "";
    // A first pass over the bytes already cached rejects a wrong device without another command.
    // Only if they agree but are fewer than `length` is the longer inquiry sent and the comparison
    // repeated in full.
    if (!compare_inquiry(pattern, mask, length))
        return false;
    if (m_inquiryLength >= length)
        return true;
    // A failing inquiry means no match rather than an error for the caller.
    if (SDKTryStep(SDK_TRACE_SCSI_CMD, "ASPI Match: Inquiry", [&] {
            SDKFlagScopeC probing(m_probing, true);
            Inquire(length);
        }) != 0)
        return false;
    return compare_inquiry(pattern, mask, length);
}

bool SDKScsiAspiC::MatchSTI(const char *) { return false; }
